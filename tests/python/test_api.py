"""The Python API: problems in analysts' units, checked inputs, transfers in memory, CSV and figure."""
import datetime
import glob
import math
import os
import pickle
import random
import re
import subprocess
import sys

import numpy as np
import pytest

import _main
import lowthrust as lt
from lowthrust.figure import PANELS, eclipse_seasons
from lowthrust.transfer import TRAJECTORY_DTYPE, trajectory_from_samples
from test_solve import _snapshot

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
G0 = 9.80665
MU = 3.986004418e14


def _raise(a0_km=7000.0, a1_km=9000.0, i0_deg=0.0, mass_kg=1000.0, thrust_N=0.5, isp_s=3000.0, **options):
    """A transfer between circular orbits, without J2 unless asked."""
    options.setdefault("j2", False)
    return lt.Problem(lt.Spacecraft(mass_kg=mass_kg, thrust_N=thrust_N, isp_s=isp_s),
                      initial=lt.Orbit(a_km=a0_km, e=0.0, i_deg=i0_deg), target=lt.Orbit(a_km=a1_km, e=0.0, i_deg=0.0),
                      **options)


@pytest.fixture(scope="module")
def spiral():
    """The automatic solve of a coplanar circular raise: a tangential spiral."""
    problem = _raise(tolerance=1e-11)
    return problem, problem.solve()


# --- Construction -----------------------------------------------------------------------------------------------------

def test_units_of_the_problem_become_the_records_si_units():
    problem = lt.Problem(lt.Spacecraft(mass_kg=1500.0, thrust_N=0.35, isp_s=1800.0),
                         initial=lt.Orbit(a_km=24505.9, e=0.725, i_deg=7.0, raan_deg=30.0, argp_deg=178.0),
                         target=lt.Orbit(a_km=42164.0, e=0.01, i_deg=1.0, raan_deg=2.0, argp_deg=3.0),
                         target_elements="a-e-i-argp")
    definition = problem._definition
    assert definition.spacecraft.mass == definition.state0.mass == 1500.0
    assert definition.spacecraft.propulsion.Fth == 0.35
    assert definition.spacecraft.propulsion.g0Isp == pytest.approx(1800.0 * G0, rel=1e-15)
    assert (definition.mu, definition.cj2, definition.radius) == (MU, 1.08263e-3, 6378137.0)
    assert definition.constraintType == _main.C_SMA_ECC_INC_AOP
    for state, orbit in ((definition.state0, problem.initial), (definition.statef, problem.target)):
        a, e, i, argp, raan, _ = state.keplerian
        assert a == pytest.approx(orbit.a_km * 1e3, rel=1e-15) and e == orbit.e
        assert (i, argp, raan) == pytest.approx(tuple(math.radians(x) for x in (orbit.i_deg, orbit.argp_deg,
                                                                                 orbit.raan_deg)), rel=1e-14)
    assert lt.Orbit._of_state(definition.state0).__dict__ == pytest.approx(problem.initial.__dict__, rel=1e-12)


# Regression: from_altitudes(apogee_km=...) took an altitude and .apogee_km gave a radius. Altitudes and radii now say
# which they are; the former names still work, with a DeprecationWarning, and mean what they meant.
def test_altitudes_and_another_body():
    orbit = lt.Orbit.from_altitudes(apogee_altitude_km=35786.0, perigee_altitude_km=250.0, i_deg=6.0)
    assert orbit.perigee_radius_km == pytest.approx(6378.137 + 250.0, rel=1e-14)
    assert orbit.apogee_radius_km == pytest.approx(6378.137 + 35786.0, rel=1e-14)
    with pytest.warns(DeprecationWarning, match="apogee_altitude_km"):
        assert lt.Orbit.from_altitudes(apogee_km=35786.0, perigee_altitude_km=250.0, i_deg=6.0) == orbit
    with pytest.warns(DeprecationWarning, match="apogee_radius_km"):
        assert orbit.apogee_km == orbit.apogee_radius_km
    with pytest.raises(TypeError, match="name the same altitude"):
        lt.Orbit.from_altitudes(apogee_km=1.0, apogee_altitude_km=1.0, perigee_altitude_km=1.0, i_deg=0.0)
    moon = lt.Body(mu_m3s2=4.9048695e12, j2=2.027e-4, radius_km=1737.4)
    low = lt.Orbit.from_altitudes(apogee_altitude_km=100.0, perigee_altitude_km=100.0, i_deg=90.0, radius_km=1737.4)
    problem = lt.Problem(lt.Spacecraft(500.0, 0.1, 3000.0), low, lt.Orbit(a_km=5000.0, e=0.0, i_deg=90.0),
                         body=moon)
    assert (problem._definition.mu, problem._definition.cj2, problem._definition.radius) == (4.9048695e12, 2.027e-4,
                                                                                            1737400.0)
    assert lt.Problem(lt.Spacecraft(500.0, 0.1, 3000.0), low, lt.Orbit(5000.0, 0.0, 90.0), body=moon,
                      j2=False)._definition.cj2 == 0.0


def _spacecraft(**changes):
    return lt.Spacecraft(**dict(dict(mass_kg=1500.0, thrust_N=1.0, isp_s=2000.0), **changes))


