#pragma once

#include <string>
#include <vector>

struct LtProblemContext;
struct LtProblemDefinition;

// Reads a transfer problem from an XML problem file. The XML library is set up once per process, on the first read,
// and kept to the end. Reads are independent of one another: readers on different threads may read at the same
// time; one reader serves one thread at a time (it keeps the messages of its last read).
//
// The file is outside input. The reader reads only the file it is given: no external DTD, entity or schema is ever
// opened, entity expansion is limited, and a path that is not a readable regular file of reasonable size is refused
// before the parser sees it. Numbers are read in the C locale's form whatever the process locale.
//
// A read prints nothing: it records what it has to say about the file as messages, which the caller shows or
// returns.
class XmlProblemReader {
public:
    // Gravitational parameter (m³/s²) that Keplerian element sets of the file are built with.
    static constexpr double keplerianMu = 3.9860064e14;

    // One line about the problem file, without its line end.
    struct Message {
        enum class Severity {
            fatal,   // the file could not be read or parsed: nothing was read from it
            error,   // a counted problem: a value is missing, malformed or unusable, or a section went wrong
            warning, // something the reader ignores, such as an element it does not know
            note,    // what was read, for the user to see (the output files)
        };
        Severity severity;
        std::string text;
        bool detail; // about one value of a section: shown indented under the section's own lines
    };

    // Largest problem file accepted, bytes. Problem files are a few kilobytes; the bound also caps the memory that the
    // expansion of internal entities can take (at most `entityExpansionLimit` times this size).
    static constexpr long maxFileBytes = 256L * 1024;
    // Entity expansions allowed in one document; a problem file needs none.
    static constexpr int entityExpansionLimit = 100;

    // Fills the two records, which the caller has set to their defaults, from the file at `path`, and records the
    // messages of the read. Returns true when the file gives a complete problem: no message is an error. A value that
    // is missing or unusable keeps the record's value. An empty path returns false with no message. Throws LtException
    // for an unknown orbit representation or terminal constraint name, which ends the read: its text is among the
    // messages, and what was read before stays in the records.
    bool read(const std::string& path, LtProblemDefinition& definition, LtProblemContext& context);

    // The messages of the last read, in the order of the places in the file they concern; those about the file as a
    // whole or about a section it lacks come first.
    const std::vector<Message>& messages() const { return messages_; }

    // Says the messages of the last read on the message channel at the levels of their severities (notes as progress),
    // warnings marked, details indented.
    void sayMessages() const;

private:
    std::vector<Message> messages_;
};
