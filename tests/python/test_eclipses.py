"""Transfers with the thrust off in the Earth's shadow: against the same transfers without eclipses, and the time of
flight split into burn time and time in shadow."""
import math
import os

import pytest

import _main

MU = 3.986004418e14
RADIUS = 6378137.0
G0 = 9.80665
DEGREE = math.pi / 180.0
EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "examples")
# The March equinox and the June solstice of 2026 (UTC), as Julian dates.
MARCH_EQUINOX = 2461120.1099
JUNE_SOLSTICE = 2461212.8474


def _solve(definition, context):
    solution = _main.LtProblemSolution()
    return _main.solve(definition, context, solution, False), solution


def _quiet(context):
    context.verbose = 0
    context.outputFilename = ""
    context.reportFilename = ""
    context.automaticGuess = True
    return context


def _burn_days(definition, solution):
    """The time the engine runs, from the propellant the rocket equation gives for the solution's velocity change."""
    propulsion = definition.spacecraft.propulsion
    mass = definition.state0.mass
    propellant = mass * (1.0 - math.exp(-solution.dvcost / propulsion.g0Isp))
    return propellant * propulsion.g0Isp / propulsion.Fth / 86400.0


def _with_eclipses(definition, epoch):
    definition.eclipses = True
    definition.epoch = epoch
    return definition


def test_a_transfer_that_never_meets_the_shadow_is_the_one_without_eclipses():
    # A polar orbit whose plane faces the Sun at the equinox (the node a quarter turn from the Sun): the Earth's shadow
    # stays far below it during the few days of the raise.
    definition = _main.LtProblemDefinition()
    definition.mu = MU
    definition.radius = RADIUS
    definition.spacecraft = _main.SpacecraftData("test", _main.ThrusterData(1.0, 3000.0 * G0), 200.0)
    definition.state0 = _main.State(9000e3, 0.0, 90.0 * DEGREE, 0.0, 90.0 * DEGREE, 0.0, None, MU)
    definition.state0.mass = 200.0
    definition.statef = _main.State(11000e3, 0.0, 90.0 * DEGREE, 0.0, 90.0 * DEGREE, 0.0, None, MU)
    definition.constraintType = _main.C_ORBIT
    context = _quiet(_main.LtProblemContext())
    code, sunlit = _solve(definition, context)
    assert code == 0
    code, eclipsed = _solve(_with_eclipses(definition, MARCH_EQUINOX), context)
    assert code == 0
    assert eclipsed.shadowDuration == 0.0 and eclipsed.eclipseRevolutions == 0.0
    for x, y in zip(eclipsed.solution, sunlit.solution):
        assert x == pytest.approx(y, rel=1e-9, abs=1e-12)
    # Without eclipses the time of flight is the burn time; with them it is integrated, over the whole revolutions.
    assert eclipsed.duration == pytest.approx(sunlit.duration, rel=1e-9)
    assert eclipsed.dvcost == pytest.approx(sunlit.dvcost, rel=1e-9)


@pytest.mark.parametrize("epoch", [MARCH_EQUINOX, JUNE_SOLSTICE], ids=["March equinox", "June solstice"])
def test_gto_to_geo_with_eclipses_is_longer_by_its_time_in_shadow(epoch):
    definition, context, _ = _main.readProblem(os.path.join(EXAMPLES, "gto_geo.xml"))
    _quiet(context)
    code, sunlit = _solve(definition, context)
    assert code == 0
    code, eclipsed = _solve(_with_eclipses(definition, epoch), context)
    assert code == 0
    assert eclipsed.shadowDuration > 0.5
    assert 0.0 < eclipsed.eclipseRevolutions < eclipsed.nbRevolutions
    assert eclipsed.duration > sunlit.duration
    # Three quadratures of the revolution (the whole of it, the sunlit arc, the shadow arc) share the time between
    # them as far as 24 points resolve the eccentric start.
    burn = _burn_days(definition, eclipsed)
    assert burn + eclipsed.shadowDuration == pytest.approx(eclipsed.duration, rel=2e-5)


# Start dates of gto_geo_eclipses.xml, in days from its own epoch, where shadow instants fall awkwardly for the solve:
# 2026-04-28 (Julian date 2461159.1), where the search for an instant heading for a season's boundary ran past the end
# of the transfer; the 14th of 37 steps over a year; and a day where the Newton steps stall at residuals of a few 1e-9,
# the integration's noise, which no step reduces.
AWKWARD_DAYS = [2461159.1 - 2461120.1099288194, 365.0 / 36.0 * 13.0, 130.0]


