"""readXml: problem files written into temporary folders, the records they give and the messages they print."""

import math
import os
import pathlib
import json
import random
import re
import shutil
import subprocess
import sys
import tempfile

import pytest

import _main

DEG = math.pi / 180.0
G0 = 9.80665
EARTH_RADIUS = 6378137.0
MU = 3.986004418e14
EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"

# The three parts of the ocp section.
OCP_PARTS = {
    "initguess": (
        '<initguess allow_multi_start="yes"><max_attempts>3</max_attempts>'
        "<costate_sma>0.1</costate_sma><costate_ex>0.2</costate_ex><costate_ey>0.3</costate_ey>"
        "<costate_hx>0.4</costate_hx><costate_hy>0.5</costate_hy><costate_mass>0.6</costate_mass>"
        "<nrev>0.7</nrev></initguess>"
    ),
    "terminal_constraint": '<terminal_constraint type="SMA_ECC_INC"/>',
    "solver": "<solver><rtol>1e-10</rtol><max_iter>20</max_iter><verbose>2</verbose></solver>",
}

# A complete problem, one entry per section; a case replaces or removes entries (None removes).
SECTIONS = {
    "mode": '<mode value="Simulation"/>',
    "spacecraft": (
        '<spacecraft name="probe"><mass>1500</mass><thrust>0.25</thrust><Isp>2000</Isp></spacecraft>'
    ),
    "dynamics": "<dynamics><mu>3.986004418e14</mu><j2>1.08263e-3</j2><radius>6378000</radius></dynamics>",
    "ocp": '<ocp objective="MIN TIME">%s</ocp>' % "".join(OCP_PARTS.values()),
    "orbit": (
        '<orbit type="KEPLERIAN"><sma>24000000</sma><ecc>0.5</ecc><inc>10</inc><aop>30</aop>'
        "<raan>40</raan><L>50</L></orbit>"
    ),
    "target": (
        '<target type="KEPLERIAN"><sma>42164000</sma><ecc>0.001</ecc><inc>1</inc><aop>2</aop>'
        "<raan>3</raan></target>"
    ),
    "output": (
        '<output><ephemerides filename="traj.txt"><format>KEPLERIAN</format><density>12</density>'
        '<print_costate>No</print_costate></ephemerides><report filename="report.txt"/></output>'
    ),
}

COMPLETE_OUTPUT_LINES = "   filename: traj.txt\n   print_costate: No\n   report  : report.txt\n"


def document(root="problem", **changes):
    parts = [changes.get(name, text) for name, text in SECTIONS.items()]
    return '<?xml version="1.0"?>\n<%s>\n%s\n</%s>\n' % (root, "\n".join(p for p in parts if p), root)


def section(name, old, new):
    """The section's text with one piece replaced."""
    assert old in SECTIONS[name]
    return SECTIONS[name].replace(old, new)


def _write(path, content):
    if isinstance(content, bytes):
        path.write_bytes(content)
    else:
        path.write_text(content, encoding="utf-8")
    return path


@pytest.fixture
def read(tmp_path, core_log):
    """Writes a problem file, reads it and returns (definition, context, logged lines, CRITICAL ones)."""

    def run(content, name="problem.xml"):
        path = _write(tmp_path / name, content)
        core_log.streams()
        definition, context = _main.readXml(str(path))
        out, err = core_log.streams()
        return definition, context, out, err

    return run


@pytest.fixture
def read_problem(tmp_path, capfd):
    """Writes a problem file and reads it with readProblem, which prints nothing; returns its three values."""

    def run(content, name="problem.xml"):
        path = _write(tmp_path / name, content)
        capfd.readouterr()
        definition, context, messages = _main.readProblem(str(path))
        assert capfd.readouterr() == ("", "")
        return definition, context, messages

    return run


def errors(messages):
    return [text for severity, text in messages if severity == "error"]


def state_values(state):
    return (
        int(state.type),
        state.mass,
        state.sma,
        state.eccentricity,
        state.inclination,
        state.argumentOfPericenter,
        state.rightAscensionOfAscendingNode,
    )


def definition_values(definition):
    craft = definition.spacecraft
    thruster = craft.propulsion
    return (
        int(definition.constraintType),
        int(definition.dynamicalFormulation),
        craft.name,
        craft.mass,
        (thruster.Fth, thruster.g0Isp, thruster.eff, thruster.maxSEPFth, thruster.rscale),
        definition.mu,
        definition.cj2,
        definition.radius,
        state_values(definition.state0),
        state_values(definition.statef),
        definition.epoch,
        definition.eclipses,
    )


def context_values(context):
    return (
        context.sProblemName,
        context.initGuessMultiStart,
        context.initGuessMultiStartMaxAttempts,
        context.initguess,
        context.initguess_duration,
        context.rTol,
        context.maxIter,
        context.verbose,
        context.outputFilename,
        int(context.outputFormat),
        context.outputCostates,
        context.outputNbOfPoints,
        context.reportFilename,
    )


def context_after_failed_parse():
    """What the reader sets before it parses: no output files, equinoctial format, no density."""
    context = _main.LtProblemContext()
    context.outputFormat = _main.D_EQUINOCTIAL
    context.outputNbOfPoints = -1
    return context_values(context)


def default_values():
    return definition_values(_main.LtProblemDefinition()), context_values(_main.LtProblemContext())


def same_angle(a, b, tolerance=1e-9):
    return abs(math.remainder(a - b, 2.0 * math.pi)) < tolerance


# --- Whole files ---------------------------------------------------------------------------------------------------


def test_empty_filename_returns_the_defaults(core_log):
    definition, context = _main.readXml("")
    assert isinstance(context, _main.LtProblemContext)
    assert (definition_values(definition), context_values(context)) == default_values()
    assert core_log.streams() == ("", "")


def test_complete_file_fills_every_field_with_its_conversion(read):
    definition, context, out, err = read(document())
    assert (out, err) == (COMPLETE_OUTPUT_LINES, "")

    craft = definition.spacecraft
    assert craft.name == "probe"
    assert craft.mass == 1500.0
    assert craft.propulsion.Fth == 0.25
    assert craft.propulsion.g0Isp == pytest.approx(2000.0 * G0, rel=1e-15)
    assert (definition.mu, definition.cj2, definition.radius) == (3.986004418e14, 1.08263e-3, 6378000.0)
    assert definition.constraintType == _main.C_SMA_ECC_INC
    # Without <epoch> and <eclipses>: no start date, no eclipses.
    assert (definition.epoch, definition.eclipses) == (0.0, False)

    start = definition.state0
    assert start.type == 63 and start.mass == 1500.0
    assert (start.sma, start.eccentricity) == (24000000.0, 0.5)
    for value, degrees in [(start.inclination, 10), (start.argumentOfPericenter, 30),
                           (start.rightAscensionOfAscendingNode, 40)]:
        assert value == pytest.approx(degrees * DEG, rel=1e-15)
    target = definition.statef
    assert target.type == 63 and target.mass == 0.0
    assert (target.sma, target.eccentricity) == (42164000.0, 0.001)
    assert target.inclination == pytest.approx(1 * DEG, rel=1e-15)

    assert context.initGuessMultiStart is True
    assert context.initGuessMultiStartMaxAttempts == 3
    assert context.initguess == pytest.approx([0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7], rel=1e-15)
    assert context.initguess_duration == 0.7
    assert (context.rTol, context.maxIter, context.verbose) == (1e-10, 20, 2)
    assert (context.outputFilename, context.outputNbOfPoints) == ("traj.txt", 12)
    assert context.outputFormat == _main.D_KEPLERIAN
    assert context.outputCostates is False
    assert context.reportFilename == "report.txt"


def test_order_of_sections_in_the_file_does_not_matter(read):
    forward = read(document())
    backward = read('<r>%s</r>' % "".join(reversed([text for text in SECTIONS.values()])))
    assert (definition_values(forward[0]), context_values(forward[1])) == (
        definition_values(backward[0]),
        context_values(backward[1]),
    )
    assert backward[2:] == (COMPLETE_OUTPUT_LINES, "")


