"""Minimum-propellant transfers at an imposed time of flight through the API and the command line: the objective and
its duration, the coasts, the saving against the minimum-time transfer, and the time–propellant front."""
import csv
import math
import os
import re
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import lowthrust as lt

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
G0 = 9.80665
MASS_KG, THRUST_N, ISP_S = 1000.0, 0.5, 2000.0


def _raise(**options):
    """From an eccentric orbit inclined by 5 degrees to a circular equatorial one, without J2: a few hundred
    revolutions whose coasts open where thrusting gains least. Near the minimum time the first coast opens at the very
    end of the transfer, where a propagation must not look for it past its end."""
    return lt.Problem(lt.Spacecraft(MASS_KG, THRUST_N, ISP_S), lt.Orbit(7000.0 / 0.9, 0.1, 5.0, 0.0, 30.0),
                      lt.Orbit(9000.0, 0.0, 0.0), j2=False, **options)


@pytest.fixture(scope="module")
def fastest():
    transfer = _raise().solve()
    assert transfer.converged, transfer.reason
    return transfer


@pytest.mark.parametrize("options, error, message", [
    (dict(objective="propellant"), ValueError, "^duration_days: a minimum-propellant transfer needs its time"),
    (dict(duration_days=30.0), ValueError, "^duration_days: a minimum-time transfer has no imposed time"),
    (dict(objective="fuel", duration_days=30.0), ValueError, "^objective: 'fuel' is none of time, propellant"),
    (dict(objective="propellant", duration_days=-1.0), ValueError, "^duration_days: -1.0 is not positive"),
    (dict(objective="propellant", duration_days="30"), TypeError, "^duration_days: expected a number"),
])
def test_the_objective_and_the_duration_are_checked_together(options, error, message):
    with pytest.raises(error, match=message):
        _raise(**options)
    # replace checks them the same way.
    with pytest.raises(error, match=message):
        _raise().replace(**options)


def test_a_minimum_propellant_transfer_flies_the_imposed_time_and_coasts(fastest):
    days = 1.3 * fastest.tof_days
    problem = _raise(objective="propellant", duration_days=days)
    transfer = problem.solve()
    assert transfer.converged, transfer.reason
    assert transfer.objective == "propellant" and transfer.tof_days == pytest.approx(days, rel=1e-6)
    c = ISP_S * G0
    assert transfer.propellant_kg == pytest.approx(MASS_KG * (1.0 - math.exp(-transfer.dv_mps / c)), rel=1e-9)
    # The burn time of the propellant against the trajectory's own record of the engine: the thrust-on fraction of
    # each revolution integrated over time (trapezoids on 20 samples a revolution).
    t = transfer.trajectory
    burn_days = np.trapz(t["thrust_fraction"], t["t_days"])
    assert burn_days * 86400.0 * THRUST_N == pytest.approx(transfer.propellant_kg * c, rel=1e-3)
    assert transfer.coast_days == pytest.approx(transfer.tof_days - burn_days, rel=1e-3)
    assert transfer.thrust_fraction == pytest.approx(1.0 - transfer.coast_days / transfer.tof_days, rel=1e-12)
    # At a sample the engine is on or off; on average over the samples as often as the fractions say.
    assert set(np.unique(t["thrust_level"])) == {0.0, 1.0}
    assert np.mean(t["thrust_level"]) == pytest.approx(np.mean(t["thrust_fraction"]), abs=0.02)
    # Against the minimum-time transfer the solve started from, and the one solved alone.
    assert transfer.minimum_time_days == pytest.approx(fastest.tof_days, rel=1e-6)
    assert transfer.minimum_time_propellant_kg == pytest.approx(fastest.propellant_kg, rel=1e-6)
    assert transfer.propellant_saved_kg == pytest.approx(fastest.propellant_kg - transfer.propellant_kg, rel=1e-4)
    assert transfer.propellant_saved_kg > 0.0
    # The price of time against the final masses of transfers a little shorter and longer (central difference).
    step = 1e-3 * days
    masses = [problem.replace(duration_days=days + sign * step).solve(guess=transfer.costates, warm=True)
              for sign in (-1.0, 1.0)]
    assert all(neighbour.converged for neighbour in masses)
    slope = (masses[0].propellant_kg - masses[1].propellant_kg) / (2.0 * step)
    assert transfer.saving_kg_per_day == pytest.approx(slope, rel=1e-4)


