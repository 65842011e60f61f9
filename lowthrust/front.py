"""The time–propellant trade of a transfer: the minimum-propellant transfers of a range of imposed times of flight,
from the minimum time up.

The front starts at the minimum-time transfer, where the least propellant for the least time is the minimum-time
transfer's own. Longer flights coast where thrusting gains least and save propellant, less and less per day. The
cases after the minimum-time one form a sweep of the varied name `duration`, each started from its solved
neighbours.
"""
import errno
import math
import numbers
import time

from lowthrust.output_files import write_fault
from lowthrust.sweep import _row, sweep

# The varied name of a front's table.
NAME = "duration"


def front(problem, to_days, points=20, workers=None, out=None, progress=False):
    """The table of the front of `problem` (a Problem; its objective and duration do not matter) from its minimum time
    to `to_days`, at `points` evenly spaced times of flight, both ends included: one dict per point in increasing
    duration, with `duration` (the imposed time of flight, days) and the columns of a sweep (lowthrust.sweep), the
    first row the minimum-time transfer. `workers`, `progress` as for sweep; `out` a CSV file (its first column
    `duration_days`), checked before anything is solved and written as the rows come, in order at the end, also when
    interrupted (KeyboardInterrupt is raised again after it), as a sweep's table is.

    Raises ValueError when `to_days` is not past the minimum time, or `points` is not a whole number of at least 2,
    OSError when `out` cannot be written, and RuntimeError when the minimum-time transfer is not found (the front has
    no start).

    Threads: as sweep."""
    if isinstance(points, bool) or not isinstance(points, numbers.Integral) or points < 2:
        raise ValueError("points: %r is not a whole number of at least 2" % (points,))
    if isinstance(to_days, bool) or not isinstance(to_days, numbers.Real) or not math.isfinite(to_days):
        raise ValueError("to_days: %r is not a number of days" % (to_days,))
    fault = write_fault(out) if out else None
    if fault:
        raise OSError(errno.EEXIST, fault, out)
    # A minimum-propellant problem's guess is no guess of its minimum-time transfer.
    guess = problem.guess if problem.objective == "time" else None
    fastest_problem = problem.replace(objective="time", duration_days=None, guess=guess, trajectory_file=None,
                                      report_file=None, samples_per_revolution=1)
    began = time.perf_counter()
    fastest = fastest_problem.solve()
    if not fastest.converged:
        raise RuntimeError("the minimum-time transfer was not found: %s" % fastest.reason)
    shortest = fastest.tof_days
    if not to_days > shortest:
        raise ValueError("to_days: %g days is not longer than the minimum time, %.2f days" % (to_days, shortest))
    step = (float(to_days) - shortest) / (int(points) - 1)
    durations = [shortest + k * step for k in range(1, int(points) - 1)] + [float(to_days)]
    first = _row((NAME,), (shortest,), True, time.perf_counter() - began, "", fastest)
    return sweep(fastest_problem, {NAME: durations}, workers=workers, out=out, progress=progress, _leading=[first])


def plot_front(rows, title=""):
    """A matplotlib Figure of a front's table (as Problem.front returns it): propellant and velocity increment against
    the time of flight, the minimum-time transfer marked. Built without pyplot. Threads: as the functions of
    lowthrust.figure, each call builds a figure of its own."""
    from lowthrust.figure import front_figure

    if not rows or NAME not in rows[0]:
        raise ValueError("a front's figure needs the table of Problem.front")
    return front_figure(rows, title)
