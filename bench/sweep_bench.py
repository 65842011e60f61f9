"""Benchmark of trade studies on threads: the thrust x Isp sweep of the GTO -> GEO example (20 x 20 = 400 cases, with
J2) on one and on two threads, and a sweep of one case against the single solve of that case.

Every time is the wall time of the whole call, start-up of the threads included. The runs being compared take turns,
so that a change of the machine's speed (another process on the cores) falls on all of them alike; medians are
reported, with the load average, which says how many cores other processes took. Also reported: the residual
evaluations per case of warm starts against automatic guesses alone, and, with --dask, the 400 cases on a local Dask
cluster of two worker processes, its start-up included (for comparison only: sweeps use Dask only for a scheduler on
other machines).

    PYTHONPATH=build:. /usr/bin/python3 bench/sweep_bench.py [--repeat N] [--count N] [--dask]
"""
import argparse
import os
import statistics
import time

import lowthrust as lt

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROBLEM = os.path.join(ROOT, "examples", "gto_geo.xml")
# Turns of the one-case comparison: each is a few tenths of a second.
_ONE_CASE_TURNS = 15


def _timed(function):
    began = time.perf_counter()
    result = function()
    return time.perf_counter() - began, result


def _load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def _dask_sweep(problem, vary):
    """The sweep on a new local Dask cluster of two single-threaded worker processes, which it then closes."""
    import logging

    import distributed

    loopback = "127.0.0.1"
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1, host=loopback,
                                  dashboard_address=loopback + ":0", worker_dashboard_address=loopback + ":0",
                                  silence_logs=logging.ERROR) as cluster:
        return lt.sweep(problem, vary, scheduler=cluster.scheduler_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5, help="turns of the grid sweeps (medians reported)")
    parser.add_argument("--count", type=int, default=20, help="values of thrust and of Isp (COUNT x COUNT cases)")
    parser.add_argument("--dask", action="store_true", help="also time the grid on a local Dask cluster")
    args = parser.parse_args()
    problem = lt.Problem.from_xml(PROBLEM)
    vary = [("thrust", "0.2:0.6:%d" % args.count), ("isp", "1500:3000:%d" % args.count)]
    cases = args.count ** 2
    print("%s, %d cores, %s at the start" % (os.path.basename(PROBLEM), os.cpu_count(), _load()))

    # The grid on one and on two threads, taking turns.
    times = {1: [], 2: []}
    for _ in range(args.repeat):
        for threads in times:
            elapsed, rows = _timed(lambda: lt.sweep(problem, vary, workers=threads))
            assert sum(row["converged"] for row in rows) == cases
            times[threads].append(elapsed)
    medians = {threads: statistics.median(values) for threads, values in times.items()}
    for threads, median in medians.items():
        print("%d-case sweep, %d thread%s   %8.3f s  %7.1f solves/s  (median of %d)"
              % (cases, threads, "s"[:threads - 1], median, cases / median, args.repeat))
    print("speed-up of 2 threads: %.2f (median of the turns' ratios %.2f)" % (
        medians[1] / medians[2], statistics.median(one / two for one, two in zip(times[1], times[2]))))

    # One case: the sweep's own problem of the file's thrust, solved alone, against a sweep of that one case.
    case = problem.replace(guess=None, trajectory_file=None, report_file=None, samples_per_revolution=1)
    thrust = problem.spacecraft.thrust_N
    alone, swept = [], []
    for _ in range(_ONE_CASE_TURNS):
        alone.append(_timed(case.solve)[0])
        swept.append(_timed(lambda: lt.sweep(problem, {"thrust": [thrust]}, workers=2))[0])
    print("single solve             %8.3f s  (median of %d)" % (statistics.median(alone), _ONE_CASE_TURNS))
    print("one-case sweep           %8.3f s  (median of %d), %+.3f s over the single solve"
          % (statistics.median(swept), _ONE_CASE_TURNS,
             statistics.median(two - one for one, two in zip(alone, swept))))

    # Warm starts against automatic guesses: residual evaluations per case (counts, not times).
    warm = statistics.mean(row["evaluations"] for row in lt.sweep(problem, vary, workers=2))
    cold = statistics.mean(row["evaluations"] for row in lt.sweep(problem, vary, workers=2, warm=False))
    print("residual evaluations per case: %.1f with warm starts, %.1f from automatic guesses (%.2f times fewer)"
          % (warm, cold, cold / warm))

    if args.dask:
        elapsed, rows = _timed(lambda: _dask_sweep(problem, vary))
        assert sum(row["converged"] for row in rows) == cases
        print("Dask, 2 worker processes %8.3f s  (one run, cluster start-up included)" % elapsed)
    print(_load(), "at the end")


if __name__ == "__main__":
    main()