def test_root_of_any_name_and_any_nesting_depth(read):
    flat = read(document())
    nested = "".join("<level%d>" % k for k in range(40)) + "\n".join(SECTIONS.values())
    nested += "".join("</level%d>" % k for k in reversed(range(40)))
    # The spacecraft's values sit deeper still, inside groups of their own.
    nested = nested.replace("<mass>1500</mass>", "<body><dry><wet><mass>1500</mass></wet></dry></body>")
    deep = read('<?xml version="1.0"?><mission-file>%s</mission-file>' % nested)
    assert (definition_values(deep[0]), context_values(deep[1])) == (
        definition_values(flat[0]),
        context_values(flat[1]),
    )
    # The wrappers are elements the reader does not know: one warning each, before the lines of the sections.
    wrappers = ["level%d" % k for k in range(40)] + ["body", "dry", "wet"]
    lines = deep[2].splitlines(True)
    assert [line.split()[3] for line in lines[:len(wrappers)]] == ["<%s>" % name for name in wrappers]
    assert all(line.startswith("warning: unknown element <") for line in lines[:len(wrappers)])
    assert ("".join(lines[len(wrappers):]), deep[3]) == flat[2:]


# Regression: a duplicated element was silently dropped. The first is still the one read, and each duplicate is an
# error that names the element.
def test_duplicated_elements_are_errors_naming_them(read_problem):
    craft = '<spacecraft name="a"><mass>10</mass><thrust>1</thrust><Isp>1</Isp><mass>20</mass></spacecraft>'
    later = '<spacecraft name="b"><mass>30</mass><thrust>2</thrust><Isp>2</Isp></spacecraft>'
    definition, _, messages = read_problem(document(spacecraft=craft + later))
    assert (definition.spacecraft.name, definition.spacecraft.mass, definition.spacecraft.propulsion.Fth) == (
        "a",
        10.0,
        1.0,
    )
    assert "<spacecraft> given 2 times in <problem>: give it once" in errors(messages)
    assert "spacecraft: <mass> given 2 times in <spacecraft>: give it once" in errors(messages)


def craft_with_mass(text):
    return '<spacecraft name="x"><mass>%s</mass><thrust>1</thrust><Isp>1</Isp></spacecraft>' % text


@pytest.mark.parametrize(
    "text, value",
    [
        ("1500", 1500.0),
        ("  \n\t 1.5e3 \r\n", 1500.0),
        ("-2.5", -2.5),
        ("+2.5", 2.5),
        (".5", 0.5),
        ("7.", 7.0),
        ("1E-3", 1e-3),
        ("15<!-- comment -->00", 1500.0),
        ("<![CDATA[7.25]]>", 7.25),
        ("1&#x30;0", 100.0),
        # The text of an element is all the text inside it; the unknown element itself gets a warning.
        ("1<unit>2</unit>3", 123.0),
    ],
)
def test_a_number_is_the_whole_text_of_its_element(read_problem, text, value):
    definition, _, messages = read_problem(document(spacecraft=craft_with_mass(text)))
    assert definition.spacecraft.mass == value
    assert definition.state0.mass == value
    assert errors(messages) == []


@pytest.mark.parametrize(
    "text, shown, fault",
    [
        ("  \n\t 1.5e3 kg", "1.5e3 kg", "is not a number"),
        ("500 mN", "500 mN", "is not a number"),
        ("7,5", "7,5", "is not a number"),
        ("1 500", "1 500", "is not a number"),
        ("abc", "abc", "is not a number"),
        ("", "", "is not a number"),
        ("0x10", "0x10", "is not a number"),
        ("1e", "1e", "is not a number"),
        ("--1", "--1", "is not a number"),
        ("+-1", "+-1", "is not a number"),
        ("1\n2", "1\\x0a2", "is not a number"),
        ("nan", "nan", "is not a finite number"),
        ("-inf", "-inf", "is not a finite number"),
        ("1e999", "1e999", "is out of range"),
        # A long text is cut in the message.
        ("9" * 50 + "x", "9" * 40 + "...", "is not a number"),
    ],
)
def test_text_that_is_not_a_whole_finite_number_is_an_error_naming_element_and_text(read_problem, text, shown,
                                                                                      fault):
    definition, _, messages = read_problem(document(spacecraft=craft_with_mass(text)))
    # The mass keeps the record's value, as a missing one does.
    assert definition.spacecraft.mass == _main.LtProblemDefinition().spacecraft.mass
    assert errors(messages) == ['spacecraft: mass "%s" %s' % (shown, fault), "An error occured when reading spacecraft"]


@pytest.mark.parametrize(
    "encoding, name",
    [
        ("UTF-8", "Sat \U0001f6f0 \u2014 \u03bc"),
        ("ISO-8859-1", "Sonde \xe9l\xe9ctrique"),
        ("UTF-16", "\u885b\u661f \U0001f6f0"),
    ],
)
def test_names_outside_ascii_arrive_as_text_whatever_the_file_encoding(read, encoding, name):
    content = document(spacecraft=section("spacecraft", 'name="probe"', 'name="%s"' % name))
    content = content.replace('version="1.0"?>', 'version="1.0" encoding="%s"?>' % encoding)
    definition, _, _, err = read(content.encode(encoding))
    assert definition.spacecraft.name == name
    assert err == ""


# --- Sections, one table per section -------------------------------------------------------------------------------

MODE_MESSAGE = "Mode/value type is not defined {Simulation, Optimisation}\n"


@pytest.mark.parametrize(
    "mode, message",
    [
        (None, ""),
        ('<mode value="Simulation"/>', ""),
        ('<mode value="OPTIMISATION"/>', ""),
        ('<mode value="simulation"/>', ""),
        ('<mode value="Optimization"/>', MODE_MESSAGE),
        ("<mode/>", MODE_MESSAGE),
    ],
)
def test_mode(read, mode, message):
    _, _, out, _ = read(document(mode=mode))
    assert out == message + COMPLETE_OUTPUT_LINES


SPACECRAFT_MESSAGE = "An error occured when reading spacecraft\n"
NO_ORBIT_MESSAGE = "No orbit element: the problem has no initial orbit\n"


@pytest.mark.parametrize(
    "craft, expected, missing",
    [
        ('<spacecraft><mass>900</mass><thrust>0.1</thrust><Isp>1000</Isp></spacecraft>',
         ("", 900.0, 0.1, 1000 * G0, 900.0), []),
        ('<spacecraft name="n"><mass>900</mass><Isp>1000</Isp></spacecraft>', ("n", 900.0, 0.0, 1000 * G0, 900.0),
         ["thrust"]),
        ('<spacecraft name="n"><thrust>0.1</thrust></spacecraft>', ("n", 1.0, 0.1, 0.0, 0.0), ["Isp", "mass"]),
        ('<spacecraft name="n"/>', ("n", 1.0, 0.0, 0.0, 0.0), ["thrust", "Isp", "mass"]),
        # No spacecraft at all: its three values are missing, and reported so.
        (None, ("", 1.0, 0.0, 0.0, 0.0), ["thrust", "Isp", "mass"]),
    ],
)
def test_spacecraft(read, craft, expected, missing):
    # Without an orbit, the initial state's mass is the one the spacecraft section sets.
    definition, _, out, _ = read(document(spacecraft=craft, orbit=None))
    vehicle = definition.spacecraft
    assert vehicle.name == expected[0]
    got = (vehicle.mass, vehicle.propulsion.Fth, vehicle.propulsion.g0Isp, definition.state0.mass)
    assert got == pytest.approx(expected[1:], rel=1e-15)
    lines = "".join("   spacecraft: no %s element\n" % tag for tag in missing)
    lines += SPACECRAFT_MESSAGE if missing else ""
    # Messages about sections the file lacks come first, in the order the sections are read.
    lines = NO_ORBIT_MESSAGE + lines if craft else lines + NO_ORBIT_MESSAGE
    assert out == lines + COMPLETE_OUTPUT_LINES


DYNAMICS_MESSAGE = "   dynamics: no mu element\nAn error occured when reading dynamics\n"


@pytest.mark.parametrize(
    "dynamics, expected, message",
    [
        ("<dynamics><mu>1e14</mu></dynamics>", (1e14, 0.0, EARTH_RADIUS), ""),
        ("<dynamics><mu>1e14</mu><radius>7e6</radius></dynamics>", (1e14, 0.0, 7e6), ""),
        # A value that is no number is an error; J2 and the radius then take their defaults.
        ("<dynamics><mu>1e14</mu><j2>1,08e-3</j2><radius>7e6 m</radius></dynamics>", (1e14, 0.0, EARTH_RADIUS),
         '   dynamics: j2 "1,08e-3" is not a number\n   dynamics: radius "7e6 m" is not a number\n'
         "An error occured when reading dynamics\n"),
        ("<dynamics><j2>0.001</j2></dynamics>", (0.0, 0.001, EARTH_RADIUS), DYNAMICS_MESSAGE),
        # No dynamics at all: μ is missing and reported, J2 and the radius keep the definition's values.
        (None, (0.0, 0.0, 0.0), DYNAMICS_MESSAGE),
    ],
)
def test_dynamics(read, dynamics, expected, message):
    definition, _, out, _ = read(document(dynamics=dynamics))
    assert (definition.mu, definition.cj2, definition.radius) == expected
    assert out == message + COMPLETE_OUTPUT_LINES


