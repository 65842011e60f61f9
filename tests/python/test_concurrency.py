"""Threads: solves give the interpreter back while they compute, threads share problems and records safely, a solve on
any thread stops on request, and the interpreter exits cleanly with solves running."""
import contextlib
import math
import os
import signal
import subprocess
import sys
import threading

import numpy as np
import pytest

import _main
import lowthrust as lt
from test_propagate import make_problem
from test_solve import MU, _failing_multistart, _problem, _solve

_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_PATH = [os.path.dirname(_main.__file__), _ROOT, os.path.dirname(os.path.abspath(__file__))]


def _on_threads(count, task):
    """Runs task(k) for k in range(count) on as many threads, started together; raises again what one raised."""
    start = threading.Barrier(count)
    errors = []

    def run(k):
        start.wait()
        try:
            task(k)
        except BaseException as error:  # noqa: BLE001 - handed to the test's thread
            errors.append(error)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if errors:
        raise errors[0]


def test_two_threads_solve_at_once_and_both_get_the_right_answer():
    long_started = threading.Event()
    finished = []
    results = {}

    def long_solve():
        definition, context = _failing_multistart(300)  # hundreds of failing attempts: a second or so
        long_started.set()
        results["long"] = _solve(definition, context)
        finished.append("long")

    def short_solve():
        long_started.wait()
        results["short"] = _solve(*_problem(7000e3, 9000e3))
        finished.append("short")

    threads = [threading.Thread(target=long_solve), threading.Thread(target=short_solve)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    # The short solve started after the long one and ended before it: the two ran at the same time.
    assert finished == ["short", "long"]
    assert results["long"][0] == -1
    result, solution = results["short"]
    assert result == 0
    assert abs(solution.dvcost - (math.sqrt(MU / 7000e3) - math.sqrt(MU / 9000e3))) < 1e-6 * solution.dvcost


# Rounds of every call on each of the threads sharing a problem.
_ROUNDS = 15


def test_threads_sharing_a_problem_get_the_results_of_serial_calls():
    problem = lt.Problem(lt.Spacecraft(1000.0, 0.5, 3000.0), lt.Orbit(7000.0, 0.05, 3.0), lt.Orbit(9000.0, 0.0, 0.0),
                         j2=False, samples_per_revolution=4)
    solved = problem.solve()
    assert solved.converged
    # Neighbouring costates: distinct trajectories, and solves from distinct starts (the first automatic).
    costates = [tuple(x * (1.0 + 0.01 * k) for x in solved.costates) for k in range(4)]
    guesses = [None] + costates[1:]

    def outcome(call, k):
        if call == "propagate":
            return problem.propagate(costates[k]).tobytes()
        transfer = problem.solve(guess=guesses[k])
        return transfer.converged, transfer.evaluations, transfer.costates, transfer.trajectory.tobytes()

    calls = [(call, k) for k in range(4) for call in ("propagate", "solve")]
    serial = {call: outcome(*call) for call in calls}
    wrong = []

    def run(thread):
        order = calls[2 * thread:] + calls[:2 * thread]  # at any time the threads make different calls
        for _ in range(_ROUNDS):
            wrong.extend(call for call in order if outcome(*call) != serial[call])

    _on_threads(4, run)
    assert wrong == []


def _propagate_script_units(definition, context):
    return _main.propagate(definition, context, False, None), None


def _propagate_transfer_units(definition, context):
    return _main.propagateTrajectory(definition, context, False)


def _records_and_guesses(propagation):
    """Short propagations' records and two guesses for them, as setInitialGuess takes them (θ sixth)."""
    if propagation is _propagate_script_units:
        definition, context = make_problem(revolutions=1)
        return definition, context, [(1.0, 0.0, 0.0, 0.0, 0.0, 2.0 * math.pi * turns, 0.0) for turns in (1, 1.5)]
    definition, context = _problem(7000e3, 7100e3, inclination=0.05)
    guess = context.getInitialGuess()
    first = tuple(guess[:5]) + (context.initguess_duration, guess[5])
    return definition, context, [first, tuple(1.02 * x for x in first)]


# Threads propagating on one context while others change it, and the propagations each runs.
_PROPAGATING_THREADS, _CHANGING_THREADS, _RUNS = 3, 2, 60


@pytest.mark.parametrize("propagation", [_propagate_script_units, _propagate_transfer_units],
                         ids=["propagate", "propagateTrajectory"])
def test_propagations_use_one_copy_of_a_context_that_other_threads_change(tmp_path, propagation):
    definition, context, guesses = _records_and_guesses(propagation)
    context.outputNbOfPoints = 1
    references = []
    for guess in guesses:
        context.setInitialGuess(*guess)
        context.outputFilename = str(tmp_path / "reference.txt")
        code, samples = propagation(definition, context)
        assert code == 1
        with open(context.outputFilename, "rb") as file:
            references.append((file.read(), samples))
        os.remove(context.outputFilename)
    # Names of different lengths: one read while it is being replaced would name another file, or none.
    names = ["a.txt", "b" * 200 + ".txt", "c" * 40 + ".txt"]
    paths = [str(tmp_path / name) for name in names]
    context.outputFilename = paths[0]
    changing = threading.Event()

    def change(_):
        while changing.is_set():
            for path, guess in zip(paths, guesses * 2):
                context.outputFilename = path
                context.setInitialGuess(*guess)

    def propagate(_):
        for _ in range(_RUNS):
            code, samples = propagation(definition, context)
            assert code == 1
            # The samples of one guess, not of a mixture.
            if samples is not None:
                assert any(all(np.array_equal(samples[key], reference[key]) for key in reference)
                           for _, reference in references)

    changing.set()
    changers = threading.Thread(target=_on_threads, args=(_CHANGING_THREADS, change))
    changers.start()
    try:
        _on_threads(_PROPAGATING_THREADS, propagate)
    finally:
        changing.clear()
        changers.join()
    assert set(os.listdir(str(tmp_path))) <= set(names)
    for path in paths:
        if os.path.exists(path):
            with open(path, "rb") as file:
                assert file.read() in [content for content, _ in references]


def test_interrupt_stops_the_solves_running_on_every_thread_and_no_later_one():
    started = threading.Barrier(3)
    outcomes = []

    def endless():
        definition, context = _failing_multistart(10 ** 9)
        started.wait()
        try:
            _solve(definition, context)
        except KeyboardInterrupt:
            outcomes.append("interrupted")

    # Daemons: a solve that no request stops must not keep the test run alive.
    threads = [threading.Thread(target=endless, daemon=True) for _ in range(2)]
    for thread in threads:
        thread.start()
    started.wait()
    threading.Event().wait(0.2)  # both well inside their solves
    _main.interrupt()
    for thread in threads:
        thread.join(30)
    assert outcomes == ["interrupted"] * 2
    # A request reaches the computations running when it is made, not those that start after it.
    result, solution = _solve(*_problem(7000e3, 9000e3))
    assert result == 0 and solution.duration > 0.0


@contextlib.contextmanager
def _python(code):
    """A Python process running `code` with this suite's import path, its output piped; killed on leaving."""
    script = "import sys\nsys.path[:0] = %r\n" % _PATH + code
    process = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               universal_newlines=True)
    try:
        yield process
    finally:
        process.kill()
        process.communicate()