@pytest.mark.parametrize("days", AWKWARD_DAYS, ids=["2026-04-28", "+131.806 d", "+130 d"])
def test_the_eclipse_example_solves_on_dates_where_shadow_instants_fall_awkwardly(days):
    definition, context, _ = _main.readProblem(os.path.join(EXAMPLES, "gto_geo_eclipses.xml"))
    _quiet(context)
    definition.epoch += days
    solution = _main.LtProblemSolution()
    code, samples = _main.solveTrajectory(definition, context, solution, False)
    assert code == 0
    # The trajectory of the costates found ends on the geostationary orbit (the target of the file), to the accuracy
    # a solve accepts (1e-7 of the residuals, in units of the target's semi-major axis).
    assert samples["a_m"][-1] == pytest.approx(42164137.0, rel=1e-6)
    for component in ("ex", "ey", "hx", "hy"):
        assert abs(samples[component][-1]) < 1e-6
    assert solution.shadowDuration > 0.5
    assert _burn_days(definition, solution) + solution.shadowDuration == pytest.approx(solution.duration, rel=2e-5)


def test_the_samples_share_of_the_period_in_shadow_adds_up_to_the_time_in_shadow():
    definition, context, _ = _main.readProblem(os.path.join(EXAMPLES, "gto_geo.xml"))
    _quiet(context)
    code, samples = _main.solveTrajectory(_with_eclipses(definition, MARCH_EQUINOX), context,
                                          _main.LtProblemSolution(), False)
    assert code == 0
    solution = _main.LtProblemSolution()
    assert _main.solve(definition, context, solution, False) == 0
    fraction, days = samples["shadow_fraction"], samples["t_days"]
    assert fraction.min() == 0.0 and 0.0 < fraction.max() < 0.1
    # The trapezoidal rule over the samples, 20 a revolution, against the solve's own quadrature of the shadow arcs.
    in_shadow = float(((fraction[1:] + fraction[:-1]) * (days[1:] - days[:-1])).sum() / 2.0)
    assert in_shadow == pytest.approx(solution.shadowDuration, rel=1e-3)


def test_a_shadow_too_large_for_the_transfer_without_it_is_grown_from_nothing(core_log):
    # A body of 20000 km radius, a raise from 21000 km to 60000 km in its equatorial plane at the equinox: the first
    # revolutions spend nearly a third of their time in shadow, too far from the transfer without eclipses for the
    # solve to start there; the shadow is brought on from nothing.
    definition = _main.LtProblemDefinition()
    definition.mu = MU
    definition.radius = 20000e3
    definition.spacecraft = _main.SpacecraftData("test", _main.ThrusterData(0.3, 2000.0 * G0), 1000.0)
    definition.state0 = _main.State(21000e3, 0.0, 0.0, 0.0, 0.0, 0.0, None, MU)
    definition.state0.mass = 1000.0
    definition.statef = _main.State(60000e3, 0.0, 0.0, 0.0, 0.0, 0.0, None, MU)
    definition.constraintType = _main.C_ORBIT
    context = _quiet(_main.LtProblemContext())
    code, sunlit = _solve(definition, context)
    assert code == 0
    solution = _main.LtProblemSolution()
    assert _main.solve(_with_eclipses(definition, MARCH_EQUINOX), context, solution, True) == 0
    assert "growing the shadow" in core_log.text()
    assert solution.duration > sunlit.duration
    # On circular orbits the quadratures are exact: the time of flight is the burn time and the time in shadow.
    burn = _burn_days(definition, solution)
    assert burn + solution.shadowDuration == pytest.approx(solution.duration, rel=1e-8)


# Regression: a start inside the span of the Sun's formula whose transfer ran past its end was solved without a word.
# It is solved, with a warning naming the epoch and the date the transfer ends.
def test_a_transfer_that_runs_past_the_suns_span_is_warned_of():
    import lowthrust as lt

    problem = lt.Problem(lt.Spacecraft(1000.0, 0.5, 3000.0), lt.Orbit(7000.0, 0.0, 0.0), lt.Orbit(9000.0, 0.0, 0.0),
                         j2=False, epoch="2199-12-25", eclipses=True)
    assert problem.warnings == ()
    transfer = problem.solve()
    assert transfer.converged, transfer.reason
    assert transfer.warning.startswith("epoch: the transfer ends on 2200-01-")
    assert transfer.warning.endswith(", past the span of the Sun's position for eclipses, 1800-01-01 to 2200-01-01 "
                                     "(Julian dates 2378496.5 to 2524593.5): its last shadows are extrapolated")
    assert problem.replace(epoch="2199-11-01").solve().warning is None