OCP_MESSAGE = "An error occured when reading ocp\n"
GUESS = [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7]


@pytest.mark.parametrize(
    "old, new, field, value, message",
    [
        ('allow_multi_start="yes"', 'allow_multi_start="YES"', "initGuessMultiStart", True, ""),
        ('allow_multi_start="yes"', 'allow_multi_start="True"', "initGuessMultiStart", True, ""),
        ('allow_multi_start="yes"', 'allow_multi_start="1"', "initGuessMultiStart", False, ""),
        ('allow_multi_start="yes"', "", "initGuessMultiStart", False, ""),
        ("<max_attempts>3</max_attempts>", "<max_attempts>0</max_attempts>", "initGuessMultiStartMaxAttempts", 1, ""),
        ("<max_attempts>3</max_attempts>", "<max_attempts>-4</max_attempts>", "initGuessMultiStartMaxAttempts", 1, ""),
        ("<max_attempts>3</max_attempts>", "<max_attempts>7.9</max_attempts>", "initGuessMultiStartMaxAttempts", 7,
         ""),
        ("<max_attempts>3</max_attempts>", "<max_attempts>1e30</max_attempts>", "initGuessMultiStartMaxAttempts",
         2 ** 31 - 1, ""),
        ("<max_attempts>3</max_attempts>", "", "initGuessMultiStartMaxAttempts", 5, ""),
        ("<max_attempts>3</max_attempts>", "<max_attempts>3 tries</max_attempts>", "initGuessMultiStartMaxAttempts",
         5, '   initguess: max_attempts "3 tries" is not a number\n' + OCP_MESSAGE),
        ("<costate_ex>0.2</costate_ex>", "", "initguess", [0.1, 0.0, 0.3, 0.4, 0.5, 0.6, 0.7],
         "   initguess: no costate_ex element\n" + OCP_MESSAGE),
        ("<costate_ex>0.2</costate_ex>", "<costate_ex>0,2</costate_ex>", "initguess",
         [0.1, 0.0, 0.3, 0.4, 0.5, 0.6, 0.7], '   initguess: costate_ex "0,2" is not a number\n' + OCP_MESSAGE),
        ("<nrev>0.7</nrev>", "", "initguess_duration", 0.0, "   initguess: no nrev element\n" + OCP_MESSAGE),
        ("<nrev>0.7</nrev>", "<nrev>12.5</nrev>", "initguess", GUESS[:6] + [12.5], ""),
        ("<rtol>1e-10</rtol>", "", "rTol", 1e-9, ""),
        ("<rtol>1e-10</rtol>", "<rtol>1e-10.</rtol>", "rTol", 1e-9,
         '   solver: rtol "1e-10." is not a number\n' + OCP_MESSAGE),
        ("<max_iter>20</max_iter>", "", "maxIter", 50, ""),
        ("<max_iter>20</max_iter>", "<max_iter>nan</max_iter>", "maxIter", 50,
         '   solver: max_iter "nan" is not a finite number\n' + OCP_MESSAGE),
        ("<verbose>2</verbose>", "", "verbose", 0, ""),
    ],
)
def test_ocp_settings(read, old, new, field, value, message):
    _, context, out, _ = read(document(ocp=section("ocp", old, new)))
    expected = pytest.approx(value, rel=1e-15) if isinstance(value, (float, list)) else value
    assert getattr(context, field) == expected
    assert out == message + COMPLETE_OUTPUT_LINES


@pytest.mark.parametrize(
    "objective, duration, objtype, days, message",
    [
        ('objective="MIN TIME"', "", 0, 0.0, None),
        ("", "", 0, 0.0, None),
        ('objective="min propellant"', "<duration>90.5</duration>", 1, 90.5, None),
        ('objective="MIN PROPELLANT"', '<duration unit="day">120</duration>', 1, 120.0, None),
        ('objective="MIN PROPELLANT"', "", 1, 0.0, "ocp: no duration element"),
        ('objective="MIN PROPELLANT"', '<duration unit="hour">120</duration>', 1, 0.0,
         'ocp: duration unit "hour" is not day'),
        ('objective="MIN PROPELLANT"', "<duration>-3</duration>", 1, 0.0, "ocp: duration -3 days is not positive"),
        ('objective="MIN FUEL"', "<duration>90</duration>", 0, 0.0,
         'ocp: objective "MIN FUEL" is neither MIN TIME nor MIN PROPELLANT'),
        ('objective="MIN TIME"', "<duration>90</duration>", 0, 0.0, "ignored by a MIN TIME objective"),
    ],
)
def test_objective_and_the_duration_of_a_minimum_propellant_transfer(read_problem, objective, duration, objtype, days,
                                                                     message):
    ocp = section("ocp", 'objective="MIN TIME">', "%s>%s" % (objective, duration))
    definition, _, messages = read_problem(document(ocp=ocp))
    assert definition.objtype == objtype
    assert definition.transferDuration == days
    texts = [text for _, text in messages]
    if message is None:
        assert texts == []
    else:
        assert any(message in text for text in texts), texts


# Regression: a missing solver was an error worded as a warning ("its settings keep their defaults"); the defaults
# solve, so it is a warning that says them. A missing terminal constraint stays an error.
@pytest.mark.parametrize("part, notice", [
    ("terminal_constraint", "   ocp: no terminal_constraint element, its settings keep their defaults\n" + OCP_MESSAGE),
    ("solver", "warning: ocp: no solver element: rtol 1e-08 and max_iter 100 are used\n"),
])
def test_ocp_without_a_required_part_reports_it_and_keeps_the_defaults(read, part, notice):
    ocp = section("ocp", OCP_PARTS[part], "")
    definition, context, out, _ = read(document(ocp=ocp))
    assert out == notice + COMPLETE_OUTPUT_LINES
    if part == "terminal_constraint":
        assert definition.constraintType == _main.C_ENERGY
    else:
        assert (context.rTol, context.maxIter, context.verbose) == (1e-8, 100, 0)


def test_without_ocp_the_context_keeps_its_defaults_and_the_required_parts_are_missing(read):
    definition, context, out, _ = read(document(ocp=None, output=None))
    assert definition.constraintType == _main.C_ENERGY
    assert context_values(context) == context_after_failed_parse()
    assert context.rTol == 1e-8
    assert context.automaticGuess is True
    assert out == (
        "   ocp: no terminal_constraint element, its settings keep their defaults\n"
        "warning: ocp: no solver element: rtol 1e-08 and max_iter 100 are used\n" + OCP_MESSAGE
    )


COSTATES = "".join(
    "<%s>%s</%s>" % (tag, value, tag)
    for tag, value in zip(["costate_sma", "costate_ex", "costate_ey", "costate_hx", "costate_hy", "costate_mass",
                           "nrev"], GUESS)
)


@pytest.mark.parametrize(
    "guess, automatic, guess_errors",
    [
        # No initguess at all: the solver builds its own guess, and nothing is said about it.
        (None, True, []),
        ('<initguess automatic="yes"/>', True, []),
        ('<initguess automatic="True"/>', True, []),
        # An automatic guess needs no costates; the ones given are not read.
        ('<initguess automatic="yes"><costate_sma>0,5</costate_sma></initguess>', True, []),
        (OCP_PARTS["initguess"], False, []),
        ('<initguess automatic="no">%s</initguess>' % COSTATES, False, []),
        ('<initguess automatic="no"/>', False,
         ["initguess: no %s element" % tag for tag in ["costate_sma", "costate_ex", "costate_ey", "costate_hx",
                                                       "costate_hy", "costate_mass", "nrev"]]
         + ["An error occured when reading ocp"]),
    ],
)
def test_automatic_guess_without_an_initguess_or_when_asked_for(read_problem, guess, automatic, guess_errors):
    ocp = section("ocp", OCP_PARTS["initguess"], guess or "")
    _, context, messages = read_problem(document(ocp=ocp))
    assert context.automaticGuess is automatic
    assert messages == [("error", text) for text in guess_errors]
    if automatic:
        assert context.initguess == _main.LtProblemContext().initguess
        assert context.initguess_duration == 0.0
    elif not guess_errors:
        assert context.initguess == pytest.approx(GUESS, rel=1e-15)


