#include "orbit/OrvaneException.hpp"

#include <cstdio>

OrvaneException::OrvaneException(const char* text) : cause{} {
    std::snprintf(message, sizeof message, "%s", text);
}

const char* OrvaneException::what() const noexcept {
    std::fprintf(stderr, "cause: %s\n", cause);
    return message;
}