def _orbit(**changes):
    return lt.Orbit(**dict(dict(a_km=24505.9, e=0.725, i_deg=7.0, raan_deg=0.0, argp_deg=0.0), **changes))


def _problem(**changes):
    arguments = dict(spacecraft=_spacecraft(), initial=_orbit(), target=_orbit(a_km=42164.0, e=0.0, i_deg=0.0))
    arguments.update(changes)
    return lt.Problem(**arguments)


BAD_NUMBERS = [("1500", TypeError), (None, TypeError), (True, TypeError), (float("nan"), ValueError),
               (float("inf"), ValueError), (-float("inf"), ValueError)]
NOT_POSITIVE = [(0.0, ValueError), (-1.0, ValueError)]

BAD_INPUTS = (
    [(_spacecraft, field, value, error) for field in ("mass_kg", "thrust_N", "isp_s")
     for value, error in BAD_NUMBERS + NOT_POSITIVE]
    + [(_orbit, "a_km", value, error) for value, error in BAD_NUMBERS + NOT_POSITIVE]
    + [(_orbit, "e", value, error) for value, error in BAD_NUMBERS + [(1.0, ValueError), (1.5, ValueError),
                                                                        (-0.1, ValueError)]]
    + [(_orbit, "i_deg", value, error) for value, error in BAD_NUMBERS + [(180.0, ValueError), (-1.0, ValueError)]]
    + [(_orbit, field, value, error) for field in ("raan_deg", "argp_deg") for value, error in BAD_NUMBERS]
    + [(lambda **c: lt.Body(**dict(dict(mu_m3s2=MU, j2=0.0, radius_km=6378.0), **c)), field, value, error)
       for field in ("mu_m3s2", "radius_km") for value, error in BAD_NUMBERS + NOT_POSITIVE]
    + [(lambda **c: lt.Orbit.from_altitudes(**dict(dict(apogee_altitude_km=1000.0, perigee_altitude_km=500.0,
                                                        i_deg=0.0), **c)),
        field, value, error) for field, value, error in (("perigee_altitude_km", -1.0, ValueError),
                                                         ("apogee_altitude_km", 400.0, ValueError),
                                                         ("perigee_altitude_km", float("nan"), ValueError))]
    # Regression: numbers beyond the range of the records raised errors that did not name the field.
    + [(_spacecraft, "mass_kg", 10 ** 400, ValueError)]
    + [(_problem, field, value, error) for field, value, error in (
        ("spacecraft", 1500.0, TypeError),
        ("initial", (24505.9, 0.7, 7.0), TypeError),
        ("target_elements", "a-e", ValueError),
        ("j2", "yes", TypeError),
        ("tolerance", float("nan"), ValueError),
        ("tolerance", 0.0, ValueError),
        # Regression: with the automatic guess these tolerances were silently ignored.
        ("tolerance", 0.5, ValueError),
        ("tolerance", 1e10, ValueError),
        ("max_iterations", 0, ValueError),
        ("max_iterations", 2.5, TypeError),
        ("max_iterations", 2 ** 31, ValueError),
        ("samples_per_revolution", -3, ValueError),
        ("samples_per_revolution", 2 ** 31, ValueError),
        ("samples_per_revolution", 10001, ValueError),
        ("epoch", "2026-13-01", ValueError),
        ("epoch", "2026-02-30", ValueError),
        ("epoch", "2026-03-20T14:38:17+01:00", ValueError),
        ("epoch", "20 March 2026", ValueError),
        ("epoch", "", ValueError),
        ("epoch", float("nan"), ValueError),
        ("epoch", float("inf"), ValueError),
        ("epoch", 0.0, ValueError),
        ("epoch", -2451545.0, ValueError),
        ("epoch", datetime.datetime(1, 1, 1, tzinfo=datetime.timezone(datetime.timedelta(hours=1))), ValueError),
        ("epoch", True, TypeError),
        ("epoch", (2026, 3, 20), TypeError),
        ("epoch", datetime.time(12, 0), TypeError),
        # Regression: an MJD given as a Julian date was taken for a date of 4546 BC.
        ("epoch", 61119.6, ValueError),
        ("eclipses", "yes", TypeError),
        ("eclipses", 1, TypeError),
        ("guess", (0.5, 0.0, 0.0), ValueError),
        ("trajectory_file", 3, TypeError),
        ("report_file", "report\0.txt", ValueError),
        # Regression: a list as the objective raised "unhashable type: 'list'".
        ("objective", ["propellant"], TypeError),
        ("target_elements", {"orbit": 1}, TypeError))]
)


@pytest.mark.parametrize("make, field, value, error", BAD_INPUTS,
                         ids=["%s=%.40r" % (case[1], case[2]) for case in BAD_INPUTS])
def test_bad_input_raises_one_line_naming_the_field(make, field, value, error):
    with pytest.raises(error) as raised:
        make(**{field: value})
    message = str(raised.value)
    assert message.startswith(field + ":") and "\n" not in message


# --- Values: immutable, changed copies by replace ---------------------------------------------------------------------

GTO_GEO = os.path.join(ROOT, "examples", "gto_geo.xml")


