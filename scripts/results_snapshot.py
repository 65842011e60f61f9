"""Every number the planner gives on a fixed set of problems, written to a file, and two such files compared: the check
that a change meant to keep the results (a redesign, a speed-up) kept them.

    PYTHONPATH=build:. /usr/bin/python3 scripts/results_snapshot.py write before.npz
    ... change, rebuild ...
    PYTHONPATH=build:. /usr/bin/python3 scripts/results_snapshot.py write after.npz
    /usr/bin/python3 scripts/results_snapshot.py compare before.npz after.npz

The problems: every example (from its own guess and from the automatic one, with its trajectory file and report), the
seeded random transfers of the automatic-guess test, and eclipse transfers at the 2026 March equinox and June
solstice. Each is solved (the solution record and the trajectory samples) and its solution propagated again. Numbers
are kept exactly (a NumPy archive of float64 arrays); `compare` counts the values that are bit-identical and gives the
largest relative difference of the others. The random and eclipse transfers are sampled a few times per revolution:
the samples check the trajectory, not the sampling.
"""
import importlib.util
import math
import os
import re
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "examples")
# The fields of the solution record that scripts see; the report file holds the others.
SOLUTION_FIELDS = ("res", "evaluations", "dvcost", "duration", "nbRevolutions", "solution", "finalLongitude",
                   "shadowDuration", "eclipseRevolutions")
# The 2026 March equinox and June solstice (UTC), as Julian dates.
ECLIPSE_EPOCHS = (2461120.1099, 2461212.8474)
RANDOM_SEED, RANDOM_CASES = 20261215, 40
SAMPLES_PER_REVOLUTION = 4


def _test_module(name):
    spec = importlib.util.spec_from_file_location(name, os.path.join(ROOT, "tests", "python", name + ".py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def _numbers(value):
    if isinstance(value, (list, tuple)):
        return [float(x) for x in value]
    return [float(value)]


def _run(main, definition, context):
    """The solution record, the solve's samples and those of its solution propagated again."""
    solution = main.LtProblemSolution()
    code, samples = main.solveTrajectory(definition, context, solution, False)
    record = {"code": [float(code)]}
    for field in SOLUTION_FIELDS:
        record[field] = _numbers(getattr(solution, field))
    if samples is not None:
        for name in sorted(samples):
            record["samples." + name] = samples[name].copy()
        again = main.LtProblemContext()
        again.setInitialGuess(*solution.solution[:5], solution.solution[6], solution.solution[5])
        again.outputNbOfPoints = context.outputNbOfPoints
        result, propagated = main.propagateTrajectory(definition, again, False)
        record["propagated.result"] = [float(result)]
        for name in sorted(propagated or {}):
            record["propagated." + name] = propagated[name].copy()
    return record


def _file_numbers(path):
    """The numbers of an output file, in order."""
    if not os.path.exists(path):
        return []
    with open(path) as file:
        return [float(token) for token in re.findall(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?", file.read())]


def _cases(main):
    automatic = _test_module("test_automatic")
    eclipses = _test_module("test_eclipses")
    for name in sorted(os.listdir(EXAMPLES)):
        if not name.endswith(".xml"):
            continue
        for guess in ("file", "automatic"):
            definition, context = main.readXml(os.path.join(EXAMPLES, name))
            context.automaticGuess = context.automaticGuess or guess == "automatic"
            yield "example %s, %s guess" % (name, guess), definition, context
    rng = automatic.random.Random(RANDOM_SEED)
    for index in range(RANDOM_CASES):
        kind, (definition, context) = automatic._random_transfer(rng)
        context.outputNbOfPoints = SAMPLES_PER_REVOLUTION
        yield "random transfer %d (%s)" % (index, kind), definition, context
    for epoch in ECLIPSE_EPOCHS:
        definition, context = main.readXml(os.path.join(EXAMPLES, "gto_geo_eclipses.xml"))
        definition = eclipses._with_eclipses(definition, epoch)
        context = eclipses._quiet(context)
        context.outputNbOfPoints = SAMPLES_PER_REVOLUTION
        yield "GTO to GEO with eclipses from JD %.4f" % epoch, definition, context


def write(path):
    import _main
    import numpy

    snapshot = {}
    with tempfile.TemporaryDirectory() as folder:
        for label, definition, context in _cases(_main):
            files = {}
            for kind in ("outputFilename", "reportFilename"):
                if getattr(context, kind):
                    files[kind] = os.path.join(folder, os.path.basename(getattr(context, kind)))
                    setattr(context, kind, files[kind])
            context.verbose = 0
            record = _run(_main, definition, context)
            for kind, file in files.items():
                record["file." + kind] = _file_numbers(file)
                os.remove(file) if os.path.exists(file) else None
            for key, values in record.items():
                snapshot["%s | %s" % (label, key)] = numpy.array(values, dtype=numpy.float64)
            print("%-60s code %d" % (label, int(record["code"][0])), file=sys.stderr)
    numpy.savez_compressed(path, **snapshot)


def compare(before_path, after_path):
    import numpy

    before, after = numpy.load(before_path), numpy.load(after_path)
    compared = identical = 0
    worst = (0.0, None)
    missing = sorted(set(before.files) ^ set(after.files))
    for key in sorted(set(before.files) & set(after.files)):
        x, y = before[key], after[key]
        if x.shape != y.shape:
            missing.append("%s: %d values against %d" % (key, x.size, y.size))
            continue
        same = x.view(numpy.int64) == y.view(numpy.int64)
        compared += x.size
        identical += int(same.sum())
        if same.all():
            continue
        with numpy.errstate(invalid="ignore", divide="ignore"):
            relative = numpy.abs(x - y) / numpy.maximum(numpy.abs(x), numpy.abs(y))
        relative[numpy.isnan(x) != numpy.isnan(y)] = math.inf
        relative[same] = 0.0
        index = int(numpy.nanargmax(relative))
        if relative[index] > worst[0]:
            worst = (float(relative[index]), "%s[%d] %r -> %r" % (key, index, float(x[index]), float(y[index])))
    print("%d values compared, %d bit-identical, %d differ" % (compared, identical, compared - identical))
    if worst[1]:
        print("largest relative difference %.3g at %s" % worst)
    for line in missing:
        print("not comparable: %s" % line)
    return 0 if not missing else 1


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "write":
        return write(sys.argv[2])
    if len(sys.argv) == 4 and sys.argv[1] == "compare":
        return compare(sys.argv[2], sys.argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
