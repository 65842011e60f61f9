#pragma once

// Long computations ask, now and then, whether their caller wants them to stop (a user pressing Ctrl-C in the
// interpreter that called them). The caller installs the check for its thread; a check that answers yes makes
// pollInterruption throw Interrupted, which unwinds the computation. Interrupted is deliberately not a
// std::exception: the handlers that turn a failed evaluation into a failed attempt must not swallow it.
struct Interrupted {};

using InterruptionCheck = bool (*)();

// Installs the check for the calling thread for the lifetime of the object, and restores the previous one after.
class InterruptionScope {
public:
    explicit InterruptionScope(InterruptionCheck check);
    ~InterruptionScope();
    InterruptionScope(const InterruptionScope&) = delete;
    InterruptionScope& operator=(const InterruptionScope&) = delete;

private:
    InterruptionCheck previous_;
};

// Throws Interrupted when the check of this thread answers yes; does nothing without a check.
void pollInterruption();
