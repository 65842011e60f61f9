"""Trade studies: the grid, the table and its CSV, the figure, faults, Ctrl-C and the Dask distributed path."""
import contextlib
import csv
import math
import os
import re
import signal
import socket
import subprocess
import sys
import time

import pytest

import lowthrust as lt
from lowthrust.sweep import FIGURE_COLUMNS, RESULT_COLUMNS, WORKER_DIED, _case_problem, _predicted_start, grid_values

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HOOK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sweep_worker_hook.py")
ENVIRONMENT = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
# The mass of the case that hangs on the workers of the scheduler fixture.
HANGING_MASS_KG = 1234.5

# An eccentric, inclined start to a circular equatorial orbit: a transfer that steers in and out of the plane.
PROBLEM_XML = """<?xml version="1.0" encoding="UTF-8"?>
<problem name="raise">
  <mode value="Optimisation"/>
  <spacecraft name="probe"><mass>1000.0</mass><thrust>0.5</thrust><Isp>3000.0</Isp></spacecraft>
  <dynamics><mu>3.986004418e14</mu><j2>{j2}</j2><radius>6378137.0</radius></dynamics>
  <orbit type="KEPLERIAN"><sma>7000000.0</sma><ecc>0.05</ecc><inc>5.0</inc><aop>0.0</aop><raan>0.0</raan><L>0.0</L>
  </orbit>
  <target type="KEPLERIAN"><sma>9000000.0</sma><ecc>0.0</ecc><inc>0.0</inc><aop>0.0</aop><raan>0.0</raan></target>
  <ocp objective="MIN TIME">
    <terminal_constraint type="ORBIT"/>
    <solver><rtol>1e-8</rtol><max_iter>50</max_iter></solver>
  </ocp>
</problem>
"""


def _problem_file(folder, j2=0.0, epoch=None):
    path = os.path.join(str(folder), "raise.xml")
    text = PROBLEM_XML.format(j2=j2)
    if epoch:
        text = text.replace("<L>0.0</L>", "<L>0.0</L><epoch>%s</epoch>" % epoch)
    with open(path, "w") as file:
        file.write(text)
    return path


@pytest.fixture(scope="module")
def problem_file(tmp_path_factory):
    return _problem_file(tmp_path_factory.mktemp("sweep"))


def _close(x, y, tolerance):
    return abs(x - y) <= tolerance * max(abs(x), abs(y))


def _read_csv(path):
    with open(path, newline="") as file:
        return list(csv.reader(file))


def _run(cwd, *arguments):
    return subprocess.run([sys.executable, "-m", "lowthrust", "sweep"] + list(arguments), cwd=str(cwd),
                          env=ENVIRONMENT, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                          timeout=120)


# --- The grid ---------------------------------------------------------------------------------------------------------

@pytest.mark.parametrize("text, values", [
    ("1:2:3", (1.0, 1.5, 2.0)),
    ("0.1:0.7:7", (0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7)),
    ("2:1:2", (2.0, 1.0)),
    ("5:9:1", (5.0,)),
    ("0.3,0.1,2e3", (0.3, 0.1, 2000.0)),
    ("7", (7.0,)),
])
def test_grid_values_are_inclusive_linear_grids_or_lists(text, values):
    parsed = grid_values(text)
    assert len(parsed) == len(values)
    assert all(_close(x, y, 1e-15) for x, y in zip(parsed, values))
    assert parsed[-1] == values[-1]  # the stop value itself


@pytest.mark.parametrize("text", ["1:2", "1:2:0", "1:2:2.5", "a:b:3", "1,,2", "", "1:2:3:4", "nan", "1,inf"])
def test_bad_grids_are_refused(text):
    with pytest.raises(ValueError, match="START:STOP:COUNT|finite"):
        grid_values(text)


@pytest.mark.parametrize("vary, message", [
    ({"speed": [1.0]}, "unknown name 'speed'"),
    ([("thrust", [0.1]), ("thrust", [0.2])], "thrust is varied twice"),
    ({"isp": []}, "isp has no value"),
    ({}, "no name to vary"),
])
def test_bad_names_are_refused(problem_file, vary, message):
    with pytest.raises(ValueError, match=message):
        lt.sweep(problem_file, vary, workers=1)


# --- Independent truth --------------------------------------------------------------------------------------------

