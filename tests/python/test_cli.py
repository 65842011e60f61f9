"""The command line: exit codes, one-line messages, quiet output, the figure and the lowthrust command."""
import glob
import math
import os
import re
import signal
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
           "report", "summary", "figure")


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


# Regression: the command pointed file descriptor 1 at /dev/null while it solved, hiding the program's own output too.
def test_the_command_touches_no_file_descriptor_and_verbose_logs_the_progress_in_order(tmp_path, monkeypatch, capsys):
    import logging

    from lowthrust import cli
    from lowthrust.problem import Problem

    standard_output = os.fstat(1)
    solve = Problem.solve
    seen = []

    def solve_watching_the_descriptor(problem, *arguments, **keywords):
        during = os.fstat(1)
        seen.append((during.st_dev, during.st_ino) == (standard_output.st_dev, standard_output.st_ino))
        return solve(problem, *arguments, **keywords)

    monkeypatch.setattr(Problem, "solve", solve_watching_the_descriptor)
    monkeypatch.chdir(tmp_path)
    logger = logging.getLogger("lowthrust")
    handlers, level = list(logger.handlers), logger.level
    for verbose in ([], ["--verbose"]):
        assert cli.main(["solve"] + verbose + ["--figure", str(tmp_path / "figure.png"), GTO_GEO]) == 0
        out = capsys.readouterr().out
        assert ("Solving..." in out) == bool(verbose)
        assert out.index("Transfer solved") > (out.index("   tof       =") if verbose else -1)
        assert logger.handlers == handlers and logger.level == level
    assert seen == [True, True]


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


# --- Honest answers at the edges ----------------------------------------------------------------------------------

@pytest.mark.parametrize("replacement, message", [
    # Regression: 350 mN typed as 350 N was "solved" in 0.2 revolutions.
    (("<thrust>0.35</thrust>", "<thrust>350</thrust>"),
     r"thrust 350 N gives 0\.2 revolutions: the averaged model needs many; is the thrust in mN\?"),
    # Regression: μ in km^3/s^2 gave 0.004 days.
    (("<mu>3.986004418e14</mu>", "<mu>398600.4418</mu>"),
     r"mu 398600 m\^3/s\^2 gives [0-9.e+-]+ revolutions: the averaged model needs many; is mu in km\^3/s\^2\?"),
    # Regression: 1e-6 N ran for minutes before "no solution"; refused at once with Edelbaum's estimate.
    (("<thrust>0.35</thrust>", "<thrust>1e-6</thrust>"),
     r"thrust 1e-06 N gives about 1\.[01][0-9]*e\+05 years of flight \(Edelbaum's estimate, [0-9]+ m/s\): no mission "
     r"lasts more than 100 years"),
    # Regression: an unknown objective was solved as minimum time, a duplicated element silently dropped; "(and 1
    # more)" hid what it counted.
    (('objective="MIN TIME"', 'objective="MIN FUEL"'),
     r'ocp: objective "MIN FUEL" is neither MIN TIME nor MIN PROPELLANT \(and 1 more: An error occured when reading '
     r'ocp\)'),
    (("<inc>6.0</inc>", "<inc>6.0</inc><inc>7.0</inc>"),
     r"orbit: <inc> given 2 times in <orbit>: give it once \(and 1 more: An error occured when reading orbit \(1\)\)"),
    # Regression: a no-break space made an error that showed the same text as the right one.
    (('objective="MIN TIME"', 'objective="MIN\u00a0PROPELLANT"'),
     r'ocp: objective "MIN\\u00a0PROPELLANT" is neither MIN TIME nor MIN PROPELLANT \(and 1 more: .*\)'),
    # Regression: an <objective> element was left unread and the transfer solved for the least time.
    (('<ocp objective="MIN TIME">', "<ocp><objective>MIN PROPELLANT</objective>"),
     r'ocp: the objective is an attribute of <ocp>, not an element: write <ocp objective="MIN PROPELLANT"> \(MIN TIME '
     r'or MIN PROPELLANT\) \(and 1 more: .*\)'),
    # Regression: a radius in km was taken in metres, and the 250 km perigee placed 256 km from the centre.
    (("<radius>6378137.0</radius>", "<radius>6378.137</radius>"),
     r"radius 6378\.14 m gives the central body a mean density of 5\.5e\+12 kg/m\^3 \(with mu 3\.986e\+14 m\^3/s\^2\): "
     r"no planet or moon is denser than 100000; is the radius in km\?"),
    # Regression: an epoch typed as an MJD was only "not a date".
    (("<L>0.0</L>", "<L>0.0</L><epoch>61119.6</epoch>"),
     r'orbit: epoch "61119\.6" is not a UTC date written YYYY-MM-DD or YYYY-MM-DDThh:mm:ss\[\.s\]\[Z\] \(as an MJD, '
     r"61119\.6 is 2026-03-20T14:24:00\.000Z\) \(and 1 more: .*\)"),
], ids=["thrust in mN", "mu in km^3/s^2", "a hopeless thrust", "unknown objective", "duplicated inclination",
        "no-break space", "objective element", "radius in km", "epoch as an MJD"])
