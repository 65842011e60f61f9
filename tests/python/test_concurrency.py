"""The solver gives the interpreter back while it computes: other threads run, and Ctrl-C stops a solve."""
import math
import os
import signal
import subprocess
import sys
import threading

import _main
from test_solve import MU, _failing_multistart, _problem, _solve

_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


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


_ENDLESS_SOLVE = """
import sys
sys.path[:0] = {path!r}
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
    path = [os.path.dirname(_main.__file__), _ROOT, os.path.dirname(os.path.abspath(__file__))]
    process = subprocess.Popen([sys.executable, "-c", _ENDLESS_SOLVE.format(path=path)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline() == "solving\n"
        threading.Event().wait(0.5)  # well inside the solve
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=30)
    finally:
        process.kill()
    assert process.returncode == 5, out + err
    assert out.endswith("interrupted\n")
