"""State records built from Keplerian elements, checked against two-body identities."""
import math
import random

import pytest

import _main

MU = 3.986004418e14


def _norm(v):
    return math.sqrt(sum(x * x for x in v))


def _cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def _orbits():
    rng = random.Random(5489)
    for _ in range(200):
        yield (7e6 + 4e7 * rng.random(), 0.99 * rng.random(), math.pi * rng.random(), 2 * math.pi * rng.random(),
               2 * math.pi * rng.random(), 20 * rng.random() - 10)


def test_cartesian_state_has_the_energy_and_angular_momentum_of_its_elements():
    for a, e, i, w, raan, M in _orbits():
        state = _main.State(a, e, i, w, raan, M, None, MU)
        c = state.cartesian
        r, v = c[:3], c[3:]
        energy = _norm(v) ** 2 / 2 - MU / _norm(r)
        assert energy == pytest.approx(-MU / (2 * a), rel=1e-11)
        h = _cross(r, v)
        assert _norm(h) == pytest.approx(math.sqrt(MU * a * (1 - e * e)), rel=1e-10, abs=1e-6 * math.sqrt(MU * a))
        normal = [math.sin(i) * math.sin(raan), -math.sin(i) * math.cos(raan), math.cos(i)]
        if e < 0.999:
            assert [x / _norm(h) for x in h] == pytest.approx(normal, abs=1e-9)


def test_true_longitude_solves_keplers_equation():
    for a, e, i, w, raan, M in _orbits():
        state = _main.State(a, e, i, w, raan, M, None, MU)
        v = state.equinoctialA[5] - w - raan
        E = 2 * math.atan(math.sqrt((1 - e) / (1 + e)) * math.tan(v / 2))
        residual = math.remainder(E - e * math.sin(E) - M, 2 * math.pi)
        assert abs(residual) < 1e-12


def test_equinoctial_blocks_follow_their_definitions():
    a, e, i, w, raan = 2.4e7, 0.7, 0.5, 1.1, 2.3
    state = _main.State(a, e, i, w, raan, 0.3, None, MU)
    expected = [a, e * math.cos(w + raan), e * math.sin(w + raan), math.tan(i / 2) * math.cos(raan),
                math.tan(i / 2) * math.sin(raan)]
    assert state.equinoctialA[:5] == pytest.approx(expected, rel=1e-15, abs=1e-15)
    assert state.equinoctialP[0] == pytest.approx(a * (1 - e * e), rel=1e-15)
    assert state.equinoctialP[1:] == state.equinoctialA[1:]
    assert state.keplerian == [a, e, i, w, raan, 0.3]
    assert (state.sma, state.eccentricity, state.inclination, state.argumentOfPericenter,
            state.rightAscensionOfAscendingNode) == (a, e, i, w, raan)


def test_setters_and_properties_do_the_same():
    by_method = _main.State(2.4e7, 0.3, 0.5, 1.0, 2.0, 0.4, None, MU)
    by_property = _main.State(2.4e7, 0.3, 0.5, 1.0, 2.0, 0.4, None, MU)
    by_method.setSma(3e7)
    by_method.setEccentricity(0.1)
    by_method.setInclination(1.0)
    by_method.setArgumentOfPericenter(0.2)
    by_method.setRightAscensionOfAscendingNode(-1.0)
    by_method.setMass(10.0)
    by_property.sma = 3e7
    by_property.eccentricity = 0.1
    by_property.inclination = 1.0
    by_property.argumentOfPericenter = 0.2
    by_property.rightAscensionOfAscendingNode = -1.0
    by_property.mass = 10.0
    for block in ("keplerian", "equinoctialA", "equinoctialP", "cartesian"):
        assert getattr(by_method, block) == getattr(by_property, block)
    assert by_method.getSma() == 3e7 and by_method.mass == 10.0
    assert by_method.equinoctialA[3] == pytest.approx(math.tan(0.5) * math.cos(-1.0), rel=1e-15)
    assert by_method.equinoctialA[1] == pytest.approx(0.1 * math.cos(-0.8), rel=1e-15)


@pytest.mark.parametrize("elements", [
    (float("nan"), 0.1, 0.0, 0.0, 0.0, 0.0),
    (7e6, float("nan"), 0.0, 0.0, 0.0, 0.0),
    (7e6, 0.1, 0.0, 0.0, 0.0, float("inf")),
    (0.0, 0.0, 0.0, 0.0, 0.0, 0.0),
    (7e6, 1.0, 0.0, 0.0, 0.0, 0.0),
    (-7e6, 1.5, 0.3, 0.0, 0.0, 1e6),
    (1e308, 0.5, 1e308, -1e308, 1e308, 1e308),
])
def test_degenerate_elements_never_crash(elements):
    try:
        state = _main.State(*elements, None, MU)
    except RuntimeError:
        return
    assert len(state.cartesian) == 6