def test_without_j2_thrust_scales_time_and_neither_thrust_nor_isp_changes_the_velocity_increment(problem_file):
    """With Δv as the independent variable the equations of motion hold neither thrust nor Isp: every case flies the
    same steering in Δv, at a rate proportional to the thrust."""
    rows = lt.sweep(problem_file, [("thrust", "0.2:0.8:4"), ("isp", "1500,3000,4500")], workers=1)
    assert all(row["converged"] for row in rows)
    assert all(_close(row["dv_mps"], rows[0]["dv_mps"], 1e-6) for row in rows)
    time_thrust = [row["tof_days"] * row["thrust"] for row in rows if row["isp"] == 3000.0]
    assert len(time_thrust) == 4
    assert all(_close(value, time_thrust[0], 1e-6) for value in time_thrust)


@pytest.mark.parametrize("workers", [1, 2])
def test_a_grid_gives_the_numbers_of_its_cases_solved_one_by_one(tmp_path, workers):
    base = lt.Problem.from_xml(_problem_file(tmp_path, j2=1.08263e-3))
    rows = lt.sweep(base, {"target.a": [8.5e6, 9e6], "initial.i": "3:6:4"}, workers=workers)
    assert [(row["target.a"], row["initial.i"]) for row in rows] == [
        (a, i) for a in (8.5e6, 9e6) for i in (3.0, 4.0, 5.0, 6.0)]
    evaluations = []
    for row in rows:
        initial = lt.Orbit(a_km=7000.0, e=0.05, i_deg=row["initial.i"])
        target = lt.Orbit(a_km=row["target.a"] / 1000.0, e=0.0, i_deg=0.0)
        alone = lt.Problem(base.spacecraft, initial, target).solve()
        assert row["converged"] and alone.converged
        for column in ("tof_days", "dv_mps", "propellant_kg", "revolutions"):
            assert _close(row[column], getattr(alone, column), 1e-6), column
        evaluations.append((row["evaluations"], alone.evaluations))
    # Each run along the last name starts from the automatic guess, the cases after it from their neighbour's solution.
    assert [grid == alone for grid, alone in evaluations] == [True, False, False, False] * 2
    assert sum(grid for grid, _ in evaluations) < 0.8 * sum(alone for _, alone in evaluations)


@pytest.mark.parametrize("solved, start", [
    ([], None),
    ([(1.0, None)], None),
    ([(1.0, (1.0, 2.0))], (1.0, 2.0)),
    ([(1.0, None), (2.0, (1.0, 2.0))], (1.0, 2.0)),
    ([(1.0, (1.0, 2.0)), (2.0, None)], None),
    ([(1.0, (1.0, 2.0)), (3.0, (2.0, 0.0))], (3.0, -2.0)),  # on the line through both, at 5
    ([(3.0, (1.0, 2.0)), (3.0, (2.0, 0.0))], (2.0, 0.0)),  # a repeated value: no secant
    ([(1.0, (1.0, 0.0)), (2.0, (4.0, 0.0)), (3.0, (9.0, 0.0))], (25.0, 0.0)),  # on the parabola v², at 5
    ([(1.0, None), (2.0, (4.0, 0.0)), (3.0, (9.0, 0.0))], (19.0, 0.0)),  # the secant past a failed case
])
def test_a_case_starts_from_the_polynomial_through_its_solved_neighbours(solved, start):
    predicted = _predicted_start(solved, 5.0)
    assert predicted is None if start is None else predicted == pytest.approx(start, rel=1e-14)


def test_a_grid_that_repeats_a_value_solves_every_case(problem_file):
    rows = lt.sweep(problem_file, {"thrust": "0.3,0.3,0.4"}, workers=1)
    assert all(row["converged"] for row in rows)
    assert rows[0]["tof_days"] == pytest.approx(rows[1]["tof_days"], rel=1e-9)


def test_epoch_is_varied_in_days_from_the_start_epoch_of_the_problem(tmp_path):
    base = lt.Problem.from_xml(_problem_file(tmp_path, epoch="2026-03-20"))
    case = _case_problem(base, ("thrust", "epoch"), (0.4, -10.5))
    assert case.epoch == 2461119.5 - 10.5 and case.spacecraft.thrust_N == 0.4
    assert case.eclipses is base.eclipses is False
    assert _case_problem(base, ("thrust",), (0.4,)).epoch == 2461119.5
    # Without eclipses the date changes nothing.
    rows = lt.sweep(base, {"epoch": [0.0, 91.3]}, workers=1)
    assert [row["epoch"] for row in rows] == [0.0, 91.3] and all(row["converged"] for row in rows)
    for column in ("tof_days", "dv_mps", "propellant_kg", "revolutions"):
        assert _close(rows[0][column], rows[1][column], 1e-9), column