@pytest.mark.parametrize("make, name", [
    (_problem, "spacecraft"),
    (_problem, "tolerance"),
    (_problem, "_records"),
    (lambda: lt.Problem.from_xml(GTO_GEO), "guess"),
    (lambda: lt.Problem.from_xml(GTO_GEO), "warnings"),
    (_spacecraft, "thrust_N"),
    (_orbit, "e"),
    (lambda: lt.EARTH, "mu_m3s2"),
])
def test_no_attribute_can_be_assigned_or_deleted(make, name):
    value = make()
    kept = getattr(value, name)
    kind = type(value).__name__
    for change in (lambda: setattr(value, name, None), lambda: delattr(value, name)):
        with pytest.raises(AttributeError) as raised:
            change()
        assert str(raised.value).startswith("%s is immutable: use %s.replace(" % (kind, kind.lower()))
        assert getattr(value, name) is kept


def test_assignment_names_the_replace_that_does_it():
    with pytest.raises(AttributeError) as raised:
        _problem().spacecraft = _spacecraft(thrust_N=2.0)
    assert str(raised.value) == "Problem is immutable: use problem.replace(spacecraft=...) to get a changed copy"


def _differences(record, other):
    """Names of the fields in which two records of the module differ."""
    first, second = _snapshot(record), _snapshot(other)
    return {name for name in first if first[name] != second[name]}


REPLACEMENTS = [
    ("spacecraft", _spacecraft(thrust_N=2.0)),
    ("initial", _orbit(i_deg=9.0, raan_deg=20.0)),
    ("target", lt.Orbit(a_km=42164.0, e=0.001, i_deg=0.5)),
    ("target_elements", "a-e-i"),
    ("j2", False),
    ("body", lt.Body(mu_m3s2=MU, j2=1e-3, radius_km=6300.0)),
    ("tolerance", 1e-9),
    ("max_iterations", 7),
    ("samples_per_revolution", 5),
    ("epoch", 2451545.0),
    ("eclipses", True),
    ("guess", (0.5, 0.0, 0.0, 0.0, 0.0, -0.3, 0.1)),
    ("trajectory_file", "trajectory.txt"),
    ("report_file", "report.txt"),
]


@pytest.mark.parametrize("field, value", REPLACEMENTS, ids=[field for field, _ in REPLACEMENTS])
def test_replace_changes_only_the_field_it_names_as_the_constructor_would(field, value):
    problem = _problem(epoch="2026-03-20")
    before = _snapshot(problem._definition), _snapshot(problem._context(None, None, None, False))
    changed = problem.replace(**{field: value})
    assert [name for name in lt.Problem.FIELDS if getattr(changed, name) != getattr(problem, name)] == [field]
    assert getattr(changed, field) == value
    # The records of the copy are those of the problem built with the changed arguments; the original keeps its own.
    built = lt.Problem(**{name: getattr(changed, name) for name in lt.Problem.FIELDS})
    assert _snapshot(changed._definition) == _snapshot(built._definition)
    for guess, files in ((None, (None, None)), (built.guess, (built.trajectory_file, built.report_file))):
        assert _snapshot(changed._context(guess, *files, True)) == _snapshot(built._context(guess, *files, True))
    assert (_snapshot(problem._definition), _snapshot(problem._context(None, None, None, False))) == before


def test_replace_checks_what_it_changes_and_refuses_unknown_names():
    problem = _problem()
    with pytest.raises(ValueError, match="^tolerance: 0.0 is not positive"):
        problem.replace(tolerance=0.0)
    with pytest.raises(ValueError, match="^epoch: eclipses need the start epoch"):
        problem.replace(eclipses=True)
    with pytest.raises(ValueError, match="^target: the imposed elements"):
        problem.replace(target=problem.initial)
    with pytest.raises(TypeError, match=r"^Problem\.replace: unknown fields 'thrust', 'speed' \(the fields are "
                                        r"spacecraft, initial, "):
        problem.replace(thrust=1.0, speed=2.0)
    with pytest.raises(TypeError, match=r"^Orbit\.replace: unknown field 'a' "):
        _orbit().replace(a=7000.0)
    with pytest.raises(ValueError, match="^e: 1.0 is outside"):
        _orbit().replace(e=1.0)


def test_a_problem_file_keeps_its_settings_through_replace():
    problem = lt.Problem.from_xml(GTO_GEO)
    changed = problem.replace(spacecraft=problem.spacecraft.replace(thrust_N=0.7), tolerance=1e-9)
    assert (changed.attempts, changed.guess, changed.trajectory_file, changed.report_file, changed.warnings) == (
        problem.attempts, problem.guess, problem.trajectory_file, problem.report_file, problem.warnings)
    # The file's orbits, restarts, monitor level and file format stay; only what was named changes.
    assert _differences(problem._definition, changed._definition) == {"spacecraft"}
    assert changed._definition.spacecraft.propulsion.Fth == 0.7
    assert _differences(problem._context(None, None, None, True), changed._context(None, None, None, True)) == {"rTol"}


