"""Benchmark of the time-propellant trade: the 20-point front of the GTO -> GEO example (with J2) from its minimum
time to twice it, in this process, on one thread, each point started from its solved neighbours.

Reported: the wall time of the whole front (the minimum-time solve included), its median over the turns, and the
residual evaluations per point, the first minimum-propellant point (solved from the minimum-time transfer by
continuation) apart from the warm-started ones; with the load average, which says how many cores other processes
took.

    PYTHONPATH=build:. /usr/bin/python3 bench/front_bench.py [--repeat N] [--points N]
"""
import argparse
import os
import statistics
import time

import lowthrust as lt

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROBLEM = os.path.join(ROOT, "examples", "gto_geo.xml")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5, help="turns of the front (median reported)")
    parser.add_argument("--points", type=int, default=20, help="times of flight of the front")
    args = parser.parse_args()
    problem = lt.Problem.from_xml(PROBLEM)
    shortest = problem.replace(trajectory_file=None, report_file=None).solve().tof_days
    print("%s: front from %.2f to %.2f days, %d points, %d cores, load average %.2f %.2f %.2f at the start"
          % (os.path.basename(PROBLEM), shortest, 2.0 * shortest, args.points, os.cpu_count(), *os.getloadavg()))
    times = []
    for turn in range(args.repeat):
        began = time.perf_counter()
        rows = problem.front(2.0 * shortest, points=args.points, workers=1)
        times.append(time.perf_counter() - began)
        solved = sum(row["converged"] for row in rows)
        evaluations = [row["evaluations"] for row in rows[1:]]
        print("turn %d: %.3f s, %d of %d solved, evaluations: first point %d, then %.1f per point (%d in all)"
              % (turn + 1, times[-1], solved, len(rows), evaluations[0], statistics.mean(evaluations[1:]),
                 sum(evaluations) + rows[0]["evaluations"]))
    print("median %.3f s for the front, %.1f ms per point; load average %.2f %.2f %.2f at the end"
          % (statistics.median(times), 1e3 * statistics.median(times) / args.points, *os.getloadavg()))


if __name__ == "__main__":
    main()
