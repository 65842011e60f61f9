#pragma once

#include <string>

struct LtProblemContext;
struct LtProblemDefinition;

// Reads a transfer problem from an XML problem file. An instance holds the XML library: it is initialised when the
// reader is built and terminated when the reader is destroyed, so only one read may run at a time in a process.
//
// The file is outside input. The reader reads only the file it is given: no external DTD, entity or schema is ever
// opened, entity expansion is limited, and a path that is not a readable regular file of reasonable size is refused
// with a message on the standard error stream before the parser sees it.
class XmlProblemReader {
public:
    // Largest problem file accepted, bytes. Problem files are a few kilobytes; the bound also caps the memory that the
    // expansion of internal entities can take (at most `entityExpansionLimit` times this size).
    static constexpr long maxFileBytes = 256L * 1024;
    // Entity expansions allowed in one document; a problem file needs none.
    static constexpr int entityExpansionLimit = 100;

    XmlProblemReader();
    ~XmlProblemReader();
    XmlProblemReader(const XmlProblemReader&) = delete;
    XmlProblemReader& operator=(const XmlProblemReader&) = delete;

    // Fills the two records, which the caller has set to their defaults, from the file at `path`. Returns false for an
    // empty path, a file that cannot be read or parsed, or an error in the mode or spacecraft section; the other
    // sections report their problems on standard output and do not change the result. Throws LtException for an
    // unknown orbit representation or terminal constraint name, and lets OrvaneException through for elements that
    // describe no orbit; what was read before stays in the records.
    bool read(const std::string& path, LtProblemDefinition& definition, LtProblemContext& context);

private:
    bool initialised_ = false;
};
