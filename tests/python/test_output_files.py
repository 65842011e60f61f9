"""The files a solve or a propagation writes: the same whatever the process locale, complete or absent, and named as
given. Each case that needs a process of its own (a locale, a file-size limit) runs the solve in a subprocess."""
import math
import os
import shutil
import stat
import subprocess
import sys
import textwrap

import pytest

import _main

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WRITE_FAILURE = "   Failed writing solution to file!\n"
OUTPUT_FAILED = 92

# A solve with both files, in a process of its own; PRELUDE runs first, then the solve's result and code are printed.
SOLVE = textwrap.dedent("""
    import math, sys
    {prelude}
    import _main
    MU = 3.986004418e14
    definition = _main.LtProblemDefinition()
    definition.mu = MU
    definition.radius = 6378137.0
    definition.spacecraft = _main.SpacecraftData("test", _main.ThrusterData(0.5, 3000.0 * 9.80665), 1000.0)
    definition.state0 = _main.State(7000e3, 0.0, math.radians(5.0), 0.0, 0.0, 0.0, None, MU)
    definition.state0.mass = 1000.0
    definition.statef = _main.State(9000e3, 0.0, 0.0, 0.0, 0.0, 0.0, None, MU)
    definition.constraintType = _main.C_ORBIT
    context = _main.LtProblemContext()
    context.rTol = 1e-10
    context.setInitialGuess(0.7, 0.0, 0.0, -0.3, 0.0, 0.16, -0.13)
    context.outputFormat = _main.OrbitRepresentation({output_format})
    context.outputNbOfPoints = 10
    context.outputFilename = sys.argv[1]
    context.reportFilename = sys.argv[2]
    solution = _main.LtProblemSolution()
    result = _main.solve(definition, context, solution, False)
    print("result", result, solution.res)
    if solution.failure:
        print(solution.failure)
""")


def _solve_in_subprocess(folder, prelude="", output_format=_main.D_KEPLERIAN, environment=None):
    """Solves into folder/trajectory.txt and folder/report.txt; returns the process's standard output."""
    script = SOLVE.format(prelude=prelude, output_format=int(output_format))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.dirname(_main.__file__), ROOT]),
               PYTHONDONTWRITEBYTECODE="1", **(environment or {}))
    completed = subprocess.run([sys.executable, "-c", script, str(folder / "trajectory.txt"),
                                str(folder / "report.txt")], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               universal_newlines=True, timeout=120)
    assert completed.returncode == 0, completed.stderr
    return completed.stdout


@pytest.fixture(scope="module")
def comma_locale(tmp_path_factory):
    """A folder holding a generated de_DE.UTF-8 locale (decimal comma), for LOCPATH; skips where none can be made."""
    if shutil.which("localedef") is None:
        pytest.skip("localedef is missing: no comma locale can be generated")
    folder = tmp_path_factory.mktemp("locales")
    # The tool runs without the sanitizer runtimes that the sanitizer build preloads into the interpreter.
    environment = {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}
    subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(folder / "de_DE.UTF-8")], env=environment,
                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if not (folder / "de_DE.UTF-8" / "LC_NUMERIC").exists():
        pytest.skip("localedef could not generate de_DE.UTF-8 (locale sources missing?)")
    return str(folder)


COMMA_LOCALE = """
import locale
locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
assert locale.localeconv()["decimal_point"] == ","
assert "%.1f" % 0.5 == "0.5" and locale.format_string("%.1f", 0.5) == "0,5"
"""


# Regression: after a script set a comma locale, the trajectory file and the report were written with decimal commas
# that the package's own reader refuses. The files of a solve in the comma locale are those of the C locale.
@pytest.mark.parametrize("output_format", [_main.D_KEPLERIAN, _main.D_EQUINOCTIAL])
def test_files_are_the_same_in_a_comma_locale(tmp_path, comma_locale, output_format):
    plain, comma = tmp_path / "plain", tmp_path / "comma"
    plain.mkdir()
    comma.mkdir()
    assert _solve_in_subprocess(plain, output_format=output_format) == "result 0 0\n"
    out = _solve_in_subprocess(comma, prelude=COMMA_LOCALE, output_format=output_format,
                               environment={"LOCPATH": comma_locale})
    assert out == "result 0 0\n"
    for name in ("trajectory.txt", "report.txt"):
        lines, expected = (comma / name).read_text().splitlines(), (plain / name).read_text().splitlines()
        # The first line that differs, not a diff of whole files.
        assert next((pair for pair in zip(lines, expected) if pair[0] != pair[1]), None) is None, name
        assert len(lines) == len(expected), name

    # Every number reads in the C syntax; the first column after the time is a or p, 9000 km at the end.
    rows = [[float(value) for value in line.split()] for line in (comma / "trajectory.txt").read_text().splitlines()
            if line.strip() and not line.startswith("%")]
    assert len(rows) > 100 and rows[-1][1] == pytest.approx(9000e3, rel=1e-8)


def _full_device(folder):
    """/dev/full, or where the machine has none, a device node of the same kind made in folder; skips when neither
    is possible (writing to the name /dev/full would then create a file)."""
    if stat.S_ISCHR(os.stat("/dev/full").st_mode if os.path.exists("/dev/full") else 0):
        return "/dev/full"
    path = str(folder / "full")
    try:
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 7))  # Linux's full device: 1, 7
    except OSError as error:
        pytest.skip("no /dev/full device here and none can be made: %s" % error)
    return path


