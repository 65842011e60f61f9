#include "problem/LtException.hpp"

#include <cstdio>
#include <cstring>

LtException::LtException(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
    std::snprintf(message, sizeof message, "%s", text);
}
