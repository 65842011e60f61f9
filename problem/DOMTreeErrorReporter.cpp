#include "problem/DOMTreeErrorReporter.hpp"

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdio>

namespace {

// The parser's text in the system's 8-bit encoding, released when it goes out of scope.
class SystemText {
public:
    explicit SystemText(const XMLCh* text) : text(text ? xercesc::XMLString::transcode(text) : nullptr) {}
    ~SystemText() { xercesc::XMLString::release(&text); }
    SystemText(const SystemText&) = delete;
    SystemText& operator=(const SystemText&) = delete;

    const char* c_str() const { return text ? text : ""; }

private:
    char* text;
};

void report(const char* kind, const xercesc::SAXParseException& exception) {
    const SystemText file(exception.getSystemId());
    const SystemText message(exception.getMessage());
    std::fprintf(stderr, "%s at file \"%s\", line %llu, column %llu\n   Message: %s\n", kind, file.c_str(),
                 static_cast<unsigned long long>(exception.getLineNumber()),
                 static_cast<unsigned long long>(exception.getColumnNumber()), message.c_str());
}

} // namespace

void DOMTreeErrorReporter::warning(const xercesc::SAXParseException&) {
    sawWarnings_ = true;
}

void DOMTreeErrorReporter::error(const xercesc::SAXParseException& exception) {
    sawErrors_ = true;
    report("Error", exception);
}

void DOMTreeErrorReporter::fatalError(const xercesc::SAXParseException& exception) {
    sawErrors_ = true;
    report("Fatal Error", exception);
}

void DOMTreeErrorReporter::resetErrors() {
    sawErrors_ = false;
}
