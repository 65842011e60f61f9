"""The samples of a solve and of a propagation in memory: solveTrajectory and propagateTrajectory."""
import gc
import math

import numpy as np
import pytest

import _main

MU = 3.986004418e14
G0 = 9.80665
DEGREE = math.pi / 180.0
KEYS = {"t_days", "a_m", "ex", "ey", "hx", "hy", "L_rad", "mass_kg", "lambda_a", "lambda_ex", "lambda_ey", "lambda_hx",
        "lambda_hy", "lambda_L", "lambda_m", "thrust_level", "uT", "uN", "uW", "psi_deg", "xi_deg", "shadow_fraction",
        "thrust_fraction", "in_shadow"}


def _raise(a1=9000e3, inclination_deg=5.0, mass=1000.0, thrust=0.5, isp=3000.0):
    """An inclined raise from a circular 7000 km orbit to a whole circular orbit, and a guess it solves from."""
    definition = _main.LtProblemDefinition()
    definition.mu = MU
    definition.radius = 6378137.0
    definition.spacecraft = _main.SpacecraftData("test", _main.ThrusterData(thrust, isp * G0), mass)
    definition.state0 = _main.State(7000e3, 0.0, inclination_deg * DEGREE, 0.0, 0.0, 0.0, None, MU)
    definition.state0.mass = mass
    definition.statef = _main.State(a1, 0.0, 0.0, 0.0, 0.0, 0.0, None, MU)
    definition.constraintType = _main.C_ORBIT
    context = _main.LtProblemContext()
    context.rTol = 1e-10
    context.setInitialGuess(0.7, 0.0, 0.0, -0.3, 0.0, 0.16, -0.13)
    return definition, context


def _solve(definition, context):
    solution = _main.LtProblemSolution()
    code, samples = _main.solveTrajectory(definition, context, solution, False)
    return code, solution, samples


def _data_rows(path):
    rows = [line.split() for line in open(path).read().splitlines() if line.strip() and not line.startswith("%")]
    return np.array(rows, dtype=float)


def test_samples_are_one_dimensional_float64_arrays_of_one_length():
    code, solution, samples = _solve(*_raise())
    assert code == 0 and solution.res == 0
    assert set(samples) == KEYS
    lengths = {len(array) for array in samples.values()}
    assert len(lengths) == 1 and lengths.pop() > 1000
    for name, array in samples.items():
        assert isinstance(array, np.ndarray) and array.dtype == np.float64 and array.ndim == 1, name
        assert array.flags.c_contiguous and array.flags.writeable, name
        assert np.all(np.isfinite(array)), name
    # Each solve hands out arrays of its own.
    _, _, again = _solve(*_raise())
    assert again["a_m"] is not samples["a_m"] and np.array_equal(again["a_m"], samples["a_m"])
    # The arrays of a solve share their memory: one of them kept alone keeps its values, and writing to one changes no
    # other.
    kept, expected = again["mass_kg"], again["mass_kg"].copy()
    again["t_days"][:] = -1.0
    assert np.array_equal(again["mass_kg"], expected)
    del again
    gc.collect()
    assert _solve(*_raise(a1=9500e3))[0] == 0  # other samples, which would land in memory given back
    assert np.array_equal(kept, expected)


# The arrays and the trajectory file of the same solve hold the same samples, to the file's printed precision: the
# file's longitude is in degrees, its command columns the same direction and angles.
def test_samples_equal_the_trajectory_file_of_the_same_solve(tmp_path):
    definition, context = _raise()
    context.outputFilename = str(tmp_path / "trajectory.txt")
    context.outputFormat = _main.D_EQUINOCTIAL
    context.outputNbOfPoints = 20
    code, _, samples = _solve(definition, context)
    assert code == 0
    rows = _data_rows(context.outputFilename)
    assert rows.shape == (len(samples["t_days"]), 21)
    columns = [("t_days", 1.0, 0.0, 6e-12), ("a_m", 1.0, 1e-14, 0.0), ("ex", 1.0, 1e-14, 1e-20),
               ("ey", 1.0, 1e-14, 1e-20), ("hx", 1.0, 1e-14, 1e-20), ("hy", 1.0, 1e-14, 1e-20),
               ("L_rad", 180.0 / math.pi, 1e-14, 1e-20), ("mass_kg", 1.0, 1e-14, 0.0)]
    columns += [(name, 1.0, 1e-10, 1e-300) for name in ("lambda_a", "lambda_ex", "lambda_ey", "lambda_hx",
                                                        "lambda_hy", "lambda_L", "lambda_m")]
    columns += [(name, 1.0, 0.0, 6e-9) for name in ("thrust_level", "uT", "uN", "uW", "psi_deg", "xi_deg")]
    for index, (name, factor, rel, abs_) in enumerate(columns):
        np.testing.assert_allclose(rows[:, index], samples[name] * factor, rtol=rel, atol=abs_, err_msg=name)


def test_samples_are_spaced_by_outputNbOfPoints_per_revolution():
    definition, context = _raise()
    for points in (10, 40):
        context.outputNbOfPoints = points
        code, solution, samples = _solve(definition, context)
        assert code == 0
        revolutions = solution.nbRevolutions
        assert samples["L_rad"][-1] == pytest.approx(2.0 * math.pi * revolutions, rel=1e-12)
        count = len(samples["L_rad"])
        assert points * revolutions - 1 <= count <= points * revolutions + 3, points
        gaps = np.diff(samples["L_rad"])
        assert np.all(gaps > 0.0) and np.all(gaps <= 2.0 * 2.0 * math.pi / points * (1 + 1e-9))


