#pragma once

#include <functional>

// Runs a computation of the core with the interpreter lock released, so that other Python threads run meanwhile, and
// returns its result with the lock held again. The computation must touch no Python object: the caller copies what
// it needs before and hands the results over after. A `verbose` computation's messages (all of them) are collected
// while it runs and handed to Python's logging once the lock is held again, also when it raises; otherwise it
// produces none.
//
// The computation stops, raising KeyboardInterrupt in the calling thread, when _main.interrupt() is called while it
// runs (from any thread), or, on the main thread, when a signal handler raises (Ctrl-C). Once the interpreter is
// exiting, a computation on another thread never takes the lock back: its thread stays parked until the process ends.
int computeWithoutLock(const std::function<int()>& computation, bool verbose);

// Registers _main.interrupt() and the hook that tells running computations that the interpreter exits; called once
// by the module initialisation, with the interpreter lock held.
void exposeInterruption();
