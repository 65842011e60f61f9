#pragma once

#include <xercesc/sax/ErrorHandler.hpp>

#include <string>

// Receives the XML parser's diagnostics: errors and fatal errors are written to the standard error stream with the
// file, line and column they concern, and remembered so that the reader skips a document that did not parse cleanly.
class DOMTreeErrorReporter : public xercesc::ErrorHandler {
public:
    ~DOMTreeErrorReporter() override = default;

    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;
    void resetErrors() override;

    bool getSawErrors() const { return sawErrors_; }

    // The library's text in the system's 8-bit encoding, as diagnostics on the error stream are written.
    static std::string systemText(const XMLCh* text);

private:
    bool sawErrors_ = false;
    // Warnings are not printed: a non-validating parse only warns about things that do not change the content.
    bool sawWarnings_ = false;
};
