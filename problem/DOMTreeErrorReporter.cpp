/*
 * Keeps only the parser's first error, with its file, line, column and text turned into UTF-8;
 * fatal errors are recorded the same way.
 */
#include "problem/DOMTreeErrorReporter.hpp"

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/TransService.hpp>

std::string DOMTreeErrorReporter::utf8(const XMLCh* text) {
    // Null or empty text gives an empty string without calling the transcoder.
    if (!text || !*text)
        return {};
    const xercesc::TranscodeToStr converted(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(converted.str()), converted.length());
}

void DOMTreeErrorReporter::error(const xercesc::SAXParseException& exception) {
    if (!firstError_)
        firstError_ = Error{utf8(exception.getSystemId()), exception.getLineNumber(), exception.getColumnNumber(),
                            utf8(exception.getMessage())};
}

void DOMTreeErrorReporter::fatalError(const xercesc::SAXParseException& exception) {
    error(exception);
}
