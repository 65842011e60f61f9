"""Solving without a user guess: closed forms, invariants, the better extremal and a random set of transfers."""
import glob
import math
import os
import random

import pytest

import _main

MU = 3.986004418e14
J2 = 1.08263e-3
RADIUS = 6378137.0
G0 = 9.80665
DAY = 86400.0
GEO = 42164137.0
CONSTRAINTS = (_main.C_ORBIT, _main.C_ENERGY, _main.C_SMA_ECC_INC, _main.C_SMA_ECC_INC_RAAN, _main.C_SMA_ECC_INC_AOP)
EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "examples")


def _orbit(a, e=0.0, inclination=0.0, aop=0.0, raan=0.0, mass=0.0):
    state = _main.State(a, e, inclination, aop, raan, 0.0, None, MU)
    state.mass = mass
    return state


def _problem(initial, target, constraint=_main.C_ORBIT, mass=1000.0, thrust=0.5, isp=3000.0, j2=0.0):
    """A problem in SI units whose guess is left to the solver."""
    definition = _main.LtProblemDefinition()
    definition.mu = MU
    definition.cj2 = j2
    definition.radius = RADIUS
    definition.spacecraft = _main.SpacecraftData("test", _main.ThrusterData(thrust, isp * G0), mass)
    definition.state0 = initial
    definition.state0.mass = mass
    definition.statef = target
    definition.constraintType = constraint
    context = _main.LtProblemContext()
    context.rTol = 1e-10
    context.automaticGuess = True
    return definition, context


def _solve(definition, context):
    solution = _main.LtProblemSolution()
    return _main.solve(definition, context, solution, False), solution


def _velocity(a):
    return math.sqrt(MU / a)


@pytest.mark.parametrize("a0, a1", [(7000e3, 9000e3), (20000e3, GEO), (GEO, 30000e3), (6800e3, GEO)])
def test_coplanar_circular_transfers_take_the_velocity_difference(a0, a1):
    result, solution = _solve(*_problem(_orbit(a0), _orbit(a1)))
    assert result == 0
    assert solution.dvcost == pytest.approx(abs(_velocity(a0) - _velocity(a1)), rel=1e-6)


@pytest.mark.parametrize("a0, a1, degrees", [(7000e3, GEO, 28.5), (24000e3, GEO, 10.0), (GEO, 26560e3, 55.0)])
def test_inclined_circular_transfers_beat_edelbaum_by_at_most_four_percent(a0, a1, degrees):
    result, solution = _solve(*_problem(_orbit(a0, inclination=math.radians(degrees)), _orbit(a1)))
    assert result == 0
    v0, v1 = _velocity(a0), _velocity(a1)
    edelbaum = math.sqrt(v0 * v0 - 2.0 * v0 * v1 * math.cos(math.pi / 2.0 * math.radians(degrees)) + v1 * v1)
    assert 0.96 * edelbaum <= solution.dvcost < edelbaum


def test_time_of_flight_scales_with_the_inverse_of_the_thrust():
    initial, target = _orbit(7000e3, 0.01, math.radians(5.0)), _orbit(9000e3)
    durations = []
    for thrust in (0.5, 0.125):
        result, solution = _solve(*_problem(initial, target, thrust=thrust))
        assert result == 0
        durations.append(solution.duration * thrust)
    assert durations[1] == pytest.approx(durations[0], rel=1e-6)


def _random_transfer(rng):
    """A realistic transfer: GTO-like to GEO, circular raises and lowerings with plane changes, eccentric targets and
    high elliptic orbits, with any constraint type, with or without J2, over a wide range of spacecraft."""
    kind = rng.choice(("gto", "raise", "lower", "eccentric", "heo"))
    deg = math.radians
    angle = lambda: rng.uniform(0.0, 2.0 * math.pi)  # noqa: E731
    if kind == "gto":
        perigee = RADIUS + rng.uniform(200e3, 2000e3)
        apogee = RADIUS + rng.uniform(30000e3, 40000e3)
        initial = _orbit(0.5 * (perigee + apogee), (apogee - perigee) / (apogee + perigee), deg(rng.uniform(0, 28.5)),
                         angle(), angle())
        target = _orbit(GEO, rng.choice((0.0, rng.uniform(0.0, 0.01))), deg(rng.uniform(0.0, 1.0)), angle(), angle())
    elif kind in ("raise", "lower"):
        low, high = RADIUS + rng.uniform(400e3, 2000e3), RADIUS + rng.uniform(5000e3, 36000e3)
        a0, a1 = (low, high) if kind == "raise" else (high, low)
        initial = _orbit(a0, rng.uniform(0.0, 0.005), deg(rng.uniform(0.0, 60.0)), angle(), angle())
        target = _orbit(a1, rng.uniform(0.0, 0.005), deg(rng.uniform(0.0, 60.0)), angle(), angle())
    elif kind == "eccentric":
        a0 = RADIUS + rng.uniform(600e3, 3000e3)
        initial = _orbit(a0, rng.uniform(0.0, 0.01), deg(rng.uniform(0.0, 50.0)), angle(), angle())
        a1 = rng.uniform(15000e3, 30000e3)
        target = _orbit(a1, rng.uniform(0.1, 0.5), deg(rng.uniform(0.0, 50.0)), angle(), angle())
    else:
        perigee = RADIUS + rng.uniform(500e3, 3000e3)
        apogee = RADIUS + rng.uniform(20000e3, 40000e3)
        initial = _orbit(0.5 * (perigee + apogee), (apogee - perigee) / (apogee + perigee), deg(rng.uniform(40, 65)),
                         angle(), angle())
        target = _orbit(rng.uniform(20000e3, 30000e3), rng.uniform(0.0, 0.3), deg(rng.uniform(40.0, 65.0)), angle(),
                        angle())
    mass = rng.uniform(200.0, 5000.0)
    return kind, _problem(initial, target, constraint=rng.choice(CONSTRAINTS), mass=mass,
                          thrust=rng.uniform(0.05, 2.0), isp=rng.uniform(1200.0, 4000.0),
                          j2=J2 if rng.random() < 0.5 else 0.0)


