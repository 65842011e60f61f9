"""Solving transfers: closed forms, invariants of the averaged minimum-time problem, restarts and the report."""
import copy
import math
import os
import random

import pytest

import _main

MU = 3.986004418e14
G0 = 9.80665
DAY = 86400.0


def _problem(a0, a1, inclination=0.0, mass=1000.0, thrust=0.5, isp=3000.0, guess=None):
    """A transfer between circular orbits without J2, to the whole target orbit."""
    definition = _main.LtProblemDefinition()
    definition.mu = MU
    definition.radius = 6378137.0
    definition.spacecraft = _main.SpacecraftData("test", _main.ThrusterData(thrust, isp * G0), mass)
    definition.state0 = _main.State(a0, 0.0, inclination, 0.0, 0.0, 0.0, None, MU)
    definition.state0.mass = mass
    definition.statef = _main.State(a1, 0.0, 0.0, 0.0, 0.0, 0.0, None, MU)
    definition.constraintType = _main.C_ORBIT
    context = _main.LtProblemContext()
    context.rTol = 1e-10
    if guess is None:
        # A tangential spiral sweeps a longitude of about |(a0/a1)^-2 - 1| / (4ε), and θ is ε times it.
        guess = (0.5 if a1 > a0 else -0.5, 0.0, 0.0, 0.0, 0.0, abs((a0 / a1) ** -2 - 1.0) / 4.0, -0.3)
    context.setInitialGuess(*guess)
    return definition, context


def _solve(definition, context, verbose=False):
    solution = _main.LtProblemSolution()
    result = _main.solve(definition, context, solution, verbose)
    return result, solution


def _trajectory_lines(path):
    return [line.split() for line in open(path).read().splitlines() if line.strip() and not line.startswith("%")]


@pytest.mark.parametrize("a0, a1", [(7000e3, 9000e3), (20000e3, 42164e3), (42164e3, 30000e3)])
def test_coplanar_circular_transfer_takes_the_velocity_difference(a0, a1):
    definition, context = _problem(a0, a1)
    result, solution = _solve(definition, context)
    assert result == 0 and solution.res == 0
    dv = abs(math.sqrt(MU / a0) - math.sqrt(MU / a1))
    assert solution.dvcost == pytest.approx(dv, rel=1e-3)
    # Burn time of the rocket equation for that velocity increment.
    c = 3000.0 * G0
    burn = 1000.0 * c / 0.5 * (1.0 - math.exp(-dv / c))
    assert solution.duration * DAY == pytest.approx(burn, rel=1e-3)


def test_inclined_transfer_beats_edelbaums_constant_yaw_by_at_most_four_percent():
    a0, a1, di = 7000e3, 42164e3, math.radians(28.5)
    definition, context = _problem(a0, a1, inclination=di, guess=(1.0, 0.0, 0.0, -0.5, 0.0, 2.0, -1.0))
    result, solution = _solve(definition, context)
    assert result == 0
    v0, v1 = math.sqrt(MU / a0), math.sqrt(MU / a1)
    edelbaum = math.sqrt(v0 * v0 - 2.0 * v0 * v1 * math.cos(math.pi * di / 2.0) + v1 * v1)
    assert 0.96 * edelbaum <= solution.dvcost < edelbaum


def _inclined_raise(tmp_path, thrust, isp):
    definition, context = _problem(7000e3, 9000e3, inclination=math.radians(5.0), thrust=thrust, isp=isp,
                                   guess=(0.7, 0.0, 0.0, -0.3, 0.0, 0.16, -0.13))
    context.outputFilename = str(tmp_path / ("trajectory_%g_%g.txt" % (thrust, isp)))
    result, solution = _solve(definition, context)
    assert result == 0
    last = _trajectory_lines(context.outputFilename)[-1]
    # Seconds per unit of scaled time: initial mass times the velocity unit of the target orbit over the thrust.
    time_scale = 1000.0 * math.sqrt(MU / 9000e3) / thrust
    return solution, float(last[0]), float(last[0]) * DAY / time_scale