def test_a_minimum_time_transfer_thrusts_all_the_time(fastest):
    assert fastest.objective == "time" and fastest.thrust_fraction == pytest.approx(1.0, abs=1e-9)
    assert fastest.coast_days == pytest.approx(0.0, abs=1e-6) and np.all(fastest.trajectory["thrust_fraction"] == 1.0)
    assert fastest.minimum_time_days == fastest.tof_days and fastest.propellant_saved_kg == 0.0
    assert math.isnan(fastest.saving_kg_per_day)


@pytest.mark.parametrize("initial, target, thrust_N, j2, factor", [
    # The least switching function of the minimum-time transfer lies between the states sampled along it: found only
    # between them, it starts the minimum-propellant family where no coast is open yet.
    (lt.Orbit(16951.5, 0.0, 22.83, 309.6, 43.52), lt.Orbit(43233.0, 0.278, 0.0, 119.8, 259.7), 0.535, False, 1.3),
    # Coasts open and close on the circular start's revolutions, one at the very start of an integration step.
    (lt.Orbit(7102.8, 0.0, 15.56, 181.7, 174.6), lt.Orbit(28770.2, 0.0, 4.81, 128.4, 124.6), 1.226, True, 1.05),
], ids=["least switching between samples", "coast at the start of a step"])
def test_transfers_whose_coasts_are_hard_to_place_are_solved(initial, target, thrust_N, j2, factor):
    problem = lt.Problem(lt.Spacecraft(1500.0, thrust_N, 2000.0), initial, target, j2=j2, samples_per_revolution=1)
    fastest = problem.solve()
    transfer = problem.replace(objective="propellant", duration_days=factor * fastest.tof_days).solve()
    assert transfer.converged, transfer.reason
    assert transfer.tof_days == pytest.approx(factor * fastest.tof_days, rel=1e-6)
    assert 0.0 < transfer.propellant_saved_kg < fastest.propellant_kg


def test_a_coplanar_circular_raise_saves_more_the_longer_it_flies_and_never_beats_hohmann():
    """Coplanar circular orbits, where every optimum turned about the orbit normal is another one: the propellant falls
    with the time of flight, the velocity increment stays above the impulsive Hohmann transfer's and approaches it."""
    r1, r2, mu = 7000.0, 21000.0, 398600.4418
    problem = lt.Problem(lt.Spacecraft(1000.0, 8.0, 2000.0), lt.Orbit(r1, 0.0, 0.0), lt.Orbit(r2, 0.0, 0.0), j2=False,
                         samples_per_revolution=1)
    transfer_axis = 0.5 * (r1 + r2)
    hohmann = 1e3 * (math.sqrt(mu / r1) * (math.sqrt(r2 / transfer_axis) - 1.0)
                     + math.sqrt(mu / r2) * (1.0 - math.sqrt(r1 / transfer_axis)))
    fastest = problem.solve()
    transfers = [fastest] + [problem.replace(objective="propellant", duration_days=factor * fastest.tof_days).solve()
                             for factor in (1.2, 2.0, 4.0)]
    assert all(transfer.converged for transfer in transfers), [transfer.reason for transfer in transfers]
    propellant = [transfer.propellant_kg for transfer in transfers]
    assert all(later < earlier for earlier, later in zip(propellant, propellant[1:]))
    gaps = [transfer.dv_mps - hohmann for transfer in transfers]
    assert all(gap > 0.0 for gap in gaps)
    assert gaps[-1] < 0.03 * hohmann


def test_a_duration_shorter_than_the_minimum_time_names_the_minimum_time(fastest):
    transfer = _raise(objective="propellant", duration_days=0.9 * fastest.tof_days).solve()
    assert not transfer.converged and transfer.code == 93
    assert transfer.reason == "the shortest transfer takes %.2f days: choose a longer duration" % fastest.tof_days


