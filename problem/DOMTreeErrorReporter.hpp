#pragma once

#include <xercesc/sax/ErrorHandler.hpp>

#include <string>

// Receives the XML parser's diagnostics and keeps the first error, as one line with the file, line and column it
// concerns, so that the reader skips a document that did not parse cleanly and says why in one line (the parser's
// later errors follow from the first).
class DOMTreeErrorReporter : public xercesc::ErrorHandler {
public:
    ~DOMTreeErrorReporter() override = default;

    // Warnings are ignored: a non-validating parse only warns about things that do not change the content.
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;
    void resetErrors() override { firstError_.clear(); }

    bool getSawErrors() const { return !firstError_.empty(); }
    const std::string& firstError() const { return firstError_; }

    // The library's text as UTF-8, the encoding of the records' strings and of the reader's messages.
    static std::string utf8(const XMLCh* text);

private:
    std::string firstError_;
};