def test_invariants_of_the_averaged_minimum_time_problem(tmp_path):
    reference, days, scaled_time = _inclined_raise(tmp_path, 0.5, 3000.0)
    half_thrust, _, _ = _inclined_raise(tmp_path, 0.25, 3000.0)
    other_isp, _, _ = _inclined_raise(tmp_path, 0.5, 1500.0)
    # Thrust enters only through ε: the time of flight scales with 1/F, the costates do not change.
    assert half_thrust.duration * 0.25 == pytest.approx(reference.duration * 0.5, rel=1e-6)
    assert half_thrust.solution == pytest.approx(reference.solution, rel=1e-6)
    # Minimum time is minimum velocity increment, whatever the mass history.
    assert other_isp.dvcost == pytest.approx(reference.dvcost, rel=1e-6)
    # The mass costate starts at minus the scaled time of flight.
    assert reference.solution[5] == pytest.approx(-scaled_time, rel=1e-6)
    # The time of flight from the propellant used equals the one of the time component.
    assert reference.duration == pytest.approx(days, rel=1e-6)


def test_report_holds_the_solution_byte_for_byte(tmp_path):
    definition, context = _problem(7000e3, 9000e3, inclination=math.radians(5.0),
                                   guess=(0.7, 0.0, 0.0, -0.3, 0.0, 0.16, -0.13))
    context.reportFilename = str(tmp_path / "report.txt")
    context.outputFilename = str(tmp_path / "trajectory.txt")
    result, solution = _solve(definition, context)
    assert result == 0
    # The final orbit as the trajectory file gives it (equinoctial: a, ex, ey, hx, hy).
    final = [float(v) for v in _trajectory_lines(context.outputFilename)[-1][1:6]]
    c = 3000.0 * G0
    dm = 1000.0 * (1.0 - math.exp(-solution.dvcost / c))
    epsilon = solution.solution[6] / solution.finalLongitude
    x = solution.solution
    expected = ["<solution>",
                "   <objective>MIN_TIME</objective>",
                "   <constraint>C_ORBIT</constraint>",
                "   <longitude unit=rad>%f</longitude>" % (x[6] / epsilon),
                "   <revs>%.1f</revs>" % (x[6] / epsilon / (2 * math.pi)),
                "   <tof unit=day>%.3f</tof>" % solution.duration,
                "   <dm unit=kg>%.3f<dm>" % dm,
                "   <dv unit=m/s>%.3f</dv>" % solution.dvcost,
                "   <unknown>"]
    expected += ["      <lambda_%d>%.8f</lambda_%d>" % (k + 1, x[k], k + 1) for k in range(6)]
    expected += ["      <theta>%.8f</theta>" % x[6],
                 "   </unknown>",
                 "   <final_state>",
                 "      <sma>%.3f</sma>" % final[0],
                 "      <ex>%.8f</ex>" % final[1],
                 "      <ey>%.8f</ey>" % final[2],
                 "      <hx>%.8f</hx>" % final[3],
                 "      <hy>%.8f</hy>" % final[4],
                 "   </final_state>",
                 "   <scale1>%g</scale1>" % (1000.0 * math.sqrt(MU / 9000e3) / 0.5),
                 "   <scale2>%g</scale2>" % epsilon,
                 "</solution>"]
    with open(context.reportFilename, "rb") as report:
        assert report.read() == ("\n".join(expected) + "\n").encode()


def _mt19937_default_words():
    """The standard Mersenne twister seeded with its default seed 5489, through Python's own generator."""
    state = [5489]
    for i in range(1, 624):
        state.append((1812433253 * (state[-1] ^ (state[-1] >> 30)) + i) & 0xFFFFFFFF)
    generator = random.Random()
    generator.setstate((3, tuple(state + [624]), None))
    while True:
        yield generator.getrandbits(32)


def _restart_guesses(count):
    """The restart vectors: uniforms from two words each, normal deviates of the polar method in pairs."""
    words = _mt19937_default_words()

    def uniform():
        low, high = next(words), next(words)
        return (low + high * 2.0 ** 32) / 2.0 ** 64

    def deviates():
        while True:
            while True:
                y, z = 2.0 * uniform() - 1.0, 2.0 * uniform() - 1.0
                s = y * y + z * z
                if 0.0 < s < 1.0:
                    break
            f = math.sqrt(-2.0 * math.log(s) / s)
            yield y * f
            yield z * f

    normal = deviates()
    guesses = []
    for _ in range(count):
        guess = [next(normal) for _ in range(6)]
        guesses.append(guess + [(next(normal) + 1.0) * 0.5])
    return guesses


def _failing_multistart(attempts, allowed=True):
    definition, context = _problem(7000e3, 9000e3)
    context.maxIter = 0  # every attempt stops after its first step with the iteration-limit code
    context.initGuessMultiStart = allowed
    context.initGuessMultiStartMaxAttempts = attempts
    return definition, context