def test_a_problem_without_a_start_epoch_has_no_epoch_to_vary(problem_file, tmp_path):
    with pytest.raises(ValueError, match="^epoch: the problem has no start epoch"):
        lt.sweep(problem_file, {"epoch": [0.0, 10.0]}, workers=1)
    completed = _run(tmp_path, problem_file, "--vary", "epoch=0:30:4", "--workers", "1")
    assert completed.returncode == 2 and completed.stdout == ""
    assert completed.stderr.startswith("error: epoch: the problem has no start epoch")
    assert completed.stderr.count("\n") == 1


# --- The table, its file and the figure -------------------------------------------------------------------------------

def test_a_case_that_raises_is_a_row_that_did_not_converge_and_says_why(problem_file, tmp_path):
    out = str(tmp_path / "table.csv")
    rows = lt.sweep(problem_file, {"initial.e": [0.05, 1.5, 0.02]}, workers=1, out=out)
    assert [row["converged"] for row in rows] == [True, False, True]
    assert rows[1]["message"] == "e: 1.5 is outside [0, 1): not an ellipse"
    assert all(math.isnan(rows[1][column]) for column in FIGURE_COLUMNS)
    table = _read_csv(out)
    assert table[0] == ["initial.e"] + list(RESULT_COLUMNS)
    assert [line[:2] for line in table[1:]] == [["0.05", "true"], ["1.5", "false"], ["0.02", "true"]]
    assert table[2][2:2 + len(FIGURE_COLUMNS)] == [""] * len(FIGURE_COLUMNS) and table[2][-1] == rows[1]["message"]
    # Every number reads back as the value of the table.
    assert [float(line[2]) for line in table[1::2]] == [rows[0]["tof_days"], rows[2]["tof_days"]]
    assert table[1][-1] == ""


def test_the_command_writes_the_table_and_the_figure_and_sums_up(problem_file, tmp_path):
    completed = _run(tmp_path, problem_file, "--vary", "thrust=0.3:0.5:3", "--vary", "mass=900,1100", "--workers", "1")
    assert completed.returncode == 0, completed.stderr
    assert completed.stderr == ""
    summary = completed.stdout.splitlines()
    assert len(summary) == 1
    assert summary[0].startswith("6 cases, 6 converged, ")
    assert "solves per second; table raise_sweep.csv, figure raise_sweep.png" in summary[0]
    table = _read_csv(str(tmp_path / "raise_sweep.csv"))
    # The header says the unit of each varied name.
    assert [line[:3] for line in table] == [["thrust_N", "mass_kg", "converged"]] + [
        [thrust, mass, "true"] for thrust in ("0.3", "0.4", "0.5") for mass in ("900.0", "1100.0")]
    with open(str(tmp_path / "raise_sweep.png"), "rb") as figure:
        assert figure.read(8) == b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("arguments, message", [
    (["--vary", "thrust=1:2"], "argument --vary: thrust: '1:2' is neither START:STOP:COUNT"),
    (["--vary", "speed=1:2:3"], "argument --vary: 'speed=1:2:3' is not NAME=START:STOP:COUNT"),
    (["--vary", "thrust=0:1:3", "--workers", "0"], "error: workers: 0 is not a whole number of at least 1"),
])
def test_bad_options_exit_with_code_2_and_one_line(problem_file, tmp_path, arguments, message):
    completed = _run(tmp_path, problem_file, *arguments)
    assert completed.returncode == 2
    assert message in completed.stderr
    assert completed.stdout == ""


def test_failed_cases_exit_with_code_1(problem_file, tmp_path):
    completed = _run(tmp_path, problem_file, "--vary", "target.e=0,1.2", "--workers", "1")
    assert completed.returncode == 1, completed.stderr
    assert completed.stdout.startswith("2 cases, 1 converged, ")