@pytest.mark.parametrize(
    "name, constraint",
    [
        ("ORBIT", _main.C_ORBIT),
        ("energy", _main.C_ENERGY),
        ("Sma_Ecc_Inc", _main.C_SMA_ECC_INC),
        ("SMA_ECC_INC_AOP", _main.C_SMA_ECC_INC_AOP),
        ("sma_ecc_inc_raan", _main.C_SMA_ECC_INC_RAAN),
    ],
)
def test_terminal_constraint_names_ignore_case(read, name, constraint):
    definition, _, _, _ = read(document(ocp=section("ocp", 'type="SMA_ECC_INC"', 'type="%s"' % name)))
    assert definition.constraintType == constraint


@pytest.mark.parametrize(
    "sections, text",
    [
        ({"ocp": section("ocp", 'type="SMA_ECC_INC"', 'type="ORBITAL"')},
         "Target/type type is not properly defined: ORBITAL {ORBIT, ENERGY, SMA_ECC_INC, C_SMA_ECC_INC_AOP, "
         "SMA_ECC_INC_RAAN}\n"),
        ({"ocp": section("ocp", ' type="SMA_ECC_INC"', "")},
         "Target/type type is not properly defined:  {ORBIT, ENERGY, SMA_ECC_INC, C_SMA_ECC_INC_AOP, "
         "SMA_ECC_INC_RAAN}\n"),
        ({"orbit": section("orbit", "KEPLERIAN", "POLAR")},
         "Orbit type is not properly defined: POLAR {CARTESIAN, EQUINOCTIAL, KEPLERIAN}\n"),
        ({"target": section("target", ' type="KEPLERIAN"', "")},
         "Orbit type is not properly defined:  {CARTESIAN, EQUINOCTIAL, KEPLERIAN}\n"),
        ({"output": section("output", "KEPLERIAN", "SPHERICAL")},
         "Orbit type is not properly defined: SPHERICAL {CARTESIAN, EQUINOCTIAL, KEPLERIAN}\n"),
    ],
)
def test_unknown_names_raise_with_their_message(tmp_path, core_log, sections, text):
    path = tmp_path / "problem.xml"
    path.write_text(document(**sections))
    with pytest.raises(RuntimeError) as raised:
        _main.readXml(str(path))
    assert str(raised.value) == text
    out, err = core_log.streams()
    # The error's text is printed after the messages of the sections read before it.
    assert out.endswith(text)
    assert err == ""
    # readProblem does not raise: the error is the last of its messages.
    _, _, messages = _main.readProblem(str(path))
    assert messages[-1] == ("error", text.rstrip("\n"))
    assert core_log.streams() == ("", "")


# --- Orbits --------------------------------------------------------------------------------------------------------


def orbit(kind, root="orbit", **values):
    return '<%s type="%s">%s</%s>' % (root, kind, "".join("<%s>%s</%s>" % (k, v, k) for k, v in values.items()), root)


KEPLERIAN = dict(sma=24000000, ecc=0.5, inc=10, aop=30, raan=40, L=50)


def assert_counted_problems(out, name, count, lines=None):
    """Each problem of the section is one line under it, then the section's line with the count."""
    summary = "An error occured when reading %s (%d)\n" % (name, count)
    assert out.endswith(summary + COMPLETE_OUTPUT_LINES), out
    details = out[: -len(summary + COMPLETE_OUTPUT_LINES)].splitlines()
    assert len(details) == (count if lines is None else lines), out
    assert all(line.startswith("   %s: " % name) for line in details), out


def without(values, *names):
    return {k: v for k, v in values.items() if k not in names}


def test_keplerian_orbit_in_lower_case_is_accepted(read):
    definition, _, out, _ = read(document(orbit=orbit("keplerian", **KEPLERIAN)))
    assert (definition.state0.type, definition.state0.sma) == (63, 24000000.0)
    assert out == COMPLETE_OUTPUT_LINES


@pytest.mark.parametrize(
    "dynamics, radius",
    [
        (SECTIONS["dynamics"], 6378000.0),
        ("<dynamics><mu>1e14</mu></dynamics>", EARTH_RADIUS),
        (None, 0.0),
    ],
)
def test_apoapsis_and_periapsis_altitudes_above_the_radius(read, dynamics, radius):
    ha, hp = 35786000.0, 250000.0
    shape = dict(ha=ha, hp=hp, inc=6, aop=178, raan=0, L=0)
    definition, _, _, _ = read(document(dynamics=dynamics, orbit=orbit("KEPLERIAN", **shape)))
    a = (ha + hp) / 2 + radius
    assert definition.state0.sma == pytest.approx(a, rel=1e-15)
    assert definition.state0.eccentricity == pytest.approx((ha - hp) / (2 * a), rel=1e-14)
    # Independent check: the apoapsis and periapsis radii are a(1 ± e).
    assert definition.state0.sma * (1 + definition.state0.eccentricity) == pytest.approx(radius + ha, rel=1e-14)
    assert definition.state0.sma * (1 - definition.state0.eccentricity) == pytest.approx(radius + hp, rel=1e-14)
    assert definition.state0.mass == 1500.0


@pytest.mark.parametrize(
    "values, count",
    [
        (dict(KEPLERIAN, sma=-1), 1),
        (without(KEPLERIAN, "ecc"), 1),
        (dict(KEPLERIAN, ecc=1.5), 1),
        (dict(KEPLERIAN, ecc=-0.1, sma=-5), 2),
        (without(KEPLERIAN, "inc", "L"), 2),
        (dict(without(KEPLERIAN, "sma", "ecc"), ha=1000, hp=2000), 1),
        (dict(without(KEPLERIAN, "sma", "ecc"), hp=2000), 2),
        (dict(without(KEPLERIAN, "sma", "ecc"), ha=-1000, hp=-2000), 2),
        (without(KEPLERIAN, "sma", "ecc"), 2),
        ({}, 6),
    ],
)
def test_keplerian_orbit_problems_are_counted_and_leave_the_state(read, values, count):
    definition, _, out, _ = read(document(orbit=orbit("KEPLERIAN", **values)))
    assert_counted_problems(out, "orbit", count)
    # Nothing but the spacecraft's mass.
    assert state_values(definition.state0) == (0, 1500.0, 0.0, 0.0, 0.0, 0.0, 0.0)


EQUINOCTIAL = dict(sma=24000000, ex=0.3, ey=-0.4, hx=0.05, hy=0.12, L=2.0)


def test_equinoctial_orbit(read):
    definition, _, out, _ = read(document(orbit=orbit("Equinoctial", **EQUINOCTIAL)))
    assert out == COMPLETE_OUTPUT_LINES
    state = definition.state0
    assert (state.type, state.mass, state.sma) == (_main.D_EQUINOCTIAL, 1500.0, 24000000.0)
    assert state.eccentricity == pytest.approx(0.5, rel=1e-14)
    assert state.inclination == pytest.approx(2 * math.atan(0.13), rel=1e-14)
    raan = math.atan2(0.12, 0.05)
    assert same_angle(state.rightAscensionOfAscendingNode, raan)
    assert same_angle(state.argumentOfPericenter, math.atan2(-0.4, 0.3) - raan)


@pytest.mark.parametrize(
    "values, count",
    [
        (dict(EQUINOCTIAL, sma=-1), 1),
        (without(EQUINOCTIAL, "sma"), 1),
        (without(EQUINOCTIAL, "ex", "hy", "L"), 3),
    ],
)
def test_equinoctial_orbit_problems(read, values, count):
    definition, _, out, _ = read(document(orbit=orbit("EQUINOCTIAL", **values)))
    assert_counted_problems(out, "orbit", count)
    assert definition.state0.type == 0


def position_velocity(mu, a, e, i, aop, raan, nu):
    """Textbook perifocal position and velocity rotated by Ω, i, ω."""
    p = a * (1 - e * e)
    r = p / (1 + e * math.cos(nu))
    speed = math.sqrt(mu / p)
    perifocal_r = (r * math.cos(nu), r * math.sin(nu), 0.0)
    perifocal_v = (-speed * math.sin(nu), speed * (e + math.cos(nu)), 0.0)
    co, so, ci, si, cw, sw = (math.cos(raan), math.sin(raan), math.cos(i), math.sin(i), math.cos(aop),
                              math.sin(aop))
    rotation = [
        [co * cw - so * sw * ci, -co * sw - so * cw * ci, so * si],
        [so * cw + co * sw * ci, -so * sw + co * cw * ci, -co * si],
        [sw * si, cw * si, ci],
    ]

    def turn(vector):
        return [sum(rotation[row][k] * vector[k] for k in range(3)) for row in range(3)]

    return turn(perifocal_r) + turn(perifocal_v)


