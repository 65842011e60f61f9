"""Benchmark of a trade study: the thrust x Isp sweep of the GTO -> GEO example (20 x 20 = 400 cases, with J2).

Reports the median over repeated runs of the wall time and solves per second in this process, on local Dask clusters
of one and two worker processes (started beforehand, so that their start-up is not counted; it is reported on its
own), the speed-up of two workers, and the residual evaluations and time per case of warm starts against automatic
guesses alone.

    PYTHONPATH=build:. /usr/bin/python3 bench/sweep_bench.py [--repeat N] [--count N]
"""
import argparse
import importlib
import os
import statistics
import time

import distributed

import lowthrust as lt
from lowthrust.sweep import local_cluster

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROBLEM = os.path.join(ROOT, "examples", "gto_geo.xml")


def _timed(function):
    began = time.perf_counter()
    result = function()
    return time.perf_counter() - began, result


def _measure(label, repeat, cases, run):
    """Median wall time of `run` over `repeat` runs; prints one line and returns the time and the last table."""
    times, rows = [], None
    for _ in range(repeat):
        elapsed, rows = _timed(run)
        times.append(elapsed)
    median = statistics.median(times)
    converged = sum(row["converged"] for row in rows)
    evaluations = statistics.mean(row["evaluations"] for row in rows)
    print("%-34s %8.2f s %10.1f %12d/%d %14.1f %12.1f" % (
        label, median, cases / median, converged, cases, evaluations, 1000.0 * median / cases))
    return median, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3, help="runs of each measurement (median reported)")
    parser.add_argument("--count", type=int, default=20, help="values of thrust and of Isp (COUNT x COUNT cases)")
    args = parser.parse_args()
    problem = lt.Problem.from_xml(PROBLEM)
    vary = [("thrust", "0.2:0.6:%d" % args.count), ("isp", "1500:3000:%d" % args.count)]
    cases = args.count ** 2
    print("%d-case thrust x Isp sweep of %s, %d cores, load average %.2f %.2f %.2f at the start"
          % (cases, os.path.basename(PROBLEM), os.cpu_count(), *os.getloadavg()))
    print("%-34s %10s %10s %14s %14s %12s" % ("", "wall", "solves/s", "converged", "evaluations", "ms/case"))

    here, warm_rows = _measure("warm starts, this process", args.repeat, cases,
                               lambda: lt.sweep(problem, vary, workers=1))
    _, cold_rows = _measure("automatic guesses, this process", args.repeat, cases,
                            lambda: lt.sweep(problem, vary, workers=1, warm=False))
    cluster_times = {}
    for workers in (1, 2):
        start_up, cluster = _timed(lambda: local_cluster(workers))
        with cluster:
            # Importing the package on the workers is not part of the sweep's pace.
            with distributed.Client(cluster) as client:
                client.run(importlib.import_module, "lowthrust")
            cluster_times[workers], _ = _measure("warm starts, %d Dask worker%s" % (workers, "s"[:workers - 1]),
                                                 args.repeat, cases,
                                                 lambda: lt.sweep(problem, vary, scheduler=cluster.scheduler_address))
        print("%-34s %8.2f s" % ("  start-up of that cluster", start_up))

    warm_evaluations = statistics.mean(row["evaluations"] for row in warm_rows)
    cold_evaluations = statistics.mean(row["evaluations"] for row in cold_rows)
    print("speed-up of 2 Dask workers: %.2f over 1 Dask worker, %.2f over this process alone"
          % (cluster_times[1] / cluster_times[2], here / cluster_times[2]))
    print("warm starts: %.2f times fewer residual evaluations per case than automatic guesses alone"
          % (cold_evaluations / warm_evaluations))


if __name__ == "__main__":
    main()