def test_a_changed_copy_solves_the_changed_problem_and_the_original_its_own():
    """Without J2 the time of flight is inversely proportional to the thrust."""
    problem = _raise()
    faster = problem.replace(spacecraft=problem.spacecraft.replace(thrust_N=2.0 * problem.spacecraft.thrust_N))
    assert faster.solve().tof_days == pytest.approx(problem.solve().tof_days / 2.0, rel=1e-6)


def test_values_are_equal_hashed_and_pickled_by_their_fields():
    for value in (_spacecraft(), _orbit(argp_deg=10.0), lt.EARTH):
        same = type(value)(**{name: getattr(value, name) for name in type(value).FIELDS})
        assert same == value and hash(same) == hash(value) and same is not value
        assert pickle.loads(pickle.dumps(value)) == value == value.replace()
    assert _spacecraft().replace(isp_s=3000.0) == _spacecraft(isp_s=3000.0) != _spacecraft()


# 2026-03-20T14:38:17.85 by hand: 2026-01-01 0h is JD 2451544.5 (J2000.0 less half a day) + 26·365 days + 7 leap days
# (2000 to 2024) = 2461041.5; March 20 is 31 + 28 + 19 days later; the time of day is 52697.85 s.
EQUINOX_2026 = 2461119.5 + 52697.85 / 86400.0
# Double precision holds a Julian date of our era to about 5e-10 days.
JD_TOLERANCE = 1e-9
J2000 = datetime.datetime(2000, 1, 1, 12)


@pytest.mark.parametrize("epoch, julian_date", [
    ("2000-01-01T12:00:00", 2451545.0),  # J2000.0
    ("2000-01-01T12:00:00Z", 2451545.0),
    ("2000-01-01", 2451544.5),
    (J2000, 2451545.0),
    (datetime.datetime(2000, 1, 1, 13, 30, tzinfo=datetime.timezone(datetime.timedelta(hours=1.5))), 2451545.0),
    (datetime.datetime(1999, 12, 31, 22, tzinfo=datetime.timezone(datetime.timedelta(hours=-14))), 2451545.0),
    (datetime.date(2000, 1, 1), 2451544.5),
    (2451545.0, 2451545.0),
    (np.float64(2451545.25), 2451545.25),
    ("2026-03-20T14:38:17.85", EQUINOX_2026),
    (datetime.datetime(2026, 3, 20, 14, 38, 17, 850000), EQUINOX_2026),
])
def test_the_start_epoch_is_kept_as_its_julian_date(epoch, julian_date):
    problem = _problem(epoch=epoch, eclipses=True)
    assert problem.epoch == pytest.approx(julian_date, abs=JD_TOLERANCE)
    assert (problem._definition.epoch, problem._definition.eclipses) == (problem.epoch, True)


def test_julian_dates_of_datetimes_count_the_days_from_j2000():
    """The extension's conversion against Python's own calendar arithmetic, over seeded random instants."""
    draw = random.Random(20260320)
    for _ in range(200):
        instant = datetime.datetime(1, 1, 1) + datetime.timedelta(days=draw.uniform(0.0, 3652058.0))
        julian_date = 2451545.0 + (instant - J2000) / datetime.timedelta(days=1)
        assert _problem(epoch=instant).epoch == pytest.approx(julian_date, abs=JD_TOLERANCE), instant
        assert _problem(epoch=instant.isoformat()).epoch == pytest.approx(julian_date, abs=JD_TOLERANCE), instant


def test_without_an_epoch_or_eclipses_the_problem_has_neither():
    problem = _problem()
    assert (problem.epoch, problem.eclipses) == (None, False)
    assert (problem._definition.epoch, problem._definition.eclipses) == (0.0, False)
    # An epoch alone is kept; it changes nothing without eclipses.
    assert _problem(epoch="2026-03-20").epoch == 2461119.5


def test_eclipses_need_the_start_epoch():
    with pytest.raises(ValueError, match=re.escape("epoch: eclipses need the start epoch")):
        _problem(eclipses=True)


def test_a_bad_epoch_text_is_named_with_what_is_wrong():
    with pytest.raises(ValueError, match=re.escape("epoch: '2026-02-30' has day 30 (not 1 to 28)")):
        _problem(epoch="2026-02-30")


@pytest.mark.parametrize("initial, target, target_elements, message", [
    (_orbit(a_km=6000.0, e=0.0), _orbit(a_km=42164.0, e=0.0), "orbit", "initial: perigee altitude -378.137 km is "
                                                                         "below the surface"),
    (_orbit(), _orbit(a_km=20000.0, e=0.7), "orbit", "target: perigee altitude -378.137 km is below the surface"),
    (_orbit(a_km=6400.0, e=0.0), _orbit(a_km=42164.0, e=0.0), "orbit", "initial: perigee altitude 21.863 km is "
                                                                         "within 1 % of the central body's radius"),
    (_orbit(), _orbit(), "orbit", "target: the imposed elements (a_km, ex, ey, hx, hy) equal the initial orbit's"),
    # Only a counts for the energy target, the node does not count when it is free.
    (_orbit(), _orbit(e=0.1, i_deg=0.0), "energy", "target: the imposed elements (a_km) equal"),
    (_orbit(), _orbit(raan_deg=90.0), "a-e-i", "target: the imposed elements (a_km, e, i_deg) equal"),
])
def test_problems_no_transfer_can_solve_are_refused(initial, target, target_elements, message):
    with pytest.raises(ValueError) as raised:
        _problem(initial=initial, target=target, target_elements=target_elements)
    assert str(raised.value).startswith(message)


