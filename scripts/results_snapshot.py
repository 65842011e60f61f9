"""Every number the planner gives on a fixed set of problems, written to a file, and two such files compared: the check
that a change meant to keep the results (a redesign, a speed-up) kept them.

    PYTHONPATH=build:. /usr/bin/python3 scripts/results_snapshot.py write before.json
    ... change, rebuild ...
    PYTHONPATH=build:. /usr/bin/python3 scripts/results_snapshot.py write after.json
    /usr/bin/python3 scripts/results_snapshot.py compare before.json after.json

The problems: every example (from its own guess and from the automatic one, with its trajectory file and report), the
seeded random transfers of the automatic-guess test, and eclipse transfers at the 2026 March equinox and June
solstice. Each is solved (the solution record and the trajectory samples) and its solution propagated again. Numbers
are kept as the shortest text that reads back exactly; `compare` counts the values that are bit-identical and gives
the largest relative difference of the others.
"""
import importlib.util
import json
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
            record["samples." + name] = [float(x) for x in samples[name]]
        again = main.LtProblemContext()
        again.setInitialGuess(*solution.solution[:5], solution.solution[6], solution.solution[5])
        again.outputNbOfPoints = context.outputNbOfPoints
        result, propagated = main.propagateTrajectory(definition, again, False)
        record["propagated.result"] = [float(result)]
        for name in sorted(propagated or {}):
            record["propagated." + name] = [float(x) for x in propagated[name]]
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
        yield "random transfer %d (%s)" % (index, kind), definition, context
    for epoch in ECLIPSE_EPOCHS:
        definition, context = main.readXml(os.path.join(EXAMPLES, "gto_geo_eclipses.xml"))
        definition = eclipses._with_eclipses(definition, epoch)
        context = eclipses._quiet(context)
        yield "GTO to GEO with eclipses from JD %.4f" % epoch, definition, context


def write(path):
    import _main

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
            snapshot[label] = {key: [repr(x) for x in values] for key, values in record.items()}
            print("%-60s code %d" % (label, int(record["code"][0])), file=sys.stderr)
    with open(path, "w") as file:
        json.dump(snapshot, file)


def compare(before_path, after_path):
    with open(before_path) as file:
        before = json.load(file)
    with open(after_path) as file:
        after = json.load(file)
    compared = identical = 0
    worst = (0.0, None)
    missing = []
    for label, record in before.items():
        other = after.get(label, {})
        for key, values in record.items():
            if key not in other or len(other[key]) != len(values):
                missing.append("%s: %s" % (label, key))
                continue
            for index, (x, y) in enumerate(zip(values, other[key])):
                compared += 1
                if x == y:
                    identical += 1
                    continue
                x, y = float(x), float(y)
                scale = max(abs(x), abs(y))
                difference = math.inf if math.isnan(x) != math.isnan(y) else abs(x - y) / scale
                if difference > worst[0]:
                    worst = (difference, "%s: %s[%d] %r -> %r" % (label, key, index, x, y))
    missing += ["%s: not in the second file" % label for label in after if label not in before]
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