_ENDLESS_SOLVE = """
from test_solve import _failing_multistart, _solve
definition, context = _failing_multistart(10 ** 9)
print("solving", flush=True)
try:
    _solve(definition, context)
except KeyboardInterrupt:
    print("interrupted", flush=True)
    sys.exit(5)
"""


def test_ctrl_c_stops_a_running_solve_promptly():
    with _python(_ENDLESS_SOLVE) as process:
        assert process.stdout.readline() == "solving\n"
        threading.Event().wait(0.5)  # well inside the solve
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=30)
    assert process.returncode == 5, out + err
    assert out.endswith("interrupted\n")


# Daemon threads solving when the interpreter exits: one endless solve (its thread is parked at a check), and threads
# starting short solves one after the other (some are taking the interpreter lock back when it exits).
_SOLVES_AT_EXIT = """
import os, threading, time
from test_solve import _failing_multistart, _problem, _solve

def solve_forever(records):
    while True:
        _solve(*records)

for records in [_failing_multistart(10 ** 9)] + [_problem(7000e3, 9000e3) for _ in range(3)]:
    threading.Thread(target=solve_forever, args=(records,), daemon=True).start()
time.sleep(0.5)
print("exiting", flush=True)
"""


@pytest.mark.parametrize("ending, code", [("", 0), ("sys.exit(3)", 3)], ids=["end", "sys.exit"])
def test_the_interpreter_exits_cleanly_with_solves_running_in_daemon_threads(ending, code):
    with _python(_SOLVES_AT_EXIT + ending) as process:
        out, err = process.communicate(timeout=30)
    assert process.returncode == code, err
    assert "exiting\n" in out and "terminate" not in err


