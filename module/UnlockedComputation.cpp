#include "module/UnlockedComputation.hpp"

#include "module/MessageLogging.hpp"

#include "solvers/Interruption.hpp"

#include <boost/python.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace bp = boost::python;

// NOTE: why threads park at exit. Once the interpreter finalizes, CPython 3.11 ends any other thread that tries to
// take the interpreter lock with pthread_exit, whose forced unwind runs through the frames of this module and of
// Boost.Python (noexcept destructors, catch (...) handlers that do not rethrow) and aborts the process. So a thread
// leaving a computation must never wait for the lock once finalization may have begun. The exit hook, an atexit
// callback (atexit callbacks run before CPython marks finalization, with the lock held), raises `exiting`; a thread
// of a computation looks at the flag before it takes the lock, and when it is raised parks for good instead (the
// process is ending: daemon threads are never resumed). A thread may have looked just before the flag rose and be
// waiting for the lock: the hook counts such threads (`lockTakers`, raised before the look) and gives them the lock
// before it returns. Both sides write their own atomic first and read the other's after (sequentially consistent),
// so either the thread sees the flag or the hook sees the thread.

namespace {

std::atomic<bool> exiting{false};
// The thread that ran the exit hook: it finalizes the interpreter and is never parked (an atexit callback may solve).
std::atomic<unsigned long> exitingThread{0};
std::atomic<int> lockTakers{0};

// Requests of _main.interrupt(), counted: a computation stops when the count is no longer the one at its start, so a
// request reaches every computation running when it is made and none started after it.
std::atomic<std::uint64_t> interruptRequests{0};

// The interpreter's main thread, the only one on which signal handlers run (PyErr_CheckSignals reports nothing on
// the others).
unsigned long mainThread = 0;

// Time between two looks for a signal. Looking takes the interpreter lock, and while another thread runs Python code
// that waits for the holder's switch interval (5 ms): a look at every poll of the core could slow a computation on the
// main thread several times over. Ctrl-C is still seen within this.
constexpr std::chrono::milliseconds signalCheckInterval{100};

// The computation of this thread: the interrupt requests at its start, and whether it checks for signals, when next.
thread_local std::uint64_t requestsAtStart = 0;
thread_local bool checksSignals = false;
thread_local std::chrono::steady_clock::time_point nextSignalCheck;

// Time between two looks of the exit hook at the threads still taking the lock.
constexpr std::chrono::milliseconds lockTakersPollInterval{1};

bool mustPark() {
    return exiting.load() && PyThread_get_thread_ident() != exitingThread.load();
}

[[noreturn]] void parkForever() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// Counts the calling thread as taking the lock, or parks it when the interpreter is exiting.
void enterLockTaking() {
    ++lockTakers;
    if (mustPark()) {
        --lockTakers;
        parkForever();
    }
}

void takeLockBack(PyThreadState* state) {
    enterLockTaking();
    PyEval_RestoreThread(state);
    --lockTakers;
}

// Takes the lock to ask whether a signal handler raised (the KeyboardInterrupt of Ctrl-C stays set for the caller).
bool signalRaised() {
    enterLockTaking();
    const PyGILState_STATE state = PyGILState_Ensure();
    --lockTakers;
    const bool raised = PyErr_CheckSignals() != 0;
    PyGILState_Release(state);
    return raised;
}

// The interruption check of a computation: polled by the core now and then, without the lock.
bool stopRequested() {
    if (mustPark())
        parkForever(); // exiting: no need to compute on
    if (interruptRequests.load() != requestsAtStart)
        return true;
    if (!checksSignals)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextSignalCheck)
        return false;
    nextSignalCheck = now + signalCheckInterval;
    return signalRaised();
}

void markExiting() {
    exitingThread = PyThread_get_thread_ident();
    exiting = true;
    PyThreadState* const state = PyEval_SaveThread();
    while (lockTakers.load() > 0)
        std::this_thread::sleep_for(lockTakersPollInterval);
    PyEval_RestoreThread(state);
}

void requestInterruption() {
    ++interruptRequests;
}

// A child of fork has only the thread that forked, its main thread now: a count of threads taking the lock copied from
// the parent would keep its exit hook waiting for threads it does not have.
void afterForkInChild() {
    lockTakers = 0;
    exiting = false;
    exitingThread = 0;
    mainThread = PyThread_get_thread_ident();
}

} // namespace

int computeWithoutLock(const std::function<int()>& computation, bool verbose) {
    requestsAtStart = interruptRequests.load();
    checksSignals = PyThread_get_thread_ident() == mainThread;
    nextSignalCheck = std::chrono::steady_clock::now() + signalCheckInterval;
    const InterruptionScope interruption(&stopRequested);
    // NOTE: the messages are kept in C++ storage of this thread while the lock is released, and become Python objects
    // only once it is held again.
    MessageCollector collected;
    std::optional<MessageScope> messages;
    if (verbose)
        messages.emplace(collected, MessageLevel::detail);
    const auto takeLockBackWithMessages = [&](PyThreadState* state) {
        messages.reset();
        takeLockBack(state);
        logMessages(collected);
    };
    PyThreadState* const state = PyEval_SaveThread();
    try {
        const int result = computation();
        takeLockBackWithMessages(state);
        return result;
    } catch (const Interrupted&) {
        takeLockBackWithMessages(state);
        // A signal handler has set its exception already; a request of interrupt() has none.
        if (!PyErr_Occurred())
            PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw bp::error_already_set();
    } catch (...) {
        takeLockBackWithMessages(state);
        throw;
    }
}

void exposeInterruption() {
    const bp::object mainIdent = bp::import("threading").attr("main_thread")().attr("ident");
    mainThread = PyLong_AsUnsignedLong(mainIdent.ptr());
    if (PyErr_Occurred())
        bp::throw_error_already_set();
    bp::import("atexit").attr("register")(bp::make_function(&markExiting));
    bp::dict forkHooks;
    forkHooks["after_in_child"] = bp::make_function(&afterForkInChild);
    bp::import("os").attr("register_at_fork")(*bp::tuple(), **forkHooks);
    const bp::docstring_options docstrings(true, true, false);
    bp::def("interrupt", &requestInterruption,
            "Ask every computation of this module running now, on any thread, to stop: each leaves at its next check "
            "(a fraction of a second) and raises KeyboardInterrupt in its own thread; the records it was given are "
            "left as they were. Computations started after the call run on. Ctrl-C reaches only a computation on "
            "the main thread: a program that computes on other threads calls this when it is interrupted. Safe to "
            "call from any thread at any time.");
}