@pytest.mark.parametrize(
    "elements",
    [
        (24000000.0, 0.5, 10 * DEG, 30 * DEG, 40 * DEG, 50 * DEG),
        (7000000.0, 0.001, 98 * DEG, 270 * DEG, 200 * DEG, 355 * DEG),
        (42164000.0, 0.2, 0.5 * DEG, 10 * DEG, 300 * DEG, 180 * DEG),
        (9000000.0, 0.7, 175 * DEG, 120 * DEG, 60 * DEG, -100 * DEG),
    ],
)
def test_cartesian_orbit_becomes_the_osculating_ellipse(read, elements):
    a, e, i, aop, raan, nu = elements
    x, y, z, vx, vy, vz = position_velocity(MU, *elements)
    definition, _, out, _ = read(document(orbit=orbit("CARTESIAN", x=repr(x), y=repr(y), z=repr(z), vx=repr(vx),
                                                      vy=repr(vy), vz=repr(vz))))
    assert out == COMPLETE_OUTPUT_LINES
    state = definition.state0
    assert (int(state.type), state.mass) == (2, 1500.0)
    assert state.sma == pytest.approx(a, rel=1e-11)
    assert state.eccentricity == pytest.approx(e, rel=1e-9)
    assert state.inclination == pytest.approx(i, rel=1e-11)
    assert same_angle(state.rightAscensionOfAscendingNode, raan, 1e-9)
    assert same_angle(state.argumentOfPericenter, aop, 1e-9 / e)


@pytest.mark.parametrize(
    "dynamics, change, count, notice",
    [
        (SECTIONS["dynamics"], "vz", 1, False),
        (None, None, 1, True),
        (SECTIONS["dynamics"], "escape", 1, True),
        (SECTIONS["dynamics"], "retrograde", 1, True),
    ],
)
def test_cartesian_orbit_that_is_no_usable_ellipse_is_counted(read, dynamics, change, count, notice):
    inclination = 180 * DEG if change == "retrograde" else 20 * DEG
    values = position_velocity(MU, 8000000.0, 0.1, inclination, 0.0, 0.0, 0.3)
    if change == "escape":
        values[3:] = [1.5 * v for v in values[3:]]
    named = dict(zip(["x", "y", "z", "vx", "vy", "vz"], [repr(v) for v in values]))
    if change == "vz":
        del named["vz"]
    definition, _, out, _ = read(document(dynamics=dynamics, orbit=orbit("cartesian", **named)))
    mu = 0.0 if dynamics is None else MU
    expected = "   orbit: position and velocity describe no ellipse for mu = %g\n" % mu if notice else ""
    expected += "An error occured when reading orbit (%d)\n" % count
    assert expected in out
    assert definition.state0.type == 0


def test_target_ignores_a_position_and_has_no_mass(read):
    # An L in the target is not read: the two files give the same target.
    with_position = read(document(target=orbit("KEPLERIAN", "target", sma=42164000, ecc=0.01, inc=1, aop=2, raan=3,
                                               L=123)))
    plain = read(document(target=orbit("KEPLERIAN", "target", sma=42164000, ecc=0.01, inc=1, aop=2, raan=3)))
    assert state_values(with_position[0].statef) == state_values(plain[0].statef)
    assert plain[0].statef.mass == 0.0
    assert plain[2] == COMPLETE_OUTPUT_LINES


@pytest.mark.parametrize(
    "target, count",
    [
        (orbit("CARTESIAN", "target", x=1, y=2, z=3, vx=4, vy=5, vz=6), 100),
        (orbit("cartesian", "target"), 100),
        (orbit("KEPLERIAN", "target", sma=42164000, ecc=0, inc=0, aop=0), 1),
        (orbit("KEPLERIAN", "target", ha=1, hp=2, inc=0, aop=0, raan=0), 1),
        (orbit("EQUINOCTIAL", "target", sma=42164000, ex=0, ey=0, hx=0), 1),
    ],
)
def test_target_problems(read, target, count):
    definition, _, out, _ = read(document(target=target))
    # The Cartesian target's one line stands for all its problems.
    assert_counted_problems(out, "target", count, lines=1 if count == 100 else count)
    assert state_values(definition.statef) == state_values(_main.State())


def test_equinoctial_target(read):
    definition, _, _, _ = read(document(target=orbit("EQUINOCTIAL", "target", sma=42164000, ex=0.01, ey=0, hx=0,
                                                     hy=0.02)))
    target = definition.statef
    assert (target.type, target.mass, target.sma) == (_main.D_EQUINOCTIAL, 0.0, 42164000.0)
    assert target.eccentricity == pytest.approx(0.01, rel=1e-14)
    assert target.inclination == pytest.approx(2 * math.atan(0.02), rel=1e-14)


# --- Start epoch and eclipses ---------------------------------------------------------------------------------------

# 2026-03-20T14:38:17.85 by hand: 2026-01-01 0h is JD 2451544.5 (J2000.0 less half a day) + 26·365 days + 7 leap days
# (2000 to 2024) = 2461041.5; March 20 is 31 + 28 + 19 days later; the time of day is 52697.85 s.
EQUINOX_2026 = 2461119.5 + 52697.85 / 86400.0
# Double precision holds a Julian date of our era to about 5e-10 days.
JD_TOLERANCE = 1e-9


def with_epoch(text, dynamics=SECTIONS["dynamics"]):
    return document(orbit=section("orbit", "<L>50</L>", "<L>50</L><epoch>%s</epoch>" % text), dynamics=dynamics)


def with_eclipses(text, epoch="2026-03-20"):
    dynamics = section("dynamics", "</dynamics>", "<eclipses>%s</eclipses></dynamics>" % text)
    return with_epoch(epoch, dynamics) if epoch else document(dynamics=dynamics)


@pytest.mark.parametrize("text, julian_date", [
    ("2026-03-20T14:38:17.85", EQUINOX_2026),
    ("\n   2026-03-20T14:38:17.85Z  ", EQUINOX_2026),
    ("2000-01-01T12:00:00", 2451545.0),
    ("2000-01-01", 2451544.5),
    ("2024-02-29T00:00:00.000", 2460369.5),  # 2024-01-01 0h is 2451544.5 + 24·365 + 6, then 59 days
])
def test_the_start_epoch_is_the_julian_date_of_an_iso_8601_utc_date(read_problem, text, julian_date):
    definition, _, messages = read_problem(with_epoch(text))
    assert messages == []
    assert definition.epoch == pytest.approx(julian_date, abs=JD_TOLERANCE)
    assert definition.eclipses is False


FORM = "is not a UTC date written YYYY-MM-DD or YYYY-MM-DDThh:mm:ss[.s][Z]"


@pytest.mark.parametrize("text, fault", [
    ("2026-13-01", "has month 13 (not 1 to 12)"),
    ("2026-02-30", "has day 30 (not 1 to 28)"),
    ("2026-03-20T25:00:00", "has hour 25 (not 0 to 23)"),
    ("garbage", FORM),
    ("", FORM),
    ("20/03/2026", FORM),
    ("2026-03-20T14:38:17+01:00", FORM),
    ("2026-03-20 14:38:17", FORM),
    ("2026-03-20T14:38:17,85", FORM),
])
def test_an_epoch_that_is_no_iso_8601_utc_date_is_an_error_naming_element_and_text(read_problem, text, fault):
    definition, _, messages = read_problem(with_epoch(text))
    assert errors(messages) == ['orbit: epoch "%s" %s' % (text, fault), "An error occured when reading orbit (1)"]
    assert definition.epoch == 0.0


@pytest.mark.parametrize("text, eclipses", [("yes", True), ("YES", True), (" true\n", True), ("no", False),
                                            ("False", False)])
def test_eclipses_are_yes_or_no(read_problem, text, eclipses):
    definition, _, messages = read_problem(with_eclipses(text))
    assert messages == []
    assert definition.eclipses is eclipses
    assert definition.epoch == 2461119.5


@pytest.mark.parametrize("text, epoch, message", [
    ("maybe", "2026-03-20", 'dynamics: eclipses "maybe" is neither yes nor no'),
    ("1", "2026-03-20", 'dynamics: eclipses "1" is neither yes nor no'),
    ("", "2026-03-20", 'dynamics: eclipses "" is neither yes nor no'),
    ("yes", None, "dynamics: eclipses need the start epoch: give <epoch> in <orbit>"),
])
def test_eclipses_that_are_not_yes_or_no_or_lack_the_epoch_are_errors(read_problem, text, epoch, message):
    definition, _, messages = read_problem(with_eclipses(text, epoch))
    assert errors(messages) == [message, "An error occured when reading dynamics"]


