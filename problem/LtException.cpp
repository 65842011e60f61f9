#include "problem/LtException.hpp"

#include <cstdio>
#include <cstring>

namespace {
thread_local bool silenced = false;
} // namespace

LtException::LtException(const char* text) {
    if (!silenced) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    }
    std::snprintf(message, sizeof message, "%s", text);
}

LtException::Silence::Silence() : previous_(silenced) {
    silenced = true;
}

LtException::Silence::~Silence() {
    silenced = previous_;
}
