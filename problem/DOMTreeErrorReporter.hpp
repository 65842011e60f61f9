#pragma once

#include <xercesc/sax/ErrorHandler.hpp>

#include <cstdint>
#include <optional>
#include <string>

// Receives the XML parser's diagnostics and keeps the first error, so that the reader skips a document that did not
// parse cleanly and says why in one line (the parser's later errors follow from the first).
class DOMTreeErrorReporter : public xercesc::ErrorHandler {
public:
    // Where the parser stopped and why.
    struct Error {
        std::string file;
        std::uint64_t line = 0;
        std::uint64_t column = 0;
        std::string message; // the parser's text; it may quote the document, line ends included
    };

    ~DOMTreeErrorReporter() override = default;

    // Warnings are ignored: a non-validating parse only warns about things that do not change the content.
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;
    void resetErrors() override { firstError_.reset(); }

    bool getSawErrors() const { return firstError_.has_value(); }
    const std::optional<Error>& firstError() const { return firstError_; }

    // The library's text as UTF-8, the encoding of the records' strings and of the reader's messages.
    static std::string utf8(const XMLCh* text);

private:
    std::optional<Error> firstError_;
};