def test_eclipses_without_an_epoch_need_it_only_when_on(read_problem):
    definition, _, messages = read_problem(with_eclipses("no", epoch=None))
    assert messages == []
    assert (definition.eclipses, definition.epoch) == (False, 0.0)


SUN_SPAN = "1800-01-01 to 2200-01-01 (Julian dates 2378496.5 to 2524593.5)"


@pytest.mark.parametrize("epoch, julian_date", [
    ("1799-12-31T23:59:59", 2378496.5 - 1.0 / 86400.0),
    ("2200-01-01T00:00:01", 2524593.5 + 1.0 / 86400.0),
    ("0001-01-01", 1721425.5),
])
def test_an_epoch_outside_the_suns_span_is_an_error_only_with_eclipses(read_problem, epoch, julian_date):
    definition, _, messages = read_problem(with_eclipses("yes", epoch))
    assert errors(messages) == [
        "orbit: epoch \"%s\" is outside the span of the Sun's position for eclipses, %s" % (epoch, SUN_SPAN),
        "An error occured when reading orbit (1)"]
    assert definition.epoch == 0.0
    # Without eclipses the epoch serves nothing and is read as it is.
    definition, _, messages = read_problem(with_eclipses("no", epoch))
    assert messages == []
    assert definition.epoch == pytest.approx(julian_date, abs=JD_TOLERANCE)


def test_a_solve_with_eclipses_refuses_an_epoch_outside_the_suns_span(read_problem):
    # A Julian date of 1e15 once ran for a minute before the Sun's formula failed.
    definition, context, messages = read_problem(with_eclipses("yes", "2026-03-20"))
    assert messages == []
    for epoch in (1e15, 2378496.4):
        definition.epoch = epoch
        with pytest.raises(ValueError) as raised:
            _main.solve(definition, context, _main.LtProblemSolution(), False)
        assert str(raised.value) == (
            "epoch %.10g (Julian date) is outside the span of the Sun's position for eclipses, %s" % (epoch, SUN_SPAN))


@pytest.mark.parametrize("fields, fault", [
    ((2 ** 31 - 1, 1, 1), "has year 2147483647 (not 1 to 9999)"),
    ((-(2 ** 31), 1, 1), "has year -2147483648 (not 1 to 9999)"),
    ((2026, 2 ** 31 - 1, 1), "has month 2147483647 (not 1 to 12)"),
    ((2026, 2, 29), "has day 29 (not 1 to 28)"),
    ((2026, 3, 20, -1), "has hour -1 (not 0 to 23)"),
    ((2026, 3, 20, 0, 0, float("nan")), "has second nan (not 0 or more)"),
])
def test_julian_day_refuses_fields_that_are_no_date_as_the_epoch_does(fields, fault):
    # Years near the ends of int once overflowed the day count.
    with pytest.raises(ValueError, match="^the date %s$" % re.escape(fault)):
        _main.julianDay(*fields)


# --- Output --------------------------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "output, expected, lines",
    [
        (None, ("", 4, -1, True, ""), ""),
        ('<output><ephemerides filename="t.txt"/></output>', ("t.txt", 4, -1, True, ""), "   filename: t.txt\n"),
        ('<output><report filename="r.txt"/></output>', ("", 4, -1, True, "r.txt"), "   report  : r.txt\n"),
        ('<output><ephemerides/><format>cartesian</format><density>7.9</density>'
         "<print_costate>TRUE</print_costate></output>",
         ("", 2, 7, True, ""), "   filename: \n   print_costate: TRUE\n"),
        # format, density and print_costate belong to the ephemerides: without them they are not read.
        ('<output><format>KEPLERIAN</format><density>7</density><print_costate>no</print_costate></output>',
         ("", 4, -1, True, ""), ""),
        ('<output><ephemerides filename="t"><print_costate>nope</print_costate></ephemerides></output>',
         ("t", 4, -1, False, ""), "   filename: t\n   print_costate: nope\n"),
    ],
)
def test_output(read, output, expected, lines):
    _, context, out, _ = read(document(output=output))
    got = (context.outputFilename, int(context.outputFormat), context.outputNbOfPoints, context.outputCostates,
           context.reportFilename)
    assert got == expected
    assert out == lines


# --- Bad problem files: what readProblem says about them -----------------------------------------------------------


def spacecraft_with(old, new):
    return {"spacecraft": section("spacecraft", old, new)}


def orbit_with(old, new):
    return {"orbit": section("orbit", old, new)}


# Each case: the changes to the complete problem (or the file's bytes), the severity and a fragment of the one message
# that says what is wrong.
BAD_FILES = [
    ("thrust with a unit", spacecraft_with("<thrust>0.25</thrust>", "<thrust>500 mN</thrust>"), "error",
     'spacecraft: thrust "500 mN" is not a number'),
    ("decimal comma", orbit_with("<inc>10</inc>", "<inc>7,5</inc>"), "error", 'orbit: inc "7,5" is not a number'),
    ("no mass", spacecraft_with("<mass>1500</mass>", ""), "error", "spacecraft: no mass element"),
    ("no thrust", spacecraft_with("<thrust>0.25</thrust>", ""), "error", "spacecraft: no thrust element"),
    # Regression: the error said only that the thrust was missing, the warning that would explain it came after it.
    ("misspelt thrust", spacecraft_with("<thrust>0.25</thrust>", "<thurst>0.25</thurst>"), "error",
     "spacecraft: no thrust element (is <thurst> a misspelling of <thrust>?)"),
    ("misspelt orbit", {"orbit": SECTIONS["orbit"].replace("orbit", "obrit")}, "error",
     "No orbit element: the problem has no initial orbit (is <obrit> a misspelling of <orbit>?)"),
    ("duplicated inclination", orbit_with("<inc>10</inc>", "<inc>10</inc><inc>12</inc>"), "error",
     "orbit: <inc> given 2 times in <orbit>: give it once"),
    ("duplicated target", {"target": SECTIONS["target"] * 2}, "error", "<target> given 2 times in <problem>: give it once"),
    ("no Isp", spacecraft_with("<Isp>2000</Isp>", ""), "error", "spacecraft: no Isp element"),
    ("infinite mass", spacecraft_with("<mass>1500</mass>", "<mass>inf</mass>"), "error",
     'spacecraft: mass "inf" is not a finite number'),
    ("no mu", {"dynamics": "<dynamics><j2>1e-3</j2></dynamics>"}, "error", "dynamics: no mu element"),
    ("no orbit", {"orbit": None}, "error", "No orbit element: the problem has no initial orbit"),
    ("no target", {"target": None}, "error", "No target element: the problem has no target orbit"),
    ("no terminal constraint", {"ocp": section("ocp", OCP_PARTS["terminal_constraint"], "")}, "error",
     "ocp: no terminal_constraint element"),
    ("costate with a comma", {"ocp": section("ocp", "<costate_hx>0.4</costate_hx>", "<costate_hx>0,4</costate_hx>")},
     "error", 'initguess: costate_hx "0,4" is not a number'),
    ("sma out of range", orbit_with("<sma>24000000</sma>", "<sma>1e400</sma>"), "error",
     'orbit: sma "1e400" is out of range'),
    ("parabolic orbit", orbit_with("<ecc>0.5</ecc>", "<ecc>1</ecc>"), "error", "orbit: ecc = 1 is not in [0, 1)"),
    ("target of zero size", {"target": section("target", "<sma>42164000</sma>", "<sma>0</sma>")}, "error",
     "target: sma = 0 is not positive"),
    ("hyperbolic equinoctial orbit", {"orbit": orbit("EQUINOCTIAL", sma=7e6, ex=0.8, ey=-0.8, hx=0, hy=0, L=0)},
     "error", "orbit: ex = 0.8 and ey = -0.8 give an eccentricity of 1.13137, not below 1"),
    ("perigee at the centre", {"dynamics": None, "orbit": orbit("KEPLERIAN", ha=1000, hp=0, inc=0, aop=0, raan=0,
                                                                L=0)},
     "error", "orbit: hp = 0 gives no ellipse around a body of radius 0"),
    # Found by fuzzing: an apoapsis so far that the eccentricity rounded to 1 reached the orbit's constructor, which
    # threw out of the reader.
    ("apoapsis at the edge of the doubles", {"orbit": orbit("KEPLERIAN", ha=3.6e110, hp=250000, inc=6, aop=178, raan=0,
                                                            L=5)},
     "error", "orbit: ha = 3.6e+110 and hp = 250000 give an eccentricity that rounds to 1: no ellipse"),
    ("Cartesian target", {"target": orbit("CARTESIAN", "target", x=1, y=2, z=3, vx=4, vy=5, vz=6)}, "error",
     "target: a Cartesian target cannot be imposed by any terminal constraint"),
    ("density in words", {"output": section("output", "<density>12</density>", "<density>many</density>")}, "error",
     'output: density "many" is not a number'),
    ("unknown mode", {"mode": '<mode value="Training"/>'}, "error",
     "Mode/value type is not defined {Simulation, Optimisation}"),
    ("unknown orbit type", orbit_with("KEPLERIAN", "POLAR"), "error",
     "Orbit type is not properly defined: POLAR {CARTESIAN, EQUINOCTIAL, KEPLERIAN}"),
    ("J2 in capitals", {"dynamics": section("dynamics", "<j2>1.08263e-3</j2>", "<J2>1.08263e-3</J2>")}, "warning",
     "unknown element <J2> in <dynamics> ignored (did you mean <j2>?)"),
    ("misspelt rtol", {"ocp": section("ocp", "<rtol>1e-10</rtol>", "<rtoll>1e-10</rtoll>")}, "warning",
     "unknown element <rtoll> in <solver> ignored (did you mean <rtol>?)"),
    ("not XML", b"mass = 1500\nthrust = 0.25\n", "error", ": line 1, column 1: invalid document structure"),
]


