/*
 * Copies the text into a fixed buffer, truncated to fit, for what().
 */
#include "orbit/OrvaneException.hpp"

#include <cstdio>

OrvaneException::OrvaneException(const char* text) {
    std::snprintf(message, sizeof message, "%s", text);
}

const char* OrvaneException::what() const noexcept {
    return message;
}