_JOIN_INTERRUPTED = """
import threading
from test_solve import _failing_multistart, _solve
solver = threading.Thread(target=_solve, args=_failing_multistart(10 ** 9), daemon=True)
solver.start()
print("joining", file=sys.stderr, flush=True)
solver.join()
"""


def test_ctrl_c_in_a_join_on_a_solving_thread_ends_the_interpreter_cleanly():
    with _python(_JOIN_INTERRUPTED) as process:
        assert process.stderr.readline() == "joining\n"
        threading.Event().wait(0.3)
        process.send_signal(signal.SIGINT)
        _, err = process.communicate(timeout=30)
    # The KeyboardInterrupt ends the program as any does: with its traceback, killed by SIGINT, not aborted.
    assert process.returncode == -signal.SIGINT, err
    assert err.rstrip().endswith("KeyboardInterrupt") and "terminate" not in err


# A child forked while a solve's thread waits to take the interpreter lock back. The lock is held across the fork by
# a hook of C functions only: a hook of Python code would give the lock away (the solve's records are built without
# test_solve, which imports pytest, whose logging registers such a hook).
_FORK_WHILE_A_SOLVE_ENDS = """
import functools, os, threading
import _main
definition = _main.LtProblemDefinition()
definition.mu, definition.radius = 3.986004418e14, 6378137.0
definition.spacecraft = _main.SpacecraftData("test", _main.ThrusterData(0.5, 3000.0 * 9.80665), 1000.0)
definition.state0 = _main.State(7000e3, 0.0, 0.0, 0.0, 0.0, 0.0, None, definition.mu)
definition.state0.mass = 1000.0
definition.statef = _main.State(9000e3, 0.0, 0.0, 0.0, 0.0, 0.0, None, definition.mu)
definition.constraintType = _main.C_ORBIT
context = _main.LtProblemContext()
context.automaticGuess = True
started = threading.Event()

def solve():
    started.set()
    _main.solve(definition, context, _main.LtProblemSolution(), False)

os.register_at_fork(before=functools.partial(sum, range(3 * 10 ** 7)))  # a few tenths of a second, lock held
threading.Thread(target=solve, daemon=True).start()
started.wait()
if os.fork() == 0:
    sys.exit(7)
_, status = os.wait()
print(os.waitstatus_to_exitcode(status))
"""


def test_a_child_forked_while_a_solve_ends_exits():
    with _python(_FORK_WHILE_A_SOLVE_ENDS) as process:
        out, err = process.communicate(timeout=60)
    assert (process.returncode, out) == (0, "7\n"), err


def test_a_verbose_solve_on_a_worker_thread_logs_its_progress_and_a_default_one_nothing():
    """The messages of a solve reach the logging handlers, in the thread that called it (they are collected while it
    computes without the interpreter lock, and logged once it holds the lock again); a solve without verbose says
    nothing, even to a logger open at every level."""
    import logging

    class Keep(logging.Handler):
        def __init__(self):
            super().__init__(logging.DEBUG)
            self.records = []

        def emit(self, record):
            self.records.append(record)

    logger = logging.getLogger("lowthrust")
    handler, level = Keep(), logger.level
    logger.addHandler(handler)
    logger.setLevel(logging.DEBUG)
    threads = {}
    try:
        for verbose in (False, True):
            def solve(k, verbose=verbose):
                threads[verbose] = threading.get_ident()
                assert _solve(*_problem(7000e3, 9000e3), verbose=verbose)[0] == 0

            _on_threads(1, solve)
            if not verbose:
                assert handler.records == []
    finally:
        logger.removeHandler(handler)
        logger.setLevel(level)
    lines = [record.getMessage() for record in handler.records]
    assert "Solving..." in lines and any(line.startswith("   tof       =") for line in lines)
    assert {record.name for record in handler.records} == {"lowthrust._main"}
    assert {record.thread for record in handler.records} == {threads[True]}
    assert threads[True] != threading.get_ident()