@pytest.mark.parametrize("costates, error, field", [
    ((0.5, 0.0, 0.0), ValueError, "guess:"),
    ("0.5", TypeError, "guess:"),
    ((0.5, 0.0, 0.0, 0.0, 0.0, -0.3, float("nan")), ValueError, "guess[6]:"),
    ((0.5, 0.0, 0.0, 0.0, float("inf"), -0.3, 0.1), ValueError, "guess[4]:"),
    ((0.5, 0.0, 0.0, 0.0, 0.0, -0.3, -0.1), ValueError, "guess[6]:"),
])
def test_bad_guesses_and_costates_are_refused(costates, error, field):
    problem = _raise()
    with pytest.raises(error, match=re.escape(field)):
        problem.solve(guess=costates)
    with pytest.raises(error, match=re.escape(field.replace("guess", "costates"))):
        problem.propagate(costates)


# --- Solving ----------------------------------------------------------------------------------------------------------

def test_spiral_follows_the_rocket_equation(spiral):
    problem, transfer = spiral
    assert transfer.converged and transfer.automatic_guess and transfer.reason == ""
    m0, c, thrust = 1000.0, 3000.0 * G0, 0.5
    v0, v1 = math.sqrt(MU / 7000e3), math.sqrt(MU / 9000e3)
    assert transfer.dv_mps == pytest.approx(v0 - v1, rel=1e-6)
    assert transfer.propellant_kg == pytest.approx(m0 * (1.0 - math.exp(-transfer.dv_mps / c)), rel=1e-9)
    assert transfer.tof_days * 86400.0 * thrust == pytest.approx(transfer.propellant_kg * c, rel=1e-9)
    # Along the spiral: the mass flow is constant and the circular speed falls by the velocity increment spent.
    t = transfer.trajectory
    assert t["mass_kg"] == pytest.approx(m0 - t["t_days"] * 86400.0 * thrust / c, rel=1e-9)
    speed = v0 - c * np.log(m0 / t["mass_kg"])
    assert t["a_m"] == pytest.approx(MU / speed ** 2, rel=1e-10)
    assert np.all(t["e"] < 1e-12) and np.all(t["i_deg"] < 1e-12)
    assert t["t_days"][-1] == pytest.approx(transfer.tof_days, rel=1e-9)
    assert t["L_deg"][-1] / 360.0 == pytest.approx(transfer.revolutions, rel=1e-9)
    assert (transfer.shadow_days, transfer.eclipse_revolutions) == (0.0, 0.0) and np.all(t["shadow_fraction"] == 0.0)


def test_fields_of_the_trajectory_agree_with_one_another():
    t = _problem(j2=True, samples_per_revolution=24).solve().trajectory
    assert t.dtype.names == tuple(name for name, _ in lt.TRAJECTORY_FIELDS)
    node, pericentre = np.radians(t["raan_deg"]), np.radians(t["raan_deg"] + t["argp_deg"])
    tan_half_i = np.tan(np.radians(t["i_deg"]) / 2.0)
    assert t["ex"] == pytest.approx(t["e"] * np.cos(pericentre), abs=1e-12)
    assert t["ey"] == pytest.approx(t["e"] * np.sin(pericentre), abs=1e-12)
    assert t["hx"] == pytest.approx(tan_half_i * np.cos(node), abs=1e-12)
    assert t["hy"] == pytest.approx(tan_half_i * np.sin(node), abs=1e-12)
    assert np.hypot(np.hypot(t["uT"], t["uN"]), t["uW"]) == pytest.approx(1.0, abs=1e-9)
    assert t["a_m"][0] == pytest.approx(24505.9e3, rel=1e-15) and t["mass_kg"][0] == 1500.0
    assert t["a_m"][-1] == pytest.approx(42164e3, rel=1e-8) and t["i_deg"][-1] < 1e-6


def test_keplerian_fields_agree_with_the_trajectory_file_of_the_same_solve(tmp_path):
    """The elements the package derives from the equinoctial samples against those the solver's own Keplerian
    trajectory file prints (%21.15g), on a transfer that stays eccentric and inclined so that every angle is defined."""
    problem = lt.Problem(_spacecraft(), _orbit(raan_deg=10.0, argp_deg=178.0),
                         lt.Orbit(a_km=30000.0, e=0.3, i_deg=20.0, raan_deg=40.0, argp_deg=90.0),
                         samples_per_revolution=24)
    path = str(tmp_path / "trajectory.txt")
    # The records the problem gives the module, with the file in the format the API does not offer.
    context = problem._context(None, path, None, False)
    context.outputFormat = _main.D_KEPLERIAN
    code, samples = _main.solveTrajectory(problem._definition, context, _main.LtProblemSolution(), False)
    assert code == 0
    trajectory = trajectory_from_samples(samples)
    rows = np.array([line.split() for line in open(path).read().splitlines()
                     if line.strip() and not line.startswith("%")], dtype=float)
    assert rows.shape[0] == len(trajectory) > 1000
    for column, name in enumerate(("a_m", "e", "i_deg", "argp_deg", "raan_deg", "L_deg", "mass_kg"), start=1):
        difference = rows[:, column] - trajectory[name]
        if name in ("argp_deg", "raan_deg"):
            difference = (difference + 180.0) % 360.0 - 180.0
        assert np.all(np.abs(difference) <= 1e-13 * np.abs(trajectory[name])), name


