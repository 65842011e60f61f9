#include "solvers/Interruption.hpp"

namespace {
thread_local InterruptionCheck currentCheck = nullptr;
} // namespace

InterruptionScope::InterruptionScope(InterruptionCheck check) : previous_(currentCheck) {
    currentCheck = check;
}

InterruptionScope::~InterruptionScope() {
    currentCheck = previous_;
}

void pollInterruption() {
    if (currentCheck && currentCheck())
        throw Interrupted{};
}
