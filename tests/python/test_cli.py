"""The command line: exit codes, one-line messages, quiet output, the figure and the lowthrust command."""
import glob
import os
import stat
import subprocess
import sys

import pytest

import _main

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = sorted(glob.glob(os.path.join(ROOT, "examples", "*.xml")))
GTO_GEO = os.path.join(ROOT, "examples", "gto_geo.xml")
# Lines of the summary of a solved transfer, after "Transfer solved".
SUMMARY = ("guess", "time of flight", "propellant", "delta-V", "revolutions", "final orbit", "trajectory", "report",
           "figure")


def _run(cwd, *arguments):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-m", "lowthrust"] + list(arguments), cwd=str(cwd), env=environment,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=120)


def _gto_geo(tmp_path, *replacements):
    """The GTO -> GEO example with some of its text replaced, in a file of its own."""
    text = open(GTO_GEO).read()
    for old, new in replacements:
        assert old in text
        text = text.replace(old, new)
    path = tmp_path / "problem.xml"
    path.write_text(text)
    return str(path)


@pytest.mark.parametrize("path", EXAMPLES, ids=os.path.basename)
def test_examples_converge_from_their_files(path, tmp_path):
    """From the file's guess, or the automatic one where the file asks for it."""
    definition, context = _main.readXml(path)
    context.initGuessMultiStart = False  # no random restart
    context.outputFilename = str(tmp_path / "trajectory.txt")
    context.reportFilename = ""
    solution = _main.LtProblemSolution()
    assert _main.solve(definition, context, solution, False) == 0
    assert solution.res in (0, 4)


def test_solving_an_example_is_quiet_and_writes_its_files_and_a_figure(tmp_path):
    completed = _run(tmp_path, "solve", GTO_GEO)
    assert completed.returncode == 0, completed.stderr
    assert completed.stderr == ""
    # The file asks for the solver's monitor; without --verbose only the summary is printed.
    lines = completed.stdout.splitlines()
    assert lines[0] == "Transfer solved"
    assert [line.strip().split("  ")[0] for line in lines[1:]] == list(SUMMARY)
    assert lines[1].split() == ["guess", "from", "the", "problem", "file"]
    for name in ("gto_geo_trajectory.txt", "gto_geo_report.txt"):
        assert (tmp_path / name).stat().st_size > 0
    with open(str(tmp_path / "gto_geo_transfer.png"), "rb") as figure:
        assert figure.read(8) == b"\x89PNG\r\n\x1a\n"


def test_verbose_shows_the_solvers_progress_and_auto_the_automatic_guess(tmp_path):
    verbose = _run(tmp_path, "solve", "--verbose", "--figure", str(tmp_path / "verbose.png"), GTO_GEO)
    assert verbose.returncode == 0, verbose.stderr
    assert verbose.stdout.index("Transfer solved") > 0
    automatic = _run(tmp_path, "solve", "--auto", GTO_GEO)
    assert automatic.returncode == 0, automatic.stderr
    assert automatic.stdout.splitlines()[1].split() == ["guess", "automatic"]


def test_warnings_are_shown_without_verbose(tmp_path):
    completed = _run(tmp_path, "solve", _gto_geo(tmp_path, ("<rtol>1e-8</rtol>", "<rtoll>1e-8</rtoll>")))
    assert completed.returncode == 0, completed.stderr
    warnings = completed.stderr.splitlines()
    assert len(warnings) == 1 and warnings[0].startswith("warning: ") and "rtoll" in warnings[0]


def _write(path, text):
    path.write_text(text)
    return str(path)


# Each case: the problem file (built in the test's folder), the exit code, the start of the one error line.
BAD_RUNS = [
    ("missing file", lambda tmp: str(tmp / "missing.xml"), 2, "error: no problem file at "),
    ("directory", lambda tmp: str(tmp), 2, "error: no problem file at "),
    ("not XML", lambda tmp: _write(tmp / "notes.xml", "GTO to GEO, 1800 kg, 0.35 N\n"), 2, "error: "),
    ("no mass", lambda tmp: _gto_geo(tmp, ("<mass>1800.0</mass>", "")), 2, "error: "),
    ("negative thrust", lambda tmp: _gto_geo(tmp, ("<thrust>0.35</thrust>", "<thrust>-0.35</thrust>")), 2,
     "error: %s: thrust_N: -0.35 is not positive"),
    ("zero mass", lambda tmp: _gto_geo(tmp, ("<mass>1800.0</mass>", "<mass>0</mass>")), 2,
     "error: %s: mass_kg: 0.0 is not positive"),
    ("zero Isp", lambda tmp: _gto_geo(tmp, ("<Isp>1800.0</Isp>", "<Isp>0</Isp>")), 2,
     "error: %s: isp_s: 0.0 is not positive"),
    ("altitudes in km", lambda tmp: _gto_geo(tmp, ("<ha>35786000.0</ha>\n    <hp>250000.0</hp>",
                                                   "<ha>35786</ha>\n    <hp>250</hp>")), 2,
     "error: %s: initial: perigee altitude 0.25 km: are the altitudes in metres?"),
    ("target inside the body", lambda tmp: _gto_geo(tmp, ("<ha>35786000.0</ha>\n    <hp>35786000.0</hp>",
                                                          "<sma>6000000</sma>\n    <ecc>0</ecc>")), 2,
     "error: %s: target: perigee altitude -378.137 km is below the surface"),
    ("no solution", lambda tmp: _gto_geo(tmp, ("<max_iter>50</max_iter>", "<max_iter>1</max_iter>"),
                                         ('allow_multi_start="yes"', 'allow_multi_start="no"')), 1,
     "error: no solution found: "),
]