def test_figures_of_one_and_two_names_and_none_for_three(problem_file):
    def row(**values):
        return dict(values, converged=True, tof_days=sum(values.values()), propellant_kg=2.0 * sum(values.values()),
                    dv_mps=1.0)

    line = lt.plot_sweep([row(thrust=0.1 * k) for k in range(1, 4)], "line")
    assert [axis.get_xlabel() for axis in line.axes] == ["", "", "thrust [N]"]
    assert [axis.get_ylabel() for axis in line.axes] == ["time of flight [days]", "propellant [kg]",
                                                         "velocity increment [m/s]"]
    plane = lt.plot_sweep([row(isp=isp, mass=mass) for isp in (1000.0, 2000.0) for mass in (500.0, 600.0, 700.0)])
    # The time of flight and the propellant, which is what changes along the Isp.
    time_contour, propellant_contour, time_bar, propellant_bar = plane.axes
    for contour in (time_contour, propellant_contour):
        assert (contour.get_xlabel(), contour.get_ylabel()) == ("isp [s]", "mass [kg]")
    assert (time_bar.get_ylabel(), propellant_bar.get_ylabel()) == ("time of flight [days]", "propellant [kg]")
    with pytest.raises(ValueError, match="one or two varied names, not 3"):
        lt.plot_sweep([row(isp=isp, mass=1.0, thrust=thrust, **{"target.a": a})
                       for isp in (1.0, 2.0) for thrust in (1.0, 2.0) for a in (1.0, 2.0)])


# --- Ctrl-C -----------------------------------------------------------------------------------------------------------

def _wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while not predicate():
        assert time.monotonic() < deadline, "timed out"
        time.sleep(0.05)


# Cases of the grid that Ctrl-C interrupts: minutes of work.
_LONG_GRID = "thrust=0.1:1:20000"


# Busy loops that keep both cores of a loaded machine occupied while a test runs beside them.
_BUSY_LOOPS = 3


@contextlib.contextmanager
def _machine_kept_busy(count):
    loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]
    try:
        yield
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()