def test_failing_attempts_restart_from_the_same_random_vectors(core_log):
    definition, context = _failing_multistart(3)
    outputs = []
    for _ in range(2):
        result, solution = _solve(definition, context, verbose=True)
        assert result == -1 and solution.res == 2
        outputs.append(core_log.text())
    assert outputs[0] == outputs[1]
    lines = outputs[0].splitlines()
    assert [line for line in lines if line.startswith("MULTISTART")] == ["MULTISTART #0", "MULTISTART #1",
                                                                        "MULTISTART #2"]
    expected = ["xInitguess = " + "".join("%f " % value for value in guess) for guess in _restart_guesses(2)]
    assert [line for line in lines if line.startswith("xInitguess")] == expected


@pytest.mark.parametrize("attempts, allowed", [(1, True), (5, False)])
def test_a_single_attempt_without_restarts(core_log, attempts, allowed):
    definition, context = _failing_multistart(attempts, allowed)
    result, solution = _solve(definition, context, verbose=True)
    out = core_log.text()
    assert result == -1 and solution.res == 2
    assert "MULTISTART" not in out and "xInitguess" not in out
    assert out.count("res = 2") == 1


def _snapshot(record):
    """Every script-visible value of a record, records inside it included."""
    values = {}
    for name in dir(record):
        if name.startswith("_"):
            continue
        value = getattr(record, name)
        if callable(value):
            continue
        if hasattr(value, "__dict__") or type(value).__module__ == "_main" and not isinstance(value, int):
            values[name] = _snapshot(value)
        else:
            values[name] = copy.copy(value)
    return values


def test_solve_changes_neither_the_definition_nor_the_context(tmp_path):
    definition, context = _problem(7000e3, 9000e3)
    context.reportFilename = str(tmp_path / "report.txt")
    before = (_snapshot(definition), _snapshot(context))
    result, solution = _solve(definition, context)
    assert result == 0
    assert (_snapshot(definition), _snapshot(context)) == before
    assert solution.sProblemName == ""


def test_unknown_constraint_type_fails_before_any_solver_output(core_log):
    definition, context = _problem(7000e3, 9000e3)
    definition.constraintType = _main.TerminalConstraintType(5)
    solution = _main.LtProblemSolution()
    with pytest.raises(RuntimeError, match="^Unknown constraint type!$"):
        _main.solve(definition, context, solution, True)
    out = core_log.text()
    assert out == "Initializing Dynamics...\nInitializing Constraints...\nUnknown constraint type!\n"
    assert solution.res == 0


def test_a_transfer_that_would_exhaust_the_propellant_is_no_solution():
    # 3.1 km/s at 3000 s of specific impulse burns about 10 % of the initial mass.
    definition, context = _problem(7000e3, 20000e3)
    assert _solve(definition, context)[0] == 0
    # The dry mass is 15 % of the constructor's 1000 kg: starting at 160 kg leaves 10 kg of propellant.
    definition.state0.mass = 160.0
    result, solution = _solve(definition, context)
    # The residual evaluation reports a trajectory that cannot be flown, and the solver gives up.
    assert result == -1 and solution.res == 82 and solution.dvcost == 0.0


def test_solve_signature_and_docstring():
    assert "Solve the low-thrust average minimum-time optimal control problem" in _main.solve.__doc__
    with pytest.raises(TypeError):
        _main.solve(_main.LtProblemDefinition(), _main.LtProblemContext(), _main.LtProblemSolution())


def test_a_root_that_flies_the_transfer_backwards_is_no_solution():
    # From this guess the Newton iteration reaches the raise flown backwards: θ < 0 and a mass that grows.
    definition, context = _problem(7000e3, 9000e3, guess=(1.0, 0.0, 0.0, 0.0, 0.0, 0.05, -0.13))
    context.initGuessMultiStart = False
    result, solution = _solve(definition, context)
    assert result == -1 and solution.res == 90
    # With restarts, the next attempts go on and find the raise.
    context.initGuessMultiStart = True
    context.initGuessMultiStartMaxAttempts = 10
    result, solution = _solve(definition, context)
    assert result == 0 and solution.duration > 0.0
    assert solution.dvcost == pytest.approx(math.sqrt(MU / 7000e3) - math.sqrt(MU / 9000e3), rel=1e-6)