def test_a_failed_solve_gives_no_samples():
    # The dry mass (15 % of the constructor's 1000 kg) leaves 10 kg of propellant for a 3 km/s transfer.
    definition, context = _raise(a1=20000e3, inclination_deg=0.0)
    context.setInitialGuess(0.5, 0.0, 0.0, 0.0, 0.0, 0.2, -0.3)
    definition.state0.mass = 160.0
    code, solution, samples = _solve(definition, context)
    assert code == -1 and solution.res != 0 and samples is None


def test_solveTrajectory_writes_the_files_that_solve_writes(tmp_path):
    definition, context = _raise()
    context.outputFilename = str(tmp_path / "trajectory.txt")
    context.reportFilename = str(tmp_path / "report.txt")
    assert _solve(definition, context)[0] == 0
    written = {name: (tmp_path / name).read_bytes() for name in ("trajectory.txt", "report.txt")}
    assert _main.solve(definition, context, _main.LtProblemSolution(), False) == 0
    for name, content in written.items():
        assert (tmp_path / name).read_bytes() == content, name
    assert sorted(p.name for p in tmp_path.iterdir()) == ["report.json", "report.txt", "trajectory.txt"]


def test_solveTrajectory_without_file_names_writes_nothing(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    assert _solve(*_raise())[0] == 0
    assert list(tmp_path.iterdir()) == []


def _propagate_solution(definition, context, solution):
    context.initguess = solution.solution
    context.initguess_duration = solution.solution[6]
    return _main.propagateTrajectory(definition, context, False)


# The costates and θ of a solve, propagated from a script, give back its transfer: the final orbit and mass of the
# solve's own samples, and its time of flight.
def test_propagating_the_costates_of_a_solve_reproduces_its_trajectory(capfd):
    definition, context = _raise()
    code, solution, solved = _solve(definition, context)
    assert code == 0
    capfd.readouterr()
    result, propagated = _propagate_solution(definition, context, solution)
    assert result == 1
    for name in ("a_m", "ex", "ey", "hx", "hy", "L_rad", "mass_kg"):
        assert propagated[name][-1] == pytest.approx(solved[name][-1], rel=1e-9, abs=1e-12), name
    assert propagated["t_days"][-1] == pytest.approx(solution.duration, rel=1e-6)
    assert propagated["mass_kg"][-1] == pytest.approx(1000.0 * math.exp(-solution.dvcost / (3000.0 * G0)), rel=1e-9)


# A circular, equatorial start with only λa thrusts tangentially: the mass falls linearly in time and the orbit stays
# circular with a = μ/v², v following the rocket equation.
def test_samples_of_a_circular_spiral_follow_the_rocket_equation():
    definition, context = _raise(inclination_deg=0.0)
    context.setInitialGuess(1.0, 0.0, 0.0, 0.0, 0.0, 0.1, 0.0)
    result, samples = _main.propagateTrajectory(definition, context, False)
    assert result == 1
    c = 3000.0 * G0
    t = samples["t_days"] * 86400.0
    m = samples["mass_kg"]
    np.testing.assert_allclose(m, 1000.0 - 0.5 / c * t, rtol=1e-10)
    v = math.sqrt(MU / 7000e3) - c * np.log(1000.0 / m)
    np.testing.assert_allclose(samples["a_m"], MU / v ** 2, rtol=1e-9)
    np.testing.assert_allclose(samples["uT"], 1.0, atol=1e-12)
    np.testing.assert_allclose(samples["psi_deg"], 0.0, atol=1e-9)
    assert np.all(samples["thrust_level"] == 1.0)
    assert m[-1] < 999.0


def test_a_failed_propagation_gives_no_samples(core_log):
    definition, context = _raise()
    context.setInitialGuess(0.0, 0.0, 0.0, 0.0, 0.0, 0.1, 0.0)  # no costate: no thrust direction
    assert _main.propagateTrajectory(definition, context, True) == (0, None)
    assert core_log.text().endswith("Exception during propagation\n")


def test_too_many_samples_are_refused_before_anything_is_computed(core_log):
    definition, context = _raise()
    context.outputNbOfPoints = 10001
    solution = _main.LtProblemSolution()
    assert _main.solveTrajectory(definition, context, solution, True) == (-1, None)
    assert solution.res == 92
    assert _main.propagateTrajectory(definition, context, True) == (-1, None)
    message = "Trajectory not sampled: 10001 samples per revolution asked, at most 10000 allowed\n"
    assert core_log.text() == message * 2


def test_signatures_and_docstrings():
    assert "(result, samples)" in _main.solveTrajectory.__doc__
    assert "(result, samples)" in _main.propagateTrajectory.__doc__
    with pytest.raises(TypeError):
        _main.propagateTrajectory(*_raise())
    with pytest.raises(TypeError):
        _main.solveTrajectory(*_raise(), False)


def test_a_problem_without_a_target_has_no_units_to_propagate_in(capfd):
    definition, context = _raise()
    definition.statef = _main.State()
    with pytest.raises(RuntimeError, match="^No units for the transfer: .*DU=0,"):
        _main.propagateTrajectory(definition, context, False)
