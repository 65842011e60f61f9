"""The script function propagate: trajectory files of averaged minimum-time propagations, messages and result codes.

A script's propagation runs with six 1.0 values as unit record, so the canonical units of the dynamics are the SI
units themselves: the dynamics, which work with a gravitational parameter of 1 and a thrust acceleration folded into
ε = 1, then integrate a spacecraft thrusting 1 N around a body of μ = 1 m³/s². The physical checks below use exactly
that body and thruster (mu = 1, Fth = 1 N), for which the files describe the motion consistently. Transfers in Earth
units, with the units the solve driver passes, are checked through the driver operation in the C++ tests.
"""
import math

import pytest

import _main

TWO_PI = 2.0 * math.pi
SECONDS_PER_DAY = 86400.0
MASS = 1000.0      # kg; with 1 N the acceleration is 1e-3 of the gravity at 1 m
EXHAUST = 10.0     # m/s
REVOLUTIONS = 20
CARTESIAN = _main.OrbitRepresentation(2)  # no script name


def make_problem(orbit=(1.0, 0.0, 0.0, 0.0, 0.0, 0.0), costates=(1.0, 0.0, 0.0, 0.0, 0.0), revolutions=REVOLUTIONS):
    definition = _main.LtProblemDefinition()
    definition.mu = 1.0
    definition.radius = 1.0
    definition.spacecraft = _main.SpacecraftData("probe", _main.ThrusterData(1.0, EXHAUST), MASS)
    definition.state0 = _main.State(*orbit, None, 1.0)
    definition.state0.mass = MASS
    context = _main.LtProblemContext()
    # ε = 1: θ is the true longitude swept, in radians.
    context.setInitialGuess(*costates, TWO_PI * revolutions, 0.0)
    return definition, context


def read_trajectory(path):
    """Header lines, data rows as numbers, and the lines after the data."""
    with open(path) as f:
        lines = f.read().split("\n")
    header = []
    while lines and lines[0].startswith("%"):
        header.append(lines.pop(0))
    end = lines.index("")
    rows = [[float(x) for x in line.split()] for line in lines[:end]]
    return header, rows, lines[end:]


def run(definition, context, path, output_format, points, verbose=False):
    context.outputFilename = str(path)
    context.outputFormat = output_format
    context.outputNbOfPoints = points
    return _main.propagate(definition, context, verbose, None)


def test_circular_spiral_follows_the_rocket_equation(tmp_path):
    definition, context = make_problem()
    path = tmp_path / "spiral.txt"
    assert run(definition, context, path, _main.D_KEPLERIAN, 36) == 1
    header, rows, trailer = read_trajectory(path)
    assert trailer == ["", "%END", ""]
    v0 = 1.0  # circular speed at 1 m around μ = 1
    for t_days, a, e, i, _, _, _, m, *_ in rows:
        t = t_days * SECONDS_PER_DAY
        assert m == pytest.approx(MASS - t / EXHAUST, abs=1e-6)  # Fth/g0Isp = 0.1 kg/s
        v = v0 - EXHAUST * math.log(MASS / m)
        assert a == pytest.approx(1.0 / v ** 2, rel=1e-9)
        assert e < 1e-12 and i == 0.0
    assert rows[-1][7] < MASS - 10.0  # a real spiral: over 10 kg burnt, a grows by a third
    assert rows[-1][1] > 1.3


@pytest.mark.parametrize("points", [8, 36])
def test_samples_per_revolution_of_true_longitude(tmp_path, points):
    definition, context = make_problem()
    path = tmp_path / "samples.txt"
    assert run(definition, context, path, _main.D_KEPLERIAN, points) == 1
    _, rows, _ = read_trajectory(path)
    longitudes = [row[6] for row in rows]
    assert rows[0][0] == 0.0 and longitudes[0] == 0.0            # the start of the run
    assert longitudes[-1] == pytest.approx(360.0 * REVOLUTIONS)   # its end: θ in degrees, never wrapped
    gaps = [b - a for a, b in zip(longitudes, longitudes[1:])]
    assert all(0.0 < gap <= 2.0 * 360.0 / points * (1 + 1e-9) for gap in gaps)
    for revolution in range(REVOLUTIONS):
        inside = [L for L in longitudes if 360.0 * revolution <= L < 360.0 * (revolution + 1)]
        assert points - 2 <= len(inside) <= points + 1, revolution


def _kepler_radius(a, e, mean_anomaly):
    E = mean_anomaly
    for _ in range(50):
        E -= (E - e * math.sin(E) - mean_anomaly) / (1.0 - e * math.cos(E))
    return a * (1.0 - e * math.cos(E))


