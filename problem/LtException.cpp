/*
 * Says each error's text unless it is silenced on this thread, then keeps a copy for what().
 */
#include "problem/LtException.hpp"

#include "messages/Messages.hpp"

#include <cstdio>

namespace {
thread_local bool silenced = false;
} // namespace

LtException::LtException(const char* text) {
    if (!silenced) {
        say(MessageLevel::detail, "%s\n", text);
    }
    std::snprintf(message, sizeof message, "%s", text);
}

// Keeping the previous flag lets nested Silences give back the outer state when they end.
LtException::Silence::Silence() : previous_(silenced) {
    silenced = true;
}

LtException::Silence::~Silence() {
    silenced = previous_;
}
