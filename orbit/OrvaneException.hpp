#pragma once

#include <exception>

// Error of the orbit-mechanics layer. Its message is cut at 256 characters; `what()` first reports the (always empty)
// cause on the standard error stream, as the mechanics layer has always done.
class OrvaneException : public std::exception {
public:
    static constexpr int maxMessageLength = 256;

    explicit OrvaneException(const char* text);

    const char* what() const noexcept override;

private:
    char message[maxMessageLength + 1];
    char cause[maxMessageLength + 1];
};
