"""Cost of getting a solve's trajectory: in memory (solveTrajectory) against writing the trajectory file and parsing it
back, both over the solve without samples, for the GTO -> GEO example from its guess, at the file's 20 samples per
revolution and at 100.

The three runs take turns, so that a change of the machine's speed (another process on the cores) falls on all of them
alike, and each extra cost is the median of the differences to the solve of the same turn. Times are the process's CPU
time, which the other processes of a shared machine disturb less than the wall clock; the load average is printed with
them."""
import os
import statistics
import sys
import tempfile
import time

import numpy

import _main

_EXAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "examples", "gto_geo.xml")
_TURNS = 31
# Turns before the measured ones: the first runs of a process also pay for memory it sees for the first time.
_WARM_UP = 3


def _seconds(run):
    start = time.process_time()
    run()
    return time.process_time() - start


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

        solves, memory, file = [], [], []
        for turn in range(_WARM_UP + _TURNS):
            solve = _seconds(solve_only)
            memory_extra = _seconds(in_memory) - solve
            file_extra = _seconds(through_file) - solve
            if turn >= _WARM_UP:
                solves.append(solve)
                memory.append(memory_extra)
                file.append(file_extra)
    solve, memory, file = (statistics.median(values) for values in (solves, memory, file))
    print("%d samples per revolution (medians of %d turns, load average %.2f)" %
          (samples_per_revolution, _TURNS, os.getloadavg()[0]))
    print("   solve without samples            %8.2f ms" % (1e3 * solve))
    print("   samples in memory, extra         %8.2f ms  (%.1f %% of the solve)" % (1e3 * memory, 100.0 * memory / solve))
    print("   file written and parsed, extra   %8.2f ms  (%.1f x the in-memory cost)" % (1e3 * file, file / memory))


def main():
    for samples_per_revolution in (20, 100):
        measure(samples_per_revolution)
    return 0


if __name__ == "__main__":
    sys.exit(main())