def test_a_problem_file_gives_its_objective_and_duration():
    path = os.path.join(ROOT, "examples", "gto_geo_propellant.xml")
    days = float(re.search(r'<duration unit="day">([^<]+)</duration>', open(path).read()).group(1))
    problem = lt.Problem.from_xml(path)
    assert (problem.objective, problem.duration_days) == ("propellant", days)
    fastest = problem.replace(objective="time", duration_days=None)
    assert (fastest.objective, fastest.duration_days) == ("time", None)
    assert fastest.replace(objective="propellant", duration_days=days)._records[0].transferDuration == days
    # A file's guess of the minimum-time costates is no start for the other objective.
    guessed = lt.Problem.from_xml(os.path.join(ROOT, "examples", "gto_geo.xml"))
    assert guessed.guess is not None
    assert guessed.replace(objective="propellant", duration_days=days).guess is None
    assert guessed.replace(tolerance=1e-9).guess == guessed.guess


def test_the_front_starts_at_the_minimum_time_and_saves_less_and_less_per_day(fastest, tmp_path):
    out = str(tmp_path / "front.csv")
    rows = _raise().front(2.0 * fastest.tof_days, points=5, workers=1, out=out)
    durations = [row["duration"] for row in rows]
    assert durations == pytest.approx(np.linspace(fastest.tof_days, 2.0 * fastest.tof_days, 5), rel=1e-12)
    assert all(row["converged"] for row in rows)
    assert rows[0]["propellant_kg"] == pytest.approx(fastest.propellant_kg, rel=1e-9)
    propellant = [row["propellant_kg"] for row in rows]
    assert all(later < earlier for earlier, later in zip(propellant, propellant[1:]))
    # A convex front: each day more saves less than the one before.
    savings = [row["saving_kg_per_day"] for row in rows[1:]]
    assert all(later < earlier for earlier, later in zip(savings, savings[1:]))
    # Solved along the front from their neighbours, the transfers are those solved one by one.
    for row in rows[1:]:
        alone = _raise(objective="propellant", duration_days=row["duration"]).solve()
        for column in ("tof_days", "propellant_kg", "dv_mps", "revolutions"):
            assert row[column] == pytest.approx(getattr(alone, column), rel=1e-8), column
    with open(out, newline="") as table:
        lines = list(csv.reader(table))
    assert lines[0][:2] == ["duration_days", "converged"] and len(lines) == 6


@pytest.mark.parametrize("to_days, points, message", [
    (0.5, 5, r"^to_days: 0.5 days is not longer than the minimum time, \d+\.\d\d days"),
    (100.0, 1, "^points: 1 is not a whole number of at least 2"),
    (100.0, np.int64(1), "^points: 1 is not a whole number of at least 2"),
])
def test_a_front_needs_two_points_past_the_minimum_time(to_days, points, message):
    with pytest.raises(ValueError, match=message):
        _raise().front(to_days, points=points)


# The raise as a problem file that asks for the least propellant.
PROBLEM_FILE = """<problem name="raise">
  <spacecraft name="probe"><mass>1000.0</mass><thrust>0.5</thrust><Isp>2000.0</Isp></spacecraft>
  <dynamics><mu>3.986004418e14</mu><radius>6378137.0</radius></dynamics>
  <orbit type="KEPLERIAN"><sma>7777777.8</sma><ecc>0.1</ecc><inc>5.0</inc><aop>30.0</aop><raan>0.0</raan>
    <L>0.0</L></orbit>
  <target type="KEPLERIAN"><sma>9000000.0</sma><ecc>0.0</ecc><inc>0.0</inc><aop>0.0</aop><raan>0.0</raan></target>
  <ocp objective="MIN PROPELLANT"><duration unit="day">%s</duration><terminal_constraint type="ORBIT"/>
    <solver><rtol>1e-8</rtol></solver></ocp>
</problem>
"""


def _run(cwd, *arguments):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-m", "lowthrust"] + list(arguments), cwd=str(cwd), env=environment,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True, timeout=120)