def test_propagating_the_solved_costates_reproduces_the_transfer():
    problem = _problem(j2=True)
    transfer = problem.solve()
    again = problem.propagate(transfer.costates)
    for name in ("a_m", "ex", "ey", "hx", "hy", "mass_kg", "t_days"):
        assert again[name][-1] == pytest.approx(transfer.trajectory[name][-1], rel=1e-9, abs=1e-12)
    # The costates are a guess the solve starts from and stays at.
    warm = problem.solve(guess=transfer.costates)
    assert warm.converged and not warm.automatic_guess
    assert warm.costates == pytest.approx(transfer.costates, rel=1e-6, abs=1e-9)


@pytest.mark.parametrize("solve, code, reason", [
    (lambda: _raise(max_iterations=1).solve(guess=(-0.9, 0.5, 0.5, 0.5, 0.5, 0.9, 0.01)), 2,
     "the solver used up its iterations"),
    # Regression: the reason did not say the limit passed.
    (lambda: _raise(samples_per_revolution=10000).solve(), 92,
     r"trajectory not sampled: 10000 samples per revolution over [0-9.]+ revolutions make [0-9.e+]+ samples, at most "
     r"1e\+06 allowed \(at most [0-9]+ per revolution here\)"),
    # Found before solving: a folder that cannot hold the file.
    (lambda: _raise(trajectory_file=os.path.join(os.devnull, "trajectory.txt")).solve(), 92,
     "cannot write %s: Not a directory" % re.escape(os.path.join(os.devnull, "trajectory.txt"))),
    # An attempt that raises: its code and the error's text, not the code of the attempt before.
    (lambda: _raise().solve(guess=(1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1e3)), 82,
     re.escape("the shooting residuals could not be evaluated (a propagation failed): *** Integration error") + ".*"),
], ids=["iterations", "too many samples", "unwritable folder", "attempt raised"])
def test_a_failed_solve_is_a_transfer_that_says_why(solve, code, reason):
    transfer = solve()
    assert not transfer.converged and transfer.code == code and re.fullmatch(reason, transfer.reason), transfer
    assert len(transfer.trajectory) == 0 and transfer.costates is None and math.isnan(transfer.tof_days)
    with pytest.raises(ValueError, match="no trajectory"):
        transfer.to_csv(os.devnull)


# Regression: with the automatic guess, max_iterations was silently ignored. Limits its solves cannot keep to are
# refused with the reason; a problem's guess keeps the limit.
def test_the_automatic_guess_refuses_an_iteration_limit_it_cannot_keep():
    with pytest.raises(ValueError, match="the iteration limit 18 .* below the 19 iterations each solve of the "
                                         "automatic guess may take"):
        _raise(max_iterations=18).solve()
    assert _raise(max_iterations=19).solve().converged


def test_a_warm_start_from_a_neighbour_is_used_unclipped_and_saves_evaluations():
    # LEO to GEO with J2: λa is far outside the bounds to which a user's guess is clipped.
    def leo_geo(thrust_N):
        return lt.Problem(lt.Spacecraft(mass_kg=2000.0, thrust_N=thrust_N, isp_s=2000.0),
                          initial=lt.Orbit(a_km=6878.137, e=0.0, i_deg=28.5), target=lt.Orbit(42164.0, 0.0, 0.0))

    neighbour = leo_geo(0.5).solve()
    assert neighbour.converged and neighbour.costates[0] > 1.0
    automatic, warm = leo_geo(0.55).solve(), leo_geo(0.55).solve(guess=neighbour.costates, warm=True)
    assert warm.converged and not warm.automatic_guess
    for figure in ("tof_days", "dv_mps", "propellant_kg", "revolutions"):
        assert getattr(warm, figure) == pytest.approx(getattr(automatic, figure), rel=1e-6)
    assert 0 < warm.evaluations < automatic.evaluations
    with pytest.raises(ValueError, match="guess: a warm start needs the solution of a neighbouring problem"):
        leo_geo(0.55).solve(warm=True)


def test_a_problem_file_keeps_its_guess_and_settings():
    problem = lt.Problem.from_xml(os.path.join(ROOT, "examples", "gto_geo.xml"))
    assert problem.spacecraft.__dict__ == dict(mass_kg=1800.0, thrust_N=0.35, isp_s=pytest.approx(1800.0))
    assert problem.initial.perigee_radius_km == pytest.approx(6378.137 + 250.0, rel=1e-12)
    assert problem.target_elements == "orbit" and problem.j2 and problem.attempts == 5
    assert problem.guess == (0.71, 0.74, -0.02, -0.28, 0.03, -0.67, 0.93)
    assert problem.trajectory_file == "gto_geo_trajectory.txt" and problem.report_file == "gto_geo_report.txt"
    assert (problem.epoch, problem.eclipses) == (None, False)


