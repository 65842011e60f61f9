"""Cost of getting a solve's trajectory: in memory (solveTrajectory) against writing the trajectory file and parsing it
back, both over the solve without samples, for the GTO -> GEO example from its guess, at the file's 20 samples per
revolution and at 100. Prints medians of repeated runs."""
import os
import statistics
import sys
import tempfile
import time

import numpy

import _main

_EXAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "examples", "gto_geo.xml")
_REPEATS = 15


def _median_seconds(run):
    times = []
    for _ in range(_REPEATS):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def measure(samples_per_revolution):
    definition, context, _ = _main.readProblem(_EXAMPLE)
    context.verbose = 0
    context.outputNbOfPoints = samples_per_revolution
    context.reportFilename = ""
    with tempfile.TemporaryDirectory() as folder:
        trajectory = os.path.join(folder, "trajectory.txt")

        def solve_only():
            context.outputFilename = ""
            assert _main.solve(definition, context, _main.LtProblemSolution(), False) == 0

        def in_memory():
            context.outputFilename = ""
            code, samples = _main.solveTrajectory(definition, context, _main.LtProblemSolution(), False)
            assert code == 0 and len(samples["t_days"]) > 100 * samples_per_revolution

        def through_file():
            context.outputFilename = trajectory
            assert _main.solve(definition, context, _main.LtProblemSolution(), False) == 0
            assert len(numpy.loadtxt(trajectory, comments="%")) > 100 * samples_per_revolution

        solve = _median_seconds(solve_only)
        memory = _median_seconds(in_memory) - solve
        file = _median_seconds(through_file) - solve
    print("%d samples per revolution" % samples_per_revolution)
    print("   solve without samples            %8.2f ms" % (1e3 * solve))
    print("   samples in memory, extra         %8.2f ms  (%.1f %% of the solve)" % (1e3 * memory, 100.0 * memory / solve))
    print("   file written and parsed, extra   %8.2f ms  (%.1f x the in-memory cost)" % (1e3 * file, file / memory))


def main():
    for samples_per_revolution in (20, 100):
        measure(samples_per_revolution)
    return 0


if __name__ == "__main__":
    sys.exit(main())