# Regression: a second Ctrl-C 0.2 s after the first cut the rewrite of the table short, and SIGTERM left the table in
# completion order; then, on a loaded machine, two Ctrl-C's 0.2 s apart on a threaded sweep ended the process by the
# signal itself (-2, not 130). SIGTERM is handled as Ctrl-C, with its own exit code; the first signal's handler stays
# until the process exits, so a second one waits for the rewrite and the exit code is the first's. The command says
# how many rows it kept.
@pytest.mark.parametrize("workers, signals, code, said, busy", [
    (1, [signal.SIGINT], 130, "interrupted", 0),
    (2, [signal.SIGINT], 130, "interrupted", 0),
    (2, [signal.SIGINT, signal.SIGINT], 130, "interrupted", _BUSY_LOOPS),
    (2, [signal.SIGTERM, signal.SIGINT], 143, "terminated", _BUSY_LOOPS),
], ids=["Ctrl-C", "Ctrl-C on threads", "Ctrl-C twice on a busy machine", "SIGTERM then Ctrl-C on a busy machine"])
def test_ctrl_c_stops_promptly_and_keeps_the_rows_done_in_grid_order(problem_file, tmp_path, workers, signals, code,
                                                                    said, busy):
    out = str(tmp_path / "table.csv")
    with _machine_kept_busy(busy):
        process = subprocess.Popen([sys.executable, "-m", "lowthrust", "sweep", problem_file, "--vary", _LONG_GRID,
                                    "--workers", str(workers), "--out", out], env=ENVIRONMENT,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
        try:
            _wait_for(lambda: os.path.exists(out) and len(_read_csv(out)) > 3, 120)
            for k, number in enumerate(signals):
                if k:
                    time.sleep(0.2)
                if process.poll() is None:
                    process.send_signal(number)
            _, err = process.communicate(timeout=60)
        finally:
            process.kill()
            process.wait()
    assert process.returncode == code, err
    assert err.endswith(said + "\n")
    assert [name for name in os.listdir(str(tmp_path)) if ".partial-" in name] == []
    table = _read_csv(out)
    grid = grid_values(_LONG_GRID.split("=")[1])
    done = [grid.index(float(line[0])) for line in table[1:]]
    assert 3 <= len(done) < len(grid) and all(line[1] == "true" for line in table[1:])
    assert "%d of the %d cases kept in %s\n" % (len(done), len(grid), out) in err
    # In grid order, each case once; one thread solves a run of cases from the first on.
    assert done == sorted(set(done))
    if workers == 1:
        assert done == list(range(len(done)))


# --- Names, limits and the summary ----------------------------------------------------------------------------------

# Regression: sweep names were in SI while the API is in km and degrees. Both are taken, and the table says the unit.
def test_the_names_and_units_of_the_api_are_taken_and_the_table_says_the_unit(problem_file, tmp_path):
    out = str(tmp_path / "api.csv")
    rows = lt.sweep(problem_file, [("target.a_km", [8500.0, 9000.0]), ("initial.i_deg", [2.0])], workers=1, out=out)
    same = lt.sweep(problem_file, [("target.a", [8.5e6, 9e6]), ("initial.i", [2.0])], workers=1)
    assert [row["tof_days"] for row in rows] == [row["tof_days"] for row in same]
    assert _read_csv(out)[0][:3] == ["target.a_km", "initial.i_deg", "converged"]
    with pytest.raises(ValueError, match="vary: thrust and thrust_N vary the same value"):
        lt.sweep(problem_file, [("thrust", [0.1]), ("thrust_N", [0.2])], workers=1)


# Regression: a grid of a billion values ran out of memory after nine seconds with a traceback.
@pytest.mark.parametrize("vary, message", [
    (["thrust=0.2:0.6:1000000000"], "asks for more than 100000 values"),
    (["thrust=0.2:0.6:400", "isp=1000:3000:400"], "the grid has 160000 cases, more than the 100000 a sweep takes"),
])
def test_grids_past_the_limit_are_refused_at_once(problem_file, tmp_path, vary, message):
    completed = _run(tmp_path, problem_file, *[argument for text in vary for argument in ("--vary", text)])
    assert completed.returncode == 2 and completed.stdout == ""
    assert message in completed.stderr and "Traceback" not in completed.stderr


# Regression: a sweep whose cases all failed said "5 cases, 0 converged" and left the reason to the table.
def test_the_summary_names_the_most_common_reason_of_failure(problem_file, tmp_path):
    completed = _run(tmp_path, problem_file, "--vary", "thrust=300,300.0001,0.5", "--workers", "1")
    assert completed.returncode == 1
    assert completed.stdout.startswith("3 cases, 1 converged, ")
    assert re.fullmatch(r"2 of the 2 cases that did not converge: thrust_N 300 gives 0\.[0-9] revolutions: the "
                        r"averaged model needs many; is the thrust in mN\?\n", completed.stderr), completed.stderr
    assert " solves per second" in completed.stdout
    # Regression: a sweep whose cases were all refused reported thousands of solves per second.
    refused = _run(tmp_path, problem_file, "--vary", "thrust=300,400", "--workers", "1")
    assert refused.returncode == 1
    assert refused.stdout.startswith("2 cases, 0 converged, ") and "per second" not in refused.stdout


# Regression: an unreachable scheduler truncated an existing table to its header after 30 s. It is given 5 s, and the
# table is not touched before a row is ready.
def test_an_unreachable_scheduler_leaves_the_table_as_it_was(problem_file, tmp_path):
    (tmp_path / "table.csv").write_text("earlier,table\n")
    completed = _run(tmp_path, problem_file, "--vary", "thrust=0.3,0.4", "--out", "table.csv", "--scheduler",
                     "tcp://127.0.0.1:%d" % _free_port())
    assert completed.returncode == 2
    assert re.fullmatch(r"error: the Dask scheduler at tcp://127\.0\.0\.1:[0-9]+ did not answer within 5 s \(.*\)\n",
                        completed.stderr), completed.stderr
    assert (tmp_path / "table.csv").read_text() == "earlier,table\n"


# Regression: the final rewrite opened the table in place, and an interrupt meanwhile left it cut short. The rewrite
# goes through a temporary file, and an interrupt meanwhile waits for its end.
def test_the_table_is_rewritten_whole_or_not_at_all(tmp_path):
    from lowthrust.sweep import _signals_deferred, write_csv

    path = str(tmp_path / "table.csv")
    write_csv(path, ["x"], [{"x": 1.0}])

    class Failing(float):
        def __repr__(self):
            raise OSError("disk gone")

    with pytest.raises(OSError, match="disk gone"):
        write_csv(path, ["x"], [{"x": 2.0}, {"x": Failing(3.0)}])
    assert _read_csv(path) == [["x"], ["1.0"]] and os.listdir(str(tmp_path)) == ["table.csv"]
    with pytest.raises(KeyboardInterrupt):
        with _signals_deferred():
            os.kill(os.getpid(), signal.SIGINT)
            write_csv(path, ["x"], [{"x": 4.0}])  # not cut short by the signal
    assert _read_csv(path) == [["x"], ["4.0"]]


# --- Dask distributed -------------------------------------------------------------------------------------------------

def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.fixture(scope="module")
def scheduler(tmp_path_factory):
    """A Dask scheduler and two single-threaded workers on the loopback interface, in processes of their own, with
    the hook that hangs a case. A worker that dies fails its task at once (no retry elsewhere)."""
    import distributed

    folder = str(tmp_path_factory.mktemp("dask"))
    address = "tcp://127.0.0.1:%d" % _free_port()
    environment = dict(ENVIRONMENT, SWEEP_HOOK_DIR=folder, SWEEP_HANGING_MASS_KG=repr(HANGING_MASS_KG),
                       DASK_DISTRIBUTED__SCHEDULER__ALLOWED_FAILURES="0")
    # Their web servers too listen on the loopback interface only.
    loopback = ["--host", "127.0.0.1", "--no-dashboard", "--dashboard-address", "127.0.0.1:0"]
    commands = [["distributed.cli.dask_scheduler", "--port", address.rsplit(":", 1)[1]] + loopback]
    commands += [["distributed.cli.dask_worker", address, "--nworkers", "1", "--nthreads", "1", "--no-nanny",
                  "--preload", HOOK, "--local-directory", folder] + loopback] * 2
    log = open(os.path.join(folder, "dask.log"), "w")
    processes = []
    try:
        for command in commands:
            processes.append(subprocess.Popen([sys.executable, "-m"] + command, cwd=folder, env=environment,
                                              stdout=log, stderr=log))
        with distributed.Client(address, timeout=30) as client:
            client.wait_for_workers(2, timeout=30)
        yield address, folder
    finally:
        for process in reversed(processes):
            process.terminate()
        for process in processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        log.close()


def test_a_sweep_on_a_dask_scheduler_gives_the_table_of_local_workers(problem_file, scheduler, tmp_path):
    address, _ = scheduler
    grid = ["--vary", "isp=2000,3000", "--vary", "thrust=0.2:0.6:5"]
    local = _run(tmp_path, problem_file, "--out", "local.csv", "--workers", "2", *grid)
    remote = _run(tmp_path, problem_file, "--out", "remote.csv", "--scheduler", address, *grid)
    assert local.returncode == 0 and remote.returncode == 0, local.stderr + remote.stderr
    assert remote.stdout.startswith("10 cases, 10 converged, ")
    solve_s = list(RESULT_COLUMNS).index("solve_s") + 2
    tables = [[line[:solve_s] + line[solve_s + 1:] for line in _read_csv(str(tmp_path / name))]
              for name in ("local.csv", "remote.csv")]
    assert tables[0] == tables[1]
    assert len(tables[0]) == 11


def test_a_worker_that_dies_loses_only_its_own_cases(problem_file, scheduler, tmp_path):
    address, folder = scheduler
    pid_file = os.path.join(folder, "hanging.pid")
    # Two chunks, one per worker: the chunk of the hanging mass hangs on its first case.
    process = subprocess.Popen([sys.executable, "-m", "lowthrust", "sweep", problem_file, "--scheduler", address,
                                "--vary", "mass=%r,1500" % HANGING_MASS_KG, "--vary", "thrust=0.3,0.4,0.5"],
                               cwd=str(tmp_path), env=ENVIRONMENT, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               universal_newlines=True)
    try:
        _wait_for(lambda: os.path.exists(pid_file), 60)
        with open(pid_file) as file:
            os.kill(int(file.read()), signal.SIGKILL)
        out, err = process.communicate(timeout=60)
    finally:
        process.kill()
    assert process.returncode == 1, err
    assert out.startswith("6 cases, 3 converged, ")
    table = _read_csv(str(tmp_path / "raise_sweep.csv"))
    lost = "%s (KilledWorker)" % WORKER_DIED
    assert [(line[0], line[2], line[-1]) for line in table[1:]] == [(repr(HANGING_MASS_KG), "false", lost)] * 3 + [
        ("1500.0", "true", "")] * 3