def test_cartesian_file_describes_the_orbits_of_the_keplerian_file(tmp_path):
    orbit = (1.0, 0.4, 0.3, 0.8, 1.2, 0.0)
    costates = (1.0, 0.2, -0.1, 0.1, 0.05)
    definition, context = make_problem(orbit, costates, revolutions=4)
    cartesian, keplerian = tmp_path / "cartesian.txt", tmp_path / "keplerian.txt"
    assert run(definition, context, cartesian, CARTESIAN, 24) == 1
    assert run(definition, context, keplerian, _main.D_KEPLERIAN, 24) == 1
    _, c_rows, _ = read_trajectory(cartesian)
    _, k_rows, _ = read_trajectory(keplerian)
    assert len(c_rows) == len(k_rows) > 90
    for c, k in zip(c_rows, k_rows):
        assert c[0] == k[0] and c[7] == k[7]  # same sample: time and mass
        r, v = c[1:4], c[4:7]
        a, e, i, aop, raan, L = k[1], k[2], math.radians(k[3]), math.radians(k[4]), math.radians(k[5]), k[6]
        rn = math.sqrt(sum(x * x for x in r))
        h = [r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2], r[0] * v[1] - r[1] * v[0]]
        hn = math.sqrt(sum(x * x for x in h))
        assert 0.5 * sum(x * x for x in v) - 1.0 / rn == pytest.approx(-0.5 / a, rel=1e-11)
        assert hn == pytest.approx(math.sqrt(a * (1.0 - e * e)), rel=1e-11)
        assert h[2] / hn == pytest.approx(math.cos(i), abs=1e-12)
        # The sample's longitude places it on the orbit as a mean longitude.
        assert rn == pytest.approx(_kepler_radius(a, e, math.radians(L) - aop - raan), rel=1e-11)


def _expected_start_lines(definition, context, output_format):
    theta = context.initguess_duration
    g = context.initguess
    a, ex, ey, hx, hy, _ = definition.state0.equinoctialA
    # A script's unit record is all ones: a in metres and the mass in kilograms, unchanged.
    start = [a, ex, ey, hx, hy, 0.0, definition.state0.mass, g[0], g[1], g[2], g[3], g[4], 0.0, g[5], theta, 0.0]
    return ("Propagating: theta0=0. thetaf=%f, format=%d\n" % (theta, output_format) + "S0 = ["
            + "".join("%18.12f " % value for value in start) + "]\n")


def test_messages_of_successful_runs(tmp_path, core_log, capfd):
    definition, context = make_problem(orbit=(2.0, 0.1, 0.2, 0.3, 0.4, 0.5), revolutions=2)
    path = tmp_path / "verbose.txt"
    assert run(definition, context, path, _main.D_EQUINOCTIAL, 10, verbose=True) == 1
    start = _expected_start_lines(definition, context, 4)
    assert core_log.text() == start + "Writing trajectory to file\n"
    assert path.exists()

    # Without a file name: nothing written and no line about writing, even when verbose.
    assert run(definition, context, "", _main.D_EQUINOCTIAL, 10, verbose=True) == 1
    assert core_log.text() == start

    assert run(definition, context, tmp_path / "quiet.txt", _main.D_EQUINOCTIAL, 10) == 1
    assert core_log.text() == ""
    # The extension logs; it writes nothing to the standard streams.
    assert capfd.readouterr() == ("", "")


def test_unwritable_file_is_reported_as_a_failure(tmp_path, core_log):
    definition, context = make_problem(revolutions=2)
    assert run(definition, context, tmp_path / "missing" / "out.txt", _main.D_KEPLERIAN, 10, verbose=True) == -1
    assert [(record.levelname, record.getMessage()) for record in core_log.records()] == [
        ("ERROR", "   Failed writing solution to file!")]


def test_propagation_error_returns_zero_and_writes_no_file(tmp_path, core_log):
    # No costate: the thrust direction is 0/0.
    definition, context = make_problem(costates=(0.0, 0.0, 0.0, 0.0, 0.0), revolutions=2)
    path = tmp_path / "failed.txt"
    assert run(definition, context, path, _main.D_KEPLERIAN, 10, verbose=True) == 0
    out = core_log.text()
    assert out.startswith(_expected_start_lines(definition, context, 1) + "Command contains NaN!.\n")
    assert out.endswith("\nException during propagation\n")
    assert "Writing" not in out
    assert not path.exists()


# Regression: samples per revolution with a format that records nothing used to fail on the first step.
def test_sampling_without_a_recorded_format_runs(tmp_path):
    definition, context = make_problem(revolutions=2)
    assert run(definition, context, "", _main.OrbitRepresentation(0), 100) == 1
    path = tmp_path / "none.txt"
    assert run(definition, context, path, _main.OrbitRepresentation(0), 100) == -1
    assert not path.exists()


@pytest.mark.parametrize("final_state", [[0.0] * 16, 0, "x", _main.State()])
def test_final_state_accepts_only_none(final_state):
    definition, context = make_problem(revolutions=1)
    with pytest.raises(TypeError) as raised:
        _main.propagate(definition, context, False, final_state)
    assert type(raised.value).__name__ == "ArgumentError"


def test_signature_and_docstring():
    definition, context = make_problem(revolutions=1)
    with pytest.raises(TypeError) as raised:
        _main.propagate(definition, context, False)
    assert type(raised.value).__name__ == "ArgumentError"
    with pytest.raises(TypeError):
        _main.propagate(definition=definition, context=context, verbose=False, finalState=None)
    assert "Propagate a minimum-time solution" in _main.propagate.__doc__
    assert _main.propagate(definition, context, False, None) == 1