@pytest.mark.parametrize("content, severity, fragment", [pytest.param(*case[1:], id=case[0]) for case in BAD_FILES])
def test_bad_problem_files(read_problem, content, severity, fragment):
    _, _, messages = read_problem(content if isinstance(content, bytes) else document(**content))
    assert [level for level, text in messages if fragment in text] == [severity], messages
    # A warning is not a counted problem: the rest of these files is sound.
    if severity == "warning":
        assert errors(messages) == [], messages


def test_read_xml_prints_what_read_problem_returns(read, tmp_path):
    content = document(dynamics=section("dynamics", "<j2>", "<J2>1</J2><j2>"),
                       spacecraft=section("spacecraft", "<mass>1500</mass>", ""))
    _, _, out, err = read(content)
    assert err == ""
    assert out == (
        "   spacecraft: no mass element\n"
        "An error occured when reading spacecraft\n"
        "warning: unknown element <J2> in <dynamics> ignored (did you mean <j2>?)\n" + COMPLETE_OUTPUT_LINES
    )
    _, _, messages = _main.readProblem(str(tmp_path / "problem.xml"))
    assert messages == [
        ("error", "spacecraft: no mass element"),
        ("error", "An error occured when reading spacecraft"),
        ("warning", "unknown element <J2> in <dynamics> ignored (did you mean <j2>?)"),
    ]


def test_read_problem_of_a_missing_file_is_one_error(tmp_path, core_log):
    path = tmp_path / "missing.xml"
    definition, context, messages = _main.readProblem(str(path))
    assert messages == [("error", 'Cannot read problem file "%s": No such file or directory' % path)]
    assert core_log.streams() == ("", "")
    assert_nothing_read(definition, context)


# --- Numbers whatever the process locale ---------------------------------------------------------------------------


@pytest.fixture(scope="module")
def comma_locale(tmp_path_factory):
    """A folder holding de_DE.UTF-8 (decimal comma), generated for the tests; processes find it through LOCPATH."""
    if shutil.which("localedef") is None:
        pytest.skip("localedef is not available to generate a locale with a decimal comma")
    folder = tmp_path_factory.mktemp("locales")
    generated = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(folder / "de_DE.UTF-8")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
    # localedef also exits non-zero for mere warnings; what counts is the locale it wrote.
    if not (folder / "de_DE.UTF-8" / "LC_NUMERIC").is_file():
        pytest.skip("localedef could not generate de_DE.UTF-8: %s" % generated.stderr.strip())
    return folder


UNDER_COMMA_LOCALE = """
import json, locale, sys
import _main

locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
assert locale.localeconv()["decimal_point"] == ",", locale.localeconv()["decimal_point"]
results = []
for path in sys.argv[1:]:
    definition, context, messages = _main.readProblem(path)
    printed_definition, _ = _main.readXml(path)
    results.append(dict(thrust=definition.spacecraft.propulsion.Fth, ex=definition.state0.equinoctialA[1],
                        rtol=context.rTol, printed_thrust=printed_definition.spacecraft.propulsion.Fth,
                        messages=messages))
sys.stderr.write(json.dumps(results))
"""


def test_numbers_are_read_in_the_c_locale_whatever_the_process_locale(tmp_path, comma_locale):
    sound = tmp_path / "sound.xml"
    sound.write_text(document(orbit=orbit("EQUINOCTIAL", sma=24000000, ex=0.35, ey=0, hx=0, hy=0, L=0)))
    # Under a comma locale the comma is still refused, and values in messages keep their decimal point.
    commas = tmp_path / "commas.xml"
    commas.write_text(document(spacecraft=section("spacecraft", "<thrust>0.25</thrust>", "<thrust>0,25</thrust>"),
                               target=section("target", "<sma>42164000</sma>", "<sma>-0.5</sma>"),
                               orbit=section("orbit", "<L>50</L>", "<L>50</L><epoch>2026-03-20T12:30:60.5</epoch>")))
    environment = dict(os.environ, LOCPATH=str(comma_locale), PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.run([sys.executable, "-c", UNDER_COMMA_LOCALE, str(sound), str(commas)], env=environment,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
    assert child.returncode == 0, child.stderr
    sound_read, commas_read = json.loads(child.stderr)
    assert (sound_read["thrust"], sound_read["printed_thrust"], sound_read["rtol"]) == (0.25, 0.25, 1e-10)
    assert sound_read["ex"] == pytest.approx(0.35, rel=1e-14)
    assert sound_read["messages"] == []
    assert ["error", 'spacecraft: thrust "0,25" is not a number'] in commas_read["messages"]
    assert ["error", "target: sma = -0.5 is not positive"] in commas_read["messages"]
    assert ["error", 'orbit: epoch "2026-03-20T12:30:60.5" has second 60.5 (not below 60, or 61 at 23:59 for a leap '
                     'second)'] in commas_read["messages"]


# --- Files that cannot be read, and hostile files ------------------------------------------------------------------


def assert_nothing_read(definition, context):
    assert definition_values(definition) == definition_values(_main.LtProblemDefinition())
    assert context_values(context) == context_after_failed_parse()


def test_paths_that_are_no_readable_file(tmp_path, core_log):
    folder = tmp_path / "folder.xml"
    folder.mkdir()
    pipe = tmp_path / "pipe.xml"
    os.mkfifo(str(pipe))
    cases = [
        (tmp_path / "missing.xml", "No such file or directory"),
        (tmp_path / "missing" / "problem.xml", "No such file or directory"),
        (folder, "it is a directory"),
        (pipe, "not a regular file"),
    ]
    for path, reason in cases:
        definition, context = _main.readXml(str(path))
        assert core_log.streams() == ("", 'Cannot read problem file "%s": %s\n' % (path, reason))
        assert_nothing_read(definition, context)
    # A name cut at a NUL would be another, existing file.
    existing = tmp_path / "problem.xml"
    existing.write_text(document())
    definition, context = _main.readXml(str(existing) + "\0.bak")
    assert core_log.streams() == ("", 'Cannot read problem file "%s": its name holds a NUL character\n' % existing)
    assert_nothing_read(definition, context)


def test_file_larger_than_accepted_is_refused(tmp_path, core_log):
    path = tmp_path / "huge.xml"
    padding = "<!--%s-->" % ("x" * (256 * 1024))
    path.write_text(document().replace("<problem>", "<problem>" + padding))
    definition, context = _main.readXml(str(path))
    out, err = core_log.streams()
    assert err == 'Cannot read problem file "%s": %d bytes, more than the 262144 accepted\n' % (
        path, path.stat().st_size)
    assert_nothing_read(definition, context)


NOBODY = 65534


def test_unreadable_file_is_refused(tmp_path, core_log):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="lt-unreadable-"))
    try:
        folder.chmod(0o755)
        path = folder / "locked.xml"
        path.write_text(document())
        path.chmod(0)
        if os.geteuid() != 0:
            definition, context = _main.readXml(str(path))
            err = core_log.streams()[1]
            assert_nothing_read(definition, context)
        else:
            # Root reads any file: the read runs in a child that has dropped to an unprivileged user.
            def drop_privileges():
                os.setgroups([])
                os.setgid(NOBODY)
                os.setuid(NOBODY)

            script = ("import logging, sys, _main\nlogging.basicConfig(format='%(message)s')\n"
                      "d, c = _main.readXml(sys.argv[1])\nprint(d.spacecraft.mass)\n")
            child = subprocess.run([sys.executable, "-c", script, str(path)], preexec_fn=drop_privileges,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                                   timeout=120)
            if "_main" in child.stderr and child.returncode != 0:
                pytest.skip("the module cannot be imported by an unprivileged user here")
            assert child.returncode == 0, child.stderr
            assert child.stdout == "1.0\n"
            err = child.stderr
        assert err == 'Cannot read problem file "%s": Permission denied\n' % path
    finally:
        path.chmod(0o600)
        path.unlink()
        folder.rmdir()