@pytest.mark.parametrize("name, make, code, message", BAD_RUNS, ids=[case[0] for case in BAD_RUNS])
def test_failures_exit_with_their_code_and_one_error_line(tmp_path, name, make, code, message):
    path = make(tmp_path)
    completed = _run(tmp_path, "solve", path)
    assert completed.returncode == code, completed.stderr
    errors = [line for line in completed.stderr.splitlines() if line.startswith("error:")]
    assert len(errors) == 1 and errors[0].startswith(message.replace("%s", path)), completed.stderr
    assert not glob.glob(str(tmp_path / "*.png"))


def test_no_solution_says_what_was_tried_and_what_to_change(tmp_path):
    path = _gto_geo(tmp_path, ("<max_iter>50</max_iter>", "<max_iter>1</max_iter>"),
                    ('allow_multi_start="yes"', 'allow_multi_start="no"'))
    completed = _run(tmp_path, "solve", path)
    assert completed.stdout == ""  # the Newton solver's own failure lines only with --verbose
    lines = completed.stderr.splitlines()
    assert lines[1:] == ["   tried: the file's guess, without restarts",
                         "   try:   the automatic guess (--auto)",
                         "          random restarts (<initguess allow_multi_start=\"yes\">)",
                         "          more iterations (<max_iter>, now 1)",
                         "          a looser tolerance (<rtol>, now 1e-08)",
                         "          --verbose to see the solver's progress"]


@pytest.mark.parametrize("arguments", [[], ["solve"], ["solve", GTO_GEO, "--unknown"]])
def test_bad_usage_exits_with_2(tmp_path, arguments):
    assert _run(tmp_path, *arguments).returncode == 2


def test_ctrl_c_stops_the_command_with_130(monkeypatch, capsys):
    import lowthrust as lt
    from lowthrust.cli import main

    def interrupted(problem, guess=None, verbose=False):
        raise KeyboardInterrupt

    monkeypatch.setattr(lt.Problem, "solve", interrupted)
    assert main(["solve", GTO_GEO]) == 130
    assert capsys.readouterr().err == "interrupted\n"


def test_state_builds_keplerian_elements_as_the_reader_does(tmp_path):
    """The command's default gravitational parameter is the one the reader builds Keplerian orbits with."""
    completed = _run(tmp_path, "state", "24000000", "0.5", "10", "30", "40", "50")
    assert completed.returncode == 0, completed.stderr
    line = next(line for line in completed.stdout.splitlines() if line.strip().startswith("v = "))
    velocity = [float(value) for value in line.split("[")[1].split("]")[0].split(",")]
    definition, _ = _main.readXml(_gto_geo(tmp_path, ("<ha>35786000.0</ha>\n    <hp>250000.0</hp>",
                                                      "<sma>24000000</sma>\n    <ecc>0.5</ecc>"),
                                           ("<inc>6.0</inc>", "<inc>10</inc>"), ("<aop>178.0</aop>", "<aop>30</aop>"),
                                           ("<raan>0.0</raan>\n    <L>0.0</L>", "<raan>40</raan>\n    <L>50</L>")))
    assert velocity == pytest.approx(definition.state0.cartesian[3:], abs=1e-6)


def test_the_lowthrust_command_runs_debians_python_whatever_python3_comes_first(tmp_path):
    impostor = tmp_path / "other-python"
    impostor.mkdir()
    (impostor / "python3").write_text("#!/bin/sh\necho 'not this python3' >&2\nexit 97\n")
    (impostor / "python3").chmod(stat.S_IRWXU)
    environment = dict(os.environ, PATH=str(impostor) + os.pathsep + os.environ["PATH"],
                       LT_BUILD_DIR=os.path.dirname(_main.__file__))
    environment.pop("PYTHONPATH", None)
    completed = subprocess.run([os.path.join(ROOT, "bin", "lowthrust"), "state", "7000000", "0", "0", "0", "0", "0"],
                               cwd=str(tmp_path), env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               universal_newlines=True, timeout=60)
    assert completed.returncode == 0, completed.stderr
    assert "a  = 7000000.000 m" in completed.stdout