def test_answers_the_model_cannot_support_are_refused_naming_the_cause(tmp_path, replacement, message):
    path = _gto_geo(tmp_path, replacement)
    completed = _run(tmp_path, "solve", path)
    assert completed.returncode == 2 and completed.stdout == ""
    assert re.fullmatch("error: %s: %s\n" % (re.escape(path), message), completed.stderr), completed.stderr


# Slips that passed: the names the report writes were refused, a missing <solver> was an error worded as a warning, an
# inclination typed in radians in a degree field solved another transfer. The names are taken, the others are warned
# of naming the field, and the transfer is solved.
@pytest.mark.parametrize("replacements, warning", [
    ([('objective="MIN TIME"', 'objective="MIN_TIME"')], None),
    ([('type="ORBIT"', 'type="C_ORBIT"')], None),
    ([("<solver>", "<!-- <solver>"), ("</solver>", "</solver> -->")],
     "warning: ocp: no solver element: rtol 1e-08 and max_iter 100 are used"),
    ([("<inc>6.0</inc>", "<inc>0.10472</inc>")], None),
], ids=["MIN_TIME", "C_ORBIT", "no solver", "a small inclination"])
def test_the_reports_names_are_taken_and_slips_are_warned_of(tmp_path, replacements, warning):
    completed = _run(tmp_path, "solve", _gto_geo(tmp_path, *replacements))
    assert completed.returncode == 0, completed.stderr
    assert completed.stderr == ("" if warning is None else warning + "\n")


def test_an_inclination_typed_in_radians_is_warned_of(tmp_path):
    path = _gto_geo(tmp_path, ("<inc>0.0</inc>", "<inc>0.10472</inc>"))
    completed = _run(tmp_path, "solve", "--auto", path)
    assert completed.returncode == 0, completed.stderr
    assert completed.stderr == ("warning: target: inc 0.10472 deg: 6 deg in radians, the initial orbit's "
                                "inclination: was it typed in radians?\n")


# Regression: "lowthrust state 24505.9 0.725 7 ..." (km typed as m) printed r = 6.7 km.
def test_the_state_of_an_orbit_inside_the_earth_names_the_likely_unit(tmp_path):
    completed = _run(tmp_path, "state", "24505.9", "0.725", "7", "178", "0", "0")
    assert completed.returncode == 2 and completed.stdout == ""
    assert completed.stderr == ("error: sma 24505.9 m puts the perigee 6.73912 km from the Earth's centre, inside the "
                                "Earth (radius 6378.14 km): is sma in km? (the state command takes metres)\n")
    assert _run(tmp_path, "state", "24505900", "0.725", "7", "178", "0", "0").returncode == 0


def test_a_transfer_the_model_describes_only_roughly_is_solved_with_a_warning(tmp_path):
    completed = _run(tmp_path, "solve", "--auto", _gto_geo(tmp_path, ("<thrust>0.35</thrust>", "<thrust>10</thrust>")))
    assert completed.returncode == 0, completed.stderr
    assert re.fullmatch(r"warning: thrust 10 N gives about [0-9.]+ revolutions: the averaged model is approximate "
                        r"below 10\n", completed.stderr)
    assert "   <warning>thrust 10 N gives about" in (tmp_path / "problem_report.txt").read_text()


# Regression: the generic "An error occured when reading spacecraft" came first, and the line that explains it was
# hidden behind "(and 1 more)" even with --verbose.
def test_the_most_specific_error_comes_first_and_verbose_shows_them_all(tmp_path):
    path = _gto_geo(tmp_path, ("<thrust>0.35</thrust>", "<thurst>0.35</thurst>"))
    quiet = _run(tmp_path, "solve", path)
    assert quiet.returncode == 2
    assert quiet.stderr == ("error: %s: spacecraft: no thrust element (is <thurst> a misspelling of <thrust>?) (and 1 "
                            "more: An error occured when reading spacecraft)\n" % path)
    verbose = _run(tmp_path, "solve", "--verbose", path).stderr.splitlines()
    assert verbose[:3] == ["error: spacecraft: no thrust element (is <thurst> a misspelling of <thrust>?)",
                           "warning: unknown element <thurst> in <spacecraft> ignored (did you mean <thrust>?)",
                           "error: An error occured when reading spacecraft"]