def fatal_errors(err, path):
    """The parser's error: one line with the file, line and column it concerns; returns [its message]."""
    match = re.fullmatch(r'Cannot parse problem file "(.*)": line [0-9]+, column [0-9]+: (.*)\n', err)
    assert match and match.group(1) == str(path), err
    return [match.group(2)]


MALFORMED = {
    "empty": b"",
    "whitespace": b"  \n\n ",
    "truncated": document().encode()[: len(document()) // 2],
    "unclosed": b"<problem><spacecraft><mass>1</mass></problem>",
    "two roots": b"<a/><b/>",
    "text only": b"just some text",
    "binary": bytes(random.Random(7).getrandbits(8) for _ in range(4096)),
    "nul bytes": b"<problem>\x00\x00</problem>",
    "not utf-8": document().replace("probe", "pr\xffbe").encode("latin-1"),
    "bad encoding name": b'<?xml version="1.0" encoding="NO-SUCH-CODE"?><problem/>',
    "undeclared entity": b"<problem><spacecraft><mass>&nothing;</mass></spacecraft></problem>",
    "unterminated comment": b"<problem><!-- never closed </problem>",
    # The parser's message quotes the document, line ends included.
    "encoding name over lines": b"<?xml version='1.0' encoding='UTF-8\n<problem>\n</problem>'?>",
}


@pytest.mark.parametrize("name", sorted(MALFORMED))
def test_malformed_files_give_one_parser_error_and_the_untouched_records(read, read_problem, tmp_path, name):
    definition, context, out, err = read(MALFORMED[name])
    # One line, and no list of the values that were not read.
    assert out == ""
    assert fatal_errors(err, tmp_path / "problem.xml")
    assert_nothing_read(definition, context)
    assert read_problem(MALFORMED[name])[2] == [("error", err.rstrip("\n"))]


def test_a_parser_message_quoting_line_ends_stays_on_one_line(read, tmp_path):
    _, _, _, err = read(MALFORMED["encoding name over lines"])
    assert fatal_errors(err, tmp_path / "problem.xml") == [
        "invalid XML encoding declaration 'UTF-8\\x0a<problem>\\x0a</problem>'"
    ]


def with_doctype(doctype, **changes):
    return document(**changes).replace("<problem>", doctype + "\n<problem>", 1)


SECRET = "7777.5"


@pytest.fixture
def secret(tmp_path):
    """A file outside the problem file whose content must never reach a record."""
    path = tmp_path / "secret.txt"
    path.write_text(SECRET)
    dtd = '<!ATTLIST spacecraft name CDATA "%s">\n<!ENTITY leak "%s">\n' % (SECRET, SECRET)
    (tmp_path / "leak.dtd").write_text(dtd)
    (tmp_path / "leak.ent").write_text('<!ENTITY leak "%s">\n' % SECRET)
    (tmp_path / "included.xml").write_text("<mass>%s</mass>" % SECRET)
    return path


def all_text(definition, context):
    return repr((definition_values(definition), context_values(context)))


@pytest.mark.parametrize(
    "doctype, craft, refused",
    [
        # An external general entity, by absolute URL and by relative path.
        ('<!DOCTYPE problem [<!ENTITY s SYSTEM "file://{secret}">]>', "<mass>&s;</mass>", True),
        ('<!DOCTYPE problem [<!ENTITY s SYSTEM "secret.txt">]>', "<mass>&s;</mass>", True),
        # An external parameter entity that would declare the entity used below.
        ('<!DOCTYPE problem [<!ENTITY % p SYSTEM "leak.ent"> %p;]>', "<mass>&leak;</mass>", True),
        # An external DTD, local or remote, is not read: neither its attribute defaults nor its entities apply.
        ('<!DOCTYPE problem SYSTEM "leak.dtd">', "<thrust>&leak;</thrust>", False),
        ('<!DOCTYPE problem SYSTEM "http://127.0.0.1:9/leak.dtd">', "", False),
        # XInclude is not processed.
        ("", '<xi:include xmlns:xi="http://www.w3.org/2001/XInclude" href="included.xml"/>', False),
    ],
)
def test_nothing_outside_the_problem_file_is_read(read, tmp_path, secret, doctype, craft, refused):
    # No name: a default name from the DTD would show.
    craft = "<spacecraft>%s<Isp>2000</Isp></spacecraft>" % craft
    content = with_doctype(doctype.format(secret=secret), spacecraft=craft)
    definition, context, out, err = read(content)
    assert SECRET not in all_text(definition, context)
    assert SECRET not in out + err
    if refused:
        assert fatal_errors(err, tmp_path / "problem.xml") == [
            "unable to open external entity '%s'" % (("file://%s" % secret) if "file:" in doctype else
                                                     doctype.split('"')[1])
        ]
        assert_nothing_read(definition, context)
    else:
        assert err == ""
        assert definition.spacecraft.name == ""
        assert definition.mu == MU


def peak_memory_of_reading(path):
    """Reads the file in a fresh interpreter; returns its stderr and its peak resident memory in kilobytes."""
    script = (
        "import logging, resource, sys, _main\n"
        "logging.basicConfig(format='%(message)s')\n"
        "_main.readXml(sys.argv[1])\n"
        "sys.stdout.write(str(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))\n"
    )
    # The time-out only keeps a runaway expansion from holding the suite.
    child = subprocess.run([sys.executable, "-c", script, str(path)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           universal_newlines=True, timeout=300)
    assert child.returncode == 0, child.stderr
    return child.stderr, int(child.stdout.splitlines()[-1])


def billion_laughs():
    lines = ['<!ENTITY lol0 "lol">']
    lines += ['<!ENTITY lol%d "%s">' % (k, ("&lol%d;" % (k - 1)) * 10) for k in range(1, 10)]
    return "<!DOCTYPE problem [%s]>" % "".join(lines), "&lol9;"


def quadratic_blowup():
    # One large entity referenced many times: few expansions, each of them big.
    return '<!DOCTYPE problem [<!ENTITY big "%s">]>' % ("9" * 200000), "&big;" * 5000


@pytest.mark.parametrize("bomb", [billion_laughs, quadratic_blowup])
def test_entity_expansion_bombs_are_refused_with_bounded_memory(tmp_path, bomb):
    doctype, expansion = bomb()
    path = tmp_path / "bomb.xml"
    path.write_text(with_doctype(doctype, spacecraft="<spacecraft><mass>%s</mass></spacecraft>" % expansion))
    plain = tmp_path / "plain.xml"
    plain.write_text(document())
    _, baseline = peak_memory_of_reading(plain)
    err, peak = peak_memory_of_reading(path)
    assert fatal_errors(err, path) == [
        "parser has encountered more than '100' entity expansions in the document; this is the limit imposed by the "
        "application"
    ]
    # Unrestricted, either file expands to gigabytes.
    assert peak - baseline < 512 * 1024


# --- Examples ------------------------------------------------------------------------------------------------------

EXAMPLE_FILES = sorted(EXAMPLES.glob("*.xml"))


def test_there_are_examples():
    assert len(EXAMPLE_FILES) >= 4


@pytest.mark.parametrize("path", EXAMPLE_FILES, ids=[p.name for p in EXAMPLE_FILES])
def test_examples_read_without_error_messages(core_log, path):
    # Not even a warning.
    assert _main.readProblem(str(path))[2] == []
    definition, context = _main.readXml(str(path))
    out, err = core_log.streams()
    assert err == ""
    assert "error" not in out.lower()
    assert "missing" not in out and "no ellipse" not in out
    # Every example is a complete problem for the solver.
    assert definition.spacecraft.mass > 0 and definition.spacecraft.propulsion.Fth > 0
    assert definition.spacecraft.propulsion.g0Isp > 0 and definition.mu > 0
    assert definition.state0.sma > 0 and definition.statef.sma > 0
    assert definition.state0.mass == definition.spacecraft.mass
    assert context.automaticGuess or 0 < context.initguess_duration
    assert context.outputFilename and context.reportFilename
    assert not os.path.isabs(context.outputFilename) and not os.path.isabs(context.reportFilename)
