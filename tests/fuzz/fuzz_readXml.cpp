// libFuzzer entry for the XML problem file reader: every input is written to a problem file and read into fresh
// records. The reader must come back (or throw the error it documents) whatever the bytes, without a sanitizer
// report, a leak or a hang; every string it stores and every message it records must be valid UTF-8 for the scripts
// that read them, and each message one line.

#include "messages/Messages.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/XmlProblemReader.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string problemPath;

void removeProblemFile() {
    std::remove(problemPath.c_str());
}

// One file per fuzzing process, rewritten for every input.
const std::string& problemFile() {
    if (problemPath.empty()) {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/fuzz_readXml-XXXXXX";
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        ::close(descriptor);
        problemPath = pattern;
        std::atexit(removeProblemFile);
    }
    return problemPath;
}

bool isUtf8(const std::string& text) {
    std::size_t k = 0;
    while (k < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[k]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || k + length > text.size())
            return false;
        for (std::size_t j = 1; j < length; ++j)
            if ((static_cast<unsigned char>(text[k + j]) >> 6) != 0x2)
                return false;
        k += length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = problemFile();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }

    LtProblemDefinition definition;
    LtProblemContext context;
    XmlProblemReader reader;
    try {
        reader.read(path, definition, context);
    } catch (const LtException&) {
        // An unknown representation or constraint name: the documented outcome.
    }
    MessageCollector said;
    {
        const MessageScope scope(said, MessageLevel::detail);
        reader.sayMessages();
    }
    for (const std::string* text :
         {&definition.spacecraft.name, &context.outputFilename, &context.reportFilename, &context.sProblemName})
        if (!isUtf8(*text))
            std::abort();
    for (const XmlProblemReader::Message& message : reader.messages()) {
        // Notes show the output file names as written; the other messages quote the file's text on one line.
        const bool oneLine = message.severity == XmlProblemReader::Message::Severity::note ||
                             message.text.find('\n') == std::string::npos;
        if (!isUtf8(message.text) || !oneLine)
            std::abort();
    }
    return 0;
}
