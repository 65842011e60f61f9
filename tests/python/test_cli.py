"""The command line: exit codes, one-line messages, quiet output, the figure and the lowthrust command."""
import glob
import math
import os
import re
import stat
import subprocess
import sys

import pytest

import _main

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = sorted(glob.glob(os.path.join(ROOT, "examples", "*.xml")))
GTO_GEO = os.path.join(ROOT, "examples", "gto_geo.xml")
# Lines of the summary of a solved transfer, after "Transfer solved".
SUMMARY = ("objective", "guess", "time of flight", "propellant", "delta-V", "revolutions", "final orbit", "trajectory",
           "report", "figure")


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
    assert lines[1].split() == ["objective", "least", "time"]
    assert lines[2].split() == ["guess", "from", "the", "problem", "file"]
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
    assert automatic.stdout.splitlines()[2].split() == ["guess", "automatic"]


def test_warnings_are_shown_without_verbose(tmp_path):
    completed = _run(tmp_path, "solve", _gto_geo(tmp_path, ("<rtol>1e-8</rtol>", "<rtoll>1e-8</rtoll>")))
    assert completed.returncode == 0, completed.stderr
    warnings = completed.stderr.splitlines()
    assert len(warnings) == 1 and warnings[0].startswith("warning: ") and "rtoll" in warnings[0]


def _write(path, text):
    path.write_text(text)
    return str(path)


# A raise between circular equatorial orbits, low enough to meet the Earth's shadow on every revolution whatever the
# season.
ECLIPSE_RAISE = """<problem name="raise">
  <spacecraft name="probe"><mass>1000.0</mass><thrust>0.5</thrust><Isp>3000.0</Isp></spacecraft>
  <dynamics><mu>3.986004418e14</mu><radius>6378137.0</radius><eclipses>yes</eclipses></dynamics>
  <orbit type="KEPLERIAN"><epoch>2026-03-20T14:38:17.85</epoch><sma>7000000.0</sma><ecc>0.0</ecc><inc>0.0</inc>
    <aop>0.0</aop><raan>0.0</raan><L>0.0</L></orbit>
  <target type="KEPLERIAN"><sma>9000000.0</sma><ecc>0.0</ecc><inc>0.0</inc><aop>0.0</aop><raan>0.0</raan></target>
  <ocp objective="MIN TIME"><terminal_constraint type="ORBIT"/><solver><rtol>1e-8</rtol></solver></ocp>
</problem>
"""


def test_with_eclipses_the_summary_gives_the_shadow_time_and_the_revolutions_with_a_shadow_arc(tmp_path):
    completed = _run(tmp_path, "solve", _write(tmp_path / "raise.xml", ECLIPSE_RAISE))
    assert completed.returncode == 0, completed.stderr
    lines = completed.stdout.splitlines()
    assert [line.strip().split("  ")[0] for line in lines[1:]] == [
        "objective", "guess", "time of flight", "shadow", "propellant", "delta-V", "revolutions", "eclipse revolutions",
        "final orbit", "figure"]
    value = dict((name, float(number)) for name, number in (re.match(r" +(\S.*?)  +(\S+)", line).groups()
                                                             for line in lines[3:9]))
    # The engine burns out of the shadow only: the time of flight is the burn time of the propellant plus the shadow
    # time (both printed to the thousandth).
    burn_days = value["propellant"] * 3000.0 * 9.80665 / 0.5 / 86400.0
    assert value["time of flight"] == pytest.approx(burn_days + value["shadow"], abs=2e-3)
    # Every revolution of an equatorial orbit this low meets the shadow cylinder whatever the Sun's declination δ
    # (r sin 23.44° < R), for the fraction acos(sqrt(1 - (R/r)²) / cos δ) / π of its period: between that of the final
    # orbit at the largest declination and that of the initial orbit at the equinox.
    def fraction(r, declination_deg):
        return math.acos(math.sqrt(1.0 - (6378137.0 / r) ** 2) / math.cos(math.radians(declination_deg))) / math.pi

    assert value["eclipse revolutions"] == pytest.approx(value["revolutions"], abs=0.11)
    assert fraction(9000e3, 23.44) < value["shadow"] / value["time of flight"] < fraction(7000e3, 0.0)


def test_an_attempt_that_raises_says_why_in_the_error_and_under_verbose(tmp_path):
    # A raise guessed with a final longitude far too long, without restarts: the propagation of the guess fails.
    guess = ("<costate_sma>1</costate_sma><costate_ex>0</costate_ex><costate_ey>0</costate_ey><costate_hx>0"
             "</costate_hx><costate_hy>0</costate_hy><costate_mass>0</costate_mass><nrev>1000</nrev>")
    problem = _write(tmp_path / "raise.xml", ECLIPSE_RAISE.replace("<eclipses>yes</eclipses>", "").replace(
        "<terminal_constraint", "<initguess>%s</initguess><terminal_constraint" % guess))
    quiet = _run(tmp_path, "solve", problem)
    assert quiet.returncode == 1 and quiet.stdout == ""
    assert quiet.stderr.startswith("error: no solution found: the shooting residuals could not be evaluated (a "
                                   "propagation failed): *** Integration error")
    assert "(code 82)" in quiet.stderr.splitlines()[0]
    verbose = _run(tmp_path, "solve", "--verbose", problem)
    assert verbose.returncode == 1 and "the attempt failed: *** Integration error" in verbose.stdout
