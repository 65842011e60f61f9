#include "problem/DOMTreeErrorReporter.hpp"

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdio>

namespace {

void report(const char* kind, const xercesc::SAXParseException& exception) {
    const std::string file = DOMTreeErrorReporter::systemText(exception.getSystemId());
    const std::string message = DOMTreeErrorReporter::systemText(exception.getMessage());
    std::fprintf(stderr, "%s at file \"%s\", line %llu, column %llu\n   Message: %s\n", kind, file.c_str(),
                 static_cast<unsigned long long>(exception.getLineNumber()),
                 static_cast<unsigned long long>(exception.getColumnNumber()), message.c_str());
}

} // namespace

std::string DOMTreeErrorReporter::systemText(const XMLCh* text) {
    if (!text)
        return {};
    char* converted = xercesc::XMLString::transcode(text);
    std::string result(converted ? converted : "");
    xercesc::XMLString::release(&converted);
    return result;
}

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
