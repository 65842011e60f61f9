#pragma once

#include <exception>

// Error of the orbit-mechanics layer. Its message is cut at 256 characters.
class OrvaneException : public std::exception {
public:
    static constexpr int maxMessageLength = 256;

    explicit OrvaneException(const char* text);

    const char* what() const noexcept override;

private:
    char message[maxMessageLength + 1];
};