def test_the_command_line_says_the_objective_the_coast_and_the_saving(fastest, tmp_path):
    path = tmp_path / "raise.xml"
    path.write_text(PROBLEM_FILE % (1.3 * fastest.tof_days))
    completed = _run(tmp_path, "solve", str(path))
    assert completed.returncode == 0, completed.stderr
    lines = completed.stdout.splitlines()
    assert lines[1].split() == ["objective", "least", "propellant,", "time", "of", "flight", "imposed"]
    assert lines[3].strip().startswith("time of flight") and lines[3].endswith("days (imposed)")
    assert any(line.strip().startswith("coast") for line in lines)
    saved = next(line for line in lines if line.strip().startswith("saved"))
    assert "against the minimum-time transfer (%.3f days" % fastest.tof_days in saved
    # Too short: the error names the minimum time.
    path.write_text(PROBLEM_FILE % (0.5 * fastest.tof_days))
    short = _run(tmp_path, "solve", str(path))
    assert short.returncode == 1 and short.stdout == ""
    assert short.stderr.splitlines() == [
        "error: no solution found: the shortest transfer takes %.2f days: choose a longer duration (code 93)"
        % fastest.tof_days]


def test_the_front_command_writes_the_table_and_the_figure(fastest, tmp_path):
    path = tmp_path / "raise.xml"
    path.write_text(PROBLEM_FILE % 40.0)
    completed = _run(tmp_path, "front", str(path), "--to", str(1.5 * fastest.tof_days), "--points", "3",
                     "--workers", "1")
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout.splitlines()[0].startswith("Front of 3 times of flight, 3 solved")
    with open(str(tmp_path / "raise_front.png"), "rb") as figure:
        assert figure.read(8) == b"\x89PNG\r\n\x1a\n"
    with open(str(tmp_path / "raise_front.csv"), newline="") as table:
        assert len(list(csv.reader(table))) == 4
    refused = _run(tmp_path, "front", str(path), "--to", "1")
    assert refused.returncode == 2 and refused.stderr.startswith("error: to_days: 1 days is not longer than the "
                                                                 "minimum time")


# Regression: points=np.int64(3) was refused as "not a whole number". NumPy's integers and floats are taken; the
# table is checked before anything is solved (the file cannot be written here), so no solve is spent.
def test_a_front_takes_numpy_numbers_and_checks_its_table_first(tmp_path):
    out = str(tmp_path / "missing" / "front.csv")
    with pytest.raises(OSError) as raised:
        _raise().front(np.float64(100.0), points=np.int64(3), out=out)
    assert (raised.value.filename, raised.value.strerror) == (out, "No such file or directory")


# Regression: an interrupted front left no table, and its failed points said nothing of why ("1 solved", "nan kg/day
# at the end"). The rows solved before Ctrl-C are kept in order, the first column is duration_days as for a sweep,
# and the most common reason of the failures is said, as sweep says it.
def test_an_interrupted_front_keeps_its_rows_in_order_and_failures_say_why(fastest, tmp_path):
    path = tmp_path / "raise.xml"
    path.write_text(PROBLEM_FILE % 40.0)
    out = tmp_path / "raise_front.csv"
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    process = subprocess.Popen([sys.executable, "-m", "lowthrust", "front", str(path), "--to",
                                str(3.0 * fastest.tof_days), "--points", "200", "--workers", "1"], cwd=str(tmp_path),
                               env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               universal_newlines=True)
    try:
        deadline = time.monotonic() + 120
        while not (out.exists() and len(out.read_text().splitlines()) > 3):
            assert time.monotonic() < deadline and process.poll() is None, "no rows"
            time.sleep(0.05)
        process.send_signal(signal.SIGINT)
        _, err = process.communicate(timeout=60)
    finally:
        process.kill()
        process.wait()
    assert process.returncode == 130, err
    with open(str(out), newline="") as table:
        lines = list(csv.reader(table))
    assert lines[0][:2] == ["duration_days", "converged"]
    durations = [float(line[0]) for line in lines[1:]]
    assert len(durations) >= 3 and durations == sorted(durations)
    assert durations[0] == pytest.approx(fastest.tof_days, rel=1e-6)
    assert err.endswith("%d of the 200 times of flight kept in raise_front.csv\ninterrupted\n" % len(durations))

    far = _run(tmp_path, "front", str(path), "--to", "1e6", "--points", "3", "--workers", "1")
    assert far.returncode == 1
    assert "longest solved" not in far.stdout and "nan" not in far.stdout
    assert re.fullmatch(r"1 of the 2 times of flight that did not converge: duration_days [0-9.e+]+ is about "
                        r"[0-9.e+]+ years of flight: no mission lasts more than 100 years\n", far.stderr), far.stderr