def _raise():
    definition = _main.LtProblemDefinition()
    definition.mu = 3.986004418e14
    definition.radius = 6378137.0
    definition.spacecraft = _main.SpacecraftData("test", _main.ThrusterData(0.5, 3000.0 * 9.80665), 1000.0)
    definition.state0 = _main.State(7000e3, 0.0, 0.0, 0.0, 0.0, 0.0, None, definition.mu)
    definition.state0.mass = 1000.0
    definition.statef = _main.State(9000e3, 0.0, 0.0, 0.0, 0.0, 0.0, None, definition.mu)
    definition.constraintType = _main.C_ORBIT
    context = _main.LtProblemContext()
    context.setInitialGuess(0.5, 0.0, 0.0, 0.0, 0.0, 0.16, -0.3)
    return definition, context


def _script_units_spiral(path):
    """A spiral the script function propagate runs in its SI units: 1 N around μ = 1 from a = 1 m, 2 revolutions."""
    definition = _main.LtProblemDefinition()
    definition.mu = 1.0
    definition.radius = 1.0
    definition.spacecraft = _main.SpacecraftData("probe", _main.ThrusterData(1.0, 10.0), 1000.0)
    definition.state0 = _main.State(1.0, 0.0, 0.0, 0.0, 0.0, 0.0, None, 1.0)
    definition.state0.mass = 1000.0
    context = _main.LtProblemContext()
    context.setInitialGuess(1.0, 0.0, 0.0, 0.0, 0.0, 4.0 * math.pi, 0.0)
    context.outputFilename = path
    return definition, context


# Regression: with the trajectory and the report sent to /dev/full, solve returned 0 without a word; then a device
# was written in place, and a pipe could hold the solve. What is not a regular file is refused before anything is
# solved, without being opened, and stays what it was; the propagation refuses it as well.
@pytest.mark.parametrize("field", ["outputFilename", "reportFilename"])
def test_a_device_is_refused_before_the_solve_and_the_propagation(field, tmp_path, core_log):
    device = _full_device(tmp_path)
    definition, context = _raise()
    setattr(context, field, device)
    solution = _main.LtProblemSolution()
    assert _main.solve(definition, context, solution, True) == -1
    assert solution.res == OUTPUT_FAILED
    assert solution.failure == "cannot write %s: it is a device, not a regular file" % device
    assert solution.duration == 0.0
    said = core_log.text()
    assert WRITE_FAILURE in said and said.endswith("   %s\n" % solution.failure)
    if field == "outputFilename":
        assert _main.propagateTrajectory(definition, context, True) == (-1, None)
        assert core_log.text().endswith(WRITE_FAILURE)
        assert _main.propagate(*_script_units_spiral(device), True, None) == -1
        assert core_log.text().endswith(WRITE_FAILURE)
    assert stat.S_ISCHR(os.stat(device).st_mode)
    assert [p.name for p in tmp_path.iterdir()] in ([], ["full"])


# A disk that fills up during the writing (a file-size limit stands in for it): the solve fails with the message, the
# earlier file stays as it was, and nothing else is left behind, neither a truncated file nor a temporary one; the
# report and its summary, which fit, are written.
def test_a_full_disk_fails_the_solve_and_leaves_the_earlier_file(tmp_path):
    (tmp_path / "trajectory.txt").write_text("earlier\n")
    limit = """
import resource, signal
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (20000, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
"""
    out = _solve_in_subprocess(tmp_path, prelude=limit)
    assert out == "result -1 %d\ncannot write %s: File too large\n" % (OUTPUT_FAILED, tmp_path / "trajectory.txt")
    assert (tmp_path / "trajectory.txt").read_text() == "earlier\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["report.json", "report.txt", "trajectory.txt"]


# Regression: a name holding a NUL character was cut at it, and another file written.
@pytest.mark.parametrize("field", ["outputFilename", "reportFilename"])
def test_file_names_holding_a_nul_character_are_refused(field, tmp_path):
    context = _main.LtProblemContext()
    name = str(tmp_path / "out.txt")
    setattr(context, field, name)
    with pytest.raises(ValueError, match="^%s holds a NUL character$" % field):
        setattr(context, field, name + "\0.bak")
    assert getattr(context, field) == name


# Regression: a converged transfer whose files could not be written was reported as "no solution found". The API
# returns it, saying what was not written; the disk fills up (a file-size limit stands in for it) after the solve.
def test_a_transfer_whose_file_fails_after_the_solve_is_returned_with_the_failure(tmp_path):
    script = textwrap.dedent("""
        import resource, signal, sys
        import lowthrust as lt
        problem = lt.Problem(lt.Spacecraft(1000.0, 0.5, 3000.0), lt.Orbit(7000.0, 0.0, 5.0), lt.Orbit(9000.0, 0.0, 0.0),
                             j2=False, samples_per_revolution=50, trajectory_file=sys.argv[1])
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (20000, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
        transfer = problem.solve()
        print(transfer.converged, transfer.tof_days > 0.0, len(transfer.trajectory) > 1000)
        print(transfer.write_error)
    """)
    path = str(tmp_path / "trajectory.txt")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.dirname(_main.__file__), ROOT]),
               PYTHONDONTWRITEBYTECODE="1")
    completed = subprocess.run([sys.executable, "-c", script, path], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout.splitlines()[-2:] == ["True True True", "cannot write %s: File too large" % path]
    assert os.listdir(str(tmp_path)) == []