def test_a_problem_file_carries_its_start_epoch_and_eclipses():
    problem = lt.Problem.from_xml(os.path.join(ROOT, "examples", "gto_geo_eclipses.xml"))
    assert problem.epoch == pytest.approx(EQUINOX_2026, abs=JD_TOLERANCE) and problem.eclipses
    assert problem.guess is None


@pytest.mark.parametrize("path", sorted(glob.glob(os.path.join(ROOT, "examples", "*.xml"))), ids=os.path.basename)
def test_examples_solve_through_the_api_by_the_rocket_equation(path):
    problem = lt.Problem.from_xml(path).replace(trajectory_file=None, report_file=None)
    transfer = problem.solve()
    assert transfer.converged, transfer.reason
    m0, c, thrust = problem.spacecraft.mass_kg, problem.spacecraft.isp_s * G0, problem.spacecraft.thrust_N
    assert transfer.propellant_kg == pytest.approx(m0 * (1.0 - math.exp(-transfer.dv_mps / c)), rel=1e-9)
    # The engine burns whenever the spacecraft is out of the shadow. With shadow, the burn time (the mass flow averaged
    # on the sunlit arcs) and the shadow time (averaged on the shadow arcs) add up to the time of flight (averaged on
    # whole revolutions) as far as the 24-point rule resolves the arcs of the eccentric start.
    burn_days = transfer.tof_days - transfer.shadow_days
    tolerance = 2e-5 if transfer.shadow_days > 0.0 else 1e-9
    if problem.objective == "propellant":
        # It coasts besides: the burn time is the samples' thrust-on fraction integrated (by trapezoids) over time.
        burn_days = np.trapz(transfer.trajectory["thrust_fraction"], transfer.trajectory["t_days"])
        tolerance = 1e-3
    assert burn_days * 86400.0 * thrust == pytest.approx(transfer.propellant_kg * c, rel=tolerance)
    assert transfer.trajectory["t_days"][-1] == pytest.approx(transfer.tof_days, rel=1e-9)


def test_the_shadow_fraction_of_the_samples_adds_up_to_the_shadow_time():
    """A raise between equatorial orbits low enough that every revolution meets the shadow: the shadow time is the
    integral of the fraction of each revolution's period spent in shadow."""
    transfer = _raise(epoch="2026-03-20T14:38:17.85", eclipses=True, samples_per_revolution=24).solve()
    assert transfer.converged, transfer.reason
    t = transfer.trajectory
    assert np.all((t["shadow_fraction"] > 0.0) & (t["shadow_fraction"] < 0.5))
    assert np.trapz(t["shadow_fraction"], t["t_days"]) == pytest.approx(transfer.shadow_days, rel=1e-6)
    assert transfer.eclipse_revolutions == pytest.approx(transfer.revolutions, rel=1e-9)


def test_a_problem_file_with_errors_names_the_first_and_counts_the_others(tmp_path):
    text = open(os.path.join(ROOT, "examples", "gto_geo.xml")).read()
    path = tmp_path / "problem.xml"
    path.write_text(text.replace("<mass>1800.0</mass>", "").replace("<thrust>0.35</thrust>", ""))
    with pytest.raises(ValueError) as raised:
        lt.Problem.from_xml(str(path))
    message = str(raised.value)
    assert message.startswith(str(path) + ": spacecraft: no ") and "\n" not in message
    assert re.search(r" \(and [1-9][0-9]* more: [^()]*\)$", message)


# --- Results ----------------------------------------------------------------------------------------------------------

def test_csv_round_trip(spiral, tmp_path):
    _, transfer = spiral
    path = tmp_path / "spiral.csv"
    transfer.to_csv(str(path))
    assert path.read_text().splitlines()[0] == ",".join(name for name, _ in lt.TRAJECTORY_FIELDS)
    back = np.genfromtxt(str(path), delimiter=",", names=True)
    assert back.dtype.names == transfer.trajectory.dtype.names
    for name in back.dtype.names:
        assert np.array_equal(back[name], transfer.trajectory[name]), name