# Regression: a folder that refused the files discarded the converged transfer as "no solution found (code 92)" with
# advice to loosen the tolerances. A folder that cannot take the file is found before solving; a write that fails
# later (a file-size limit stands in for a full disk) keeps the summary and says what was not written.
def test_files_that_cannot_be_written_are_an_error_naming_them_and_the_solved_transfer_is_shown(tmp_path):
    missing = _gto_geo(tmp_path, ('filename="gto_geo_trajectory.txt"', 'filename="missing/trajectory.txt"'))
    early = _run(tmp_path, "solve", "--keep-file-paths", missing)
    assert early.returncode == 2 and early.stdout == ""
    assert early.stderr == "error: cannot write missing/trajectory.txt: No such file or directory\n"

    def full_disk():
        import resource

        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (100000, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))

    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    late = subprocess.run([sys.executable, "-m", "lowthrust", "solve", "--figure", "figure.png", GTO_GEO],
                          cwd=str(tmp_path), env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True, timeout=120, preexec_fn=full_disk)
    assert late.returncode == 2
    assert late.stdout.startswith("Transfer solved\n") and "   report          gto_geo_report.txt\n" in late.stdout
    assert "trajectory" not in late.stdout
    # The figure did not fit either: neither it nor a piece of it is left.
    assert late.stderr == ("error: cannot write gto_geo_trajectory.txt: File too large\n"
                           "error: cannot write figure.png: File too large\n")
    assert not [name for name in os.listdir(str(tmp_path)) if ".partial-" in name or name.endswith(".png")]


# Regression: copies of a problem file overwrote one another's outputs, and a problem file could name any file on the
# machine as its report. Outputs go into --out-dir, named after the problem file, and the summary says where; the
# names a problem file gives are used only with --keep-file-paths.
def test_outputs_go_into_the_output_folder_and_a_problem_file_cannot_send_them_elsewhere(tmp_path):
    completed = _run(tmp_path, "solve", "--out-dir", "run1", GTO_GEO)
    assert completed.returncode == 0, completed.stderr
    for label, name in (("trajectory", "gto_geo_trajectory.txt"), ("report", "gto_geo_report.txt"),
                        ("summary", "gto_geo_report.json"), ("figure", "gto_geo_transfer.png")):
        assert "   %-15s %s\n" % (label, os.path.join("run1", name)) in completed.stdout
        assert (tmp_path / "run1" / name).stat().st_size > 0
    victim = tmp_path / "victim.txt"
    victim.write_text("precious\n")
    for name in (str(victim), "../victim.txt"):
        hostile = _gto_geo(tmp_path, ('filename="gto_geo_report.txt"', 'filename="%s"' % name))
        written = _run(tmp_path / "run1", "solve", hostile)
        assert written.returncode == 0, written.stderr
        assert "   report          problem_report.txt\n" in written.stdout
        assert victim.read_text() == "precious\n"
    kept = _run(tmp_path / "run1", "solve", "--keep-file-paths", hostile)
    assert kept.returncode == 0, kept.stderr
    assert victim.read_text().startswith("<solution>")


# Regression: a problem file whose name is not UTF-8 was refused with a codec error.
def test_a_problem_file_whose_name_is_not_utf8_is_solved(tmp_path):
    name = os.fsdecode(b"prob\xff.xml")
    with open(GTO_GEO, "rb") as source, open(os.path.join(str(tmp_path), name), "wb") as copy:
        copy.write(source.read())
    completed = _run(tmp_path, "solve", name)
    assert completed.returncode == 0, completed.stderr
    assert "   figure          prob\ufffd_transfer.png\n" in completed.stdout
    assert os.path.exists(os.path.join(str(tmp_path), os.fsdecode(b"prob\xff_transfer.png")))


@pytest.mark.parametrize("out", ["problem.xml", "table.png"])
def test_a_sweep_table_that_would_be_overwritten_is_refused(tmp_path, out):
    """--out naming the problem file would destroy it; a .png table would be overwritten by the figure."""
    path = _gto_geo(tmp_path)
    completed = _run(tmp_path, "sweep", path, "--vary", "thrust=0.3,0.4", "--out", out)
    assert completed.returncode == 2 and completed.stdout == ""
    assert completed.stderr.startswith("error: the ") and "choose another name" in completed.stderr
    assert open(path).read() == open(GTO_GEO).read()