def test_random_realistic_transfers_converge_without_a_guess():
    rng = random.Random(20261215)
    cases = [_random_transfer(rng) for _ in range(40)]
    failures = []
    for index, (kind, (definition, context)) in enumerate(cases):
        result, solution = _solve(definition, context)
        if result != 0:
            failures.append((index, kind, definition.constraintType, definition.cj2 != 0.0))
            continue
        # A physical transfer: the propellant of the rocket equation for the reported velocity increment.
        c = definition.spacecraft.propulsion.g0Isp
        burn = definition.state0.mass * c / definition.spacecraft.propulsion.Fth * (1.0 - math.exp(-solution.dvcost / c))
        assert solution.duration * DAY == pytest.approx(burn, rel=1e-6)
    assert len(failures) <= 0.03 * len(cases), failures


@pytest.mark.parametrize("constraint", [_main.C_SMA_ECC_INC, _main.C_SMA_ECC_INC_RAAN])
def test_free_pericentre_transfer_is_not_longer_than_the_fixed_ones(constraint):
    # GTO to a slightly eccentric orbit: with the pericentre free the transfer can end with any pericentre, so it is
    # no longer than the transfer to any one of them.
    initial = _orbit(24396e3, 0.7283, math.radians(6.0), math.radians(178.0))
    target = _orbit(GEO, 0.05, 0.0)
    result, free = _solve(*_problem(initial, target, constraint=constraint, thrust=0.35, mass=1800.0, isp=1800.0))
    assert result == 0
    for aop_degrees in range(0, 360, 45):
        fixed_target = _orbit(GEO, 0.05, 0.0, math.radians(aop_degrees))
        result, fixed = _solve(*_problem(initial, fixed_target, thrust=0.35, mass=1800.0, isp=1800.0))
        if result == 0:
            assert free.duration <= fixed.duration * (1.0 + 1e-9), aop_degrees


@pytest.mark.parametrize("path", sorted(glob.glob(os.path.join(EXAMPLES, "*.xml"))), ids=os.path.basename)
def test_every_example_solves_without_its_guess(path):
    definition, context = _main.readXml(path)
    context.automaticGuess = True
    context.outputFilename = ""
    context.reportFilename = ""
    result, solution = _solve(definition, context)
    assert result == 0 and solution.duration > 0.0


def test_a_warm_start_from_a_neighbour_solves_with_few_evaluations_and_unclipped():
    # LEO to GEO at 28.5 deg with J2: λa is about 5.8, far outside the bounds a user's guess is clipped to.
    initial, target = _orbit(6878137.0, 0.0, math.radians(28.5)), _orbit(GEO)
    definition, context = _problem(initial, target, mass=2000.0, thrust=0.5, isp=2000.0, j2=J2)
    result, solved = _solve(definition, context)
    assert result == 0 and abs(solved.solution[0]) > 1.0
    neighbour, neighbour_context = _problem(initial, target, mass=2000.0, thrust=0.55, isp=2000.0, j2=J2)
    automatic = _solve(neighbour, neighbour_context)[1]
    warm = _main.LtProblemSolution()
    code, samples = _main.solveFromStart(neighbour, neighbour_context, warm, list(solved.solution), False)
    assert code == 0 and samples is not None
    # The same transfer as found from the problem alone, in fewer residual evaluations: a clipped start would fail
    # and fall back to the automatic strategy, which costs more.
    assert warm.duration == pytest.approx(automatic.duration, rel=1e-6)
    assert warm.evaluations < automatic.evaluations
    # A start far from any solution falls back to the automatic strategy.
    far = _main.LtProblemSolution()
    assert _main.solveFromStart(neighbour, neighbour_context, far, [0.0, 0.0, 0.0, 0.0, 0.0, -50.0, 0.01], False)[0] == 0
    assert far.duration == pytest.approx(automatic.duration, rel=1e-6)


@pytest.mark.parametrize("start", [[1.0] * 6, [1.0, 0.0, 0.0, 0.0, 0.0, float("nan"), 1.0]])
def test_a_warm_start_must_be_seven_finite_values(start):
    definition, context = _problem(_orbit(7000e3), _orbit(9000e3))
    with pytest.raises(ValueError):
        _main.solveFromStart(definition, context, _main.LtProblemSolution(), start, False)


def test_a_warm_start_to_a_circular_target_with_free_angles_does_not_stall():
    # With a free pericentre a circular target is a double root of e² − e_t²: the warm start solves the constraint in
    # its well-posed form, as the automatic strategy does, instead of stalling and falling back.
    initial = _orbit(24396e3, 0.7283, math.radians(6.0), math.radians(178.0))
    solved = _solve(*_problem(initial, _orbit(GEO), _main.C_SMA_ECC_INC, mass=1800.0, thrust=0.35, isp=1800.0,
                              j2=J2))[1]
    neighbour, context = _problem(initial, _orbit(GEO), _main.C_SMA_ECC_INC, mass=1800.0, thrust=0.36, isp=1800.0,
                                  j2=J2)
    automatic = _solve(neighbour, context)[1]
    warm = _main.LtProblemSolution()
    assert _main.solveFromStart(neighbour, context, warm, list(solved.solution), False)[0] == 0
    assert warm.duration == pytest.approx(automatic.duration, rel=1e-6)
    assert warm.evaluations * 2 < automatic.evaluations