def test_plot_builds_a_figure_without_touching_pyplot():
    code = """
import matplotlib, sys
import lowthrust as lt
backend = matplotlib.get_backend()
problem = lt.Problem(lt.Spacecraft(1000.0, 0.5, 3000.0), lt.Orbit(7000.0, 0.0, 0.0), lt.Orbit(9000.0, 0.0, 0.0),
                     j2=False)
figure = problem.solve().plot()
assert "matplotlib.pyplot" not in sys.modules and matplotlib.get_backend() == backend
print(type(figure).__module__, type(figure).__name__)
"""
    completed = subprocess.run([sys.executable, "-c", code], env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout.split() == ["matplotlib.figure", "Figure"]


def _panels(figure):
    return [next(axis for axis in figure.axes if axis.get_label() == name) for name in PANELS]


def test_figure_panels(spiral):
    _, transfer = spiral
    figure = transfer.plot()
    radii, eccentricity, inclination, mass, psi_map, xi_map, psi, xi = _panels(figure)
    assert [line.get_label() for line in radii.lines] == ["a", "perigee radius", "apogee radius"]
    assert [axis.get_ylabel() for axis in (eccentricity, inclination, mass)] == [
        "eccentricity [-]", "inclination [deg]", "mass [kg]"]
    # A constant eccentricity of zero reads as such: no offset or power label, a range of plain values.
    figure.canvas.draw()
    for axis in (eccentricity, inclination):
        assert axis.yaxis.get_offset_text().get_text() == ""
        low, high = axis.get_ylim()
        assert low == 0.0 and high >= 1e-3
    # The first, a middle and the last revolution, the last one whole: a last sliver gives way to the one before.
    last = math.floor(transfer.revolutions) - (transfer.revolutions % 1.0 < 0.9)
    for axis in (psi, xi):
        assert [line.get_label().split(",")[0] for line in axis.lines] == [
            "revolution %d" % (k + 1) for k in (0, last // 2, last)]
        assert axis.get_xlim() == (0.0, 360.0)
    for axis in (psi_map, xi_map):
        assert axis.get_xlim() == (0.0, 360.0) and axis.get_ylim() == (0.0, transfer.tof_days)


@pytest.mark.parametrize("shadowed, seasons", [
    ([], []),
    ([0, 1, 2, 3, 4], [(0.0, 4.0)]),
    ([2], [(1.5, 2.5)]),  # one sample: halfway to its neighbours
    ([0, 1], [(0.0, 1.5)]),
    ([3, 4], [(2.5, 4.0)]),
    ([0, 2, 3], [(0.0, 0.5), (1.5, 3.5)]),
])
def test_eclipse_seasons_are_the_runs_of_samples_with_shadow(shadowed, seasons):
    days = np.arange(5.0)
    fraction = np.zeros(5)
    fraction[shadowed] = 0.04
    assert eclipse_seasons(days, fraction) == seasons


def test_the_figure_shades_the_eclipse_seasons_on_the_panels_against_time():
    days = np.linspace(0.0, 100.0, 201)
    trajectory = np.zeros(len(days), dtype=TRAJECTORY_DTYPE)
    trajectory["t_days"] = days
    trajectory["a_m"] = 7e6 + 2e4 * days
    trajectory["mass_kg"] = 1000.0 - 0.5 * days
    trajectory["L_deg"] = 3600.0 * days
    trajectory["shadow_fraction"] = np.where((days >= 20.0) & (days <= 40.0) | (days == 70.0), 0.05, 0.0)
    transfer = lt.Transfer.solved(True, "time", trajectory, (0.0,) * 7, 1, 96.5 / 50.0, dv_mps=1000.0, tof_days=100.0,
                                  revolutions=1000.0, shadow_days=3.5, eclipse_revolutions=70.0)
    figure = transfer.plot()
    assert [text.get_text() for text in figure.texts][0].endswith(", 3.50 days in shadow")
    radii, eccentricity, inclination, mass, _, _, psi, xi = _panels(figure)
    for axis in (radii, eccentricity, inclination, mass):
        spans = []
        for patch in axis.patches:
            x = patch.get_patch_transform().transform(patch.get_path().vertices)[:, 0]
            spans.append((x.min(), x.max()))
        assert sorted(spans) == [(19.75, 40.25), (69.75, 70.25)]
    assert "eclipse season" in [text.get_text() for text in radii.get_legend().get_texts()]
    assert not psi.patches and not xi.patches


def test_readme_example_runs_as_written(tmp_path):
    readme = open(os.path.join(ROOT, "README.md")).read()
    section = readme[readme.index("## From Python"):]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    os.symlink(os.path.join(ROOT, "examples"), str(tmp_path / "examples"))
    completed = subprocess.run([sys.executable, "-c", code], cwd=str(tmp_path),
                               env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, universal_newlines=True, timeout=120)
    assert completed.returncode == 0, completed.stderr
    assert (tmp_path / "transfer.png").stat().st_size > 0 and (tmp_path / "transfer.csv").stat().st_size > 0


# The slips of a new user: an MJD for a Julian date is refused with its date as an MJD, the names the report writes
# are taken for the objective, and an inclination typed in radians in a degree field is warned of, naming it.
def test_the_slips_of_a_new_user_are_named():
    with pytest.raises(ValueError, match=r"^epoch: 61119.6 is a Julian date before the year 1: is it a modified "
                                         r"Julian date\? As an MJD it is 2026-03-20T14:24:00.000Z, the Julian date "
                                         r"2461120.1$"):
        _problem(epoch=61119.6)
    assert _problem(objective="MIN_TIME").objective == "time"
    assert _problem(objective="MIN PROPELLANT", duration_days=400.0).objective == "propellant"
    initial = lt.Orbit.from_altitudes(apogee_altitude_km=35786.0, perigee_altitude_km=250.0, i_deg=27.0)
    slip = _problem(initial=initial, target=lt.Orbit(42164.137, 0.0, 0.4712))
    assert slip.warnings == ("target.i_deg 0.4712: 27 deg in radians, the initial orbit's inclination: was it typed "
                             "in radians?",)
    assert _problem(initial=initial, target=lt.Orbit(42164.137, 0.0, 0.5)).warnings == ()
