"""Trade studies: one transfer problem solved over a grid of parameter values, on threads of this process or on a
Dask distributed cluster.

The grid is the product of the varied names' values, the last name varying fastest ("grid order"). It is cut into
chunks, runs of at most CHUNK_CASES neighbouring cases along the last name; one worker solves a chunk in order, each
case starting from the solutions of the cases before it in the chunk when they converged (warm starts), the first from
the automatic guess. Chunks depend only on the grid, never on the number of workers, so every way of running a sweep
solves the same cases from the same starts.

Threads suffice on one machine: problems are immutable values and every solve runs without the interpreter lock on
copies of its inputs, so the threads of a sweep share the base problem and compute at once; nothing is pickled and
there is no cluster to start.
"""
import collections
import contextlib
import csv
import errno
import itertools
import math
import numbers
import os
import queue
import signal
import sys
import threading
import time

import _main

from lowthrust.constants import CONNECT_TIMEOUT_S, METRES_PER_KM
from lowthrust.output_files import open_in_place, write_fault, written_whole
from lowthrust.problem import Problem

# The names a sweep varies, with their units: those of the problem file (metres and degrees), for the start epoch
# days from the problem's own (launch-date studies), and for the duration the imposed time of flight in days, which
# makes every case a minimum-propellant transfer (time-propellant trades); then the same values by the names and units
# of the Python API, which end with their unit.
PARAMETERS = {"thrust": "N", "isp": "s", "mass": "kg",
              "target.a": "m", "target.e": "-", "target.i": "deg",
              "initial.a": "m", "initial.e": "-", "initial.i": "deg",
              "epoch": "days", "duration": "days",
              "thrust_N": "N", "isp_s": "s", "mass_kg": "kg",
              "target.a_km": "km", "target.i_deg": "deg", "initial.a_km": "km", "initial.i_deg": "deg",
              "epoch_days": "days", "duration_days": "days"}

# Most cases a grid may have. The table of a sweep is kept in memory (about a kilobyte a case) and a case takes a
# fraction of a second to a few seconds: a hundred thousand cases are a day of solving on a few cores.
MAX_CASES = 100000

# The columns of a sweep's table after the varied names.
# The figures of a converged case, NaN for the others: the time in shadow and the revolutions with a shadow arc are 0
# without eclipses; the coast is the time with the engine off (shadow included); the saving per day of a longer imposed
# time of flight is that of minimum-propellant cases only.
FIGURE_COLUMNS = ("tof_days", "dv_mps", "propellant_kg", "revolutions", "shadow_days", "eclipse_revolutions",
                  "coast_days", "saving_kg_per_day")
RESULT_COLUMNS = ("converged",) + FIGURE_COLUMNS + ("solve_s", "message")

# Most cases one chunk solves in sequence. Longer chunks start fewer cases from the automatic guess; shorter ones
# spread a small grid over more workers. Twenty keeps both: the 20 x 20 grid of a thrust x Isp study makes 20 chunks.
CHUNK_CASES = 20

# Spacecraft fields and orbit elements of the varied names, and the factor from the name's unit to the field's.
_SPACECRAFT_FIELDS = {"thrust": "thrust_N", "isp": "isp_s", "mass": "mass_kg",
                      "thrust_N": "thrust_N", "isp_s": "isp_s", "mass_kg": "mass_kg"}
_ORBIT_FIELDS = {"a": ("a_km", 1.0 / METRES_PER_KM), "e": ("e", 1.0), "i": ("i_deg", 1.0),
                 "a_km": ("a_km", 1.0), "i_deg": ("i_deg", 1.0)}
_EPOCH_NAMES = ("epoch", "epoch_days")
_DURATION_NAMES = ("duration", "duration_days")


def _field_of(name):
    """The field of the problem a varied name changes: two names of one field cannot both be varied."""
    if name in _EPOCH_NAMES:
        return "epoch"
    if name in _DURATION_NAMES:
        return "duration_days"
    if name in _SPACECRAFT_FIELDS:
        return _SPACECRAFT_FIELDS[name]
    which, element = name.split(".")
    return "%s.%s" % (which, _ORBIT_FIELDS[element][0])


def column_name(name):
    """The column of a varied name in a sweep's CSV table: the name with its unit (thrust_N, target.a_m), as the names
    of the API already are. Threads: safe."""
    unit = PARAMETERS[name]
    return name if unit == "-" or name.endswith("_" + unit) else "%s_%s" % (name, unit)

# The message of the cases of a chunk whose worker died while solving it.
WORKER_DIED = "the worker process solving this case died"


def grid_values(text):
    """The values of `START:STOP:COUNT` (COUNT values from START to STOP, both included) or of a comma list
    `v1,v2,...`, as a tuple of floats. Raises ValueError for anything else. Threads: safe."""
    parts = text.split(":")
    try:
        if len(parts) == 1:
            values = tuple(float(value) for value in text.split(","))
        elif len(parts) == 3:
            start, stop, count = float(parts[0]), float(parts[1]), int(parts[2])
            if count < 1:
                raise ValueError
            if count > MAX_CASES:
                raise OverflowError
            step = (stop - start) / (count - 1) if count > 1 else 0.0
            # The last value is STOP itself, not START plus a rounded sum of steps.
            values = tuple(start + k * step for k in range(count - 1)) + (stop,) if count > 1 else (start,)
        else:
            raise ValueError
    except ValueError:
        raise ValueError("%r is neither START:STOP:COUNT (COUNT a whole number of at least 1) nor a comma list of "
                         "numbers" % text) from None
    except OverflowError:
        raise ValueError("%r asks for more than %d values, the most cases a sweep takes" % (text, MAX_CASES)) from None
    if not all(math.isfinite(value) for value in values):
        raise ValueError("%r holds a value that is not a finite number" % text)
    return values


def _axes(vary):
    """The grid's axes as (name, values) pairs from a mapping or a sequence of pairs; values are a sequence of
    numbers or a string for grid_values."""
    pairs = list(vary.items()) if hasattr(vary, "items") else list(vary)
    if not pairs:
        raise ValueError("vary: no name to vary")
    axes = []
    for name, values in pairs:
        if name not in PARAMETERS:
            raise ValueError("vary: unknown name %r: one of %s" % (name, ", ".join(PARAMETERS)))
        if name in (known for known, _ in axes):
            raise ValueError("vary: %s is varied twice" % name)
        same = [known for known, _ in axes if _field_of(known) == _field_of(name)]
        if same:
            raise ValueError("vary: %s and %s vary the same value" % (same[0], name))
        try:
            values = grid_values(values) if isinstance(values, str) else tuple(float(value) for value in values)
        except (TypeError, ValueError) as error:
            raise ValueError("vary: %s: %s" % (name, error)) from None
        if not values:
            raise ValueError("vary: %s has no value" % name)
        axes.append((name, values))
    cases = math.prod(len(values) for _, values in axes)
    if cases > MAX_CASES:
        raise ValueError("vary: the grid has %d cases, more than the %d a sweep takes: sweep it in parts"
                         % (cases, MAX_CASES))
    return axes


def _chunks(axes):
    """The grid cut into chunks: (first grid index, cases) with the cases' values in grid order."""
    cases = list(itertools.product(*(values for _, values in axes)))
    run = len(axes[-1][1])
    # Equal chunks within each run along the last name, so that no chunk is a short remainder.
    pieces = -(-run // CHUNK_CASES)
    length = -(-run // pieces)
    return [(start + offset, cases[start + offset:start + min(offset + length, run)])
            for start in range(0, len(cases), run) for offset in range(0, run, length)]


def _recipe(problem):
    """The problem every case changes, as Problem's arguments (plain values, picklable for a cluster's workers): from
    the automatic guess, writing no file and sampling the trajectory once per revolution, since a sweep keeps only the
    figures of merit. Every way of running builds its cases from this, so all solve the same problems."""
    return {"spacecraft": problem.spacecraft, "initial": problem.initial, "target": problem.target,
            "target_elements": problem.target_elements, "j2": problem.j2, "body": problem.body,
            "tolerance": problem.tolerance, "max_iterations": problem.max_iterations, "samples_per_revolution": 1,
            "epoch": problem.epoch, "eclipses": problem.eclipses, "objective": problem.objective,
            "duration_days": problem.duration_days}


def _case_problem(base, names, values):
    """The problem of one case: `base` with the varied names set to the case's values."""
    changes, spacecraft, orbits = {}, {}, {"initial": {}, "target": {}}
    for name, value in zip(names, values):
        if name in _EPOCH_NAMES:
            changes["epoch"] = base.epoch + value
        elif name in _DURATION_NAMES:
            changes.update(objective="propellant", duration_days=value)
        elif name in _SPACECRAFT_FIELDS:
            spacecraft[_SPACECRAFT_FIELDS[name]] = value
        else:
            which, element = name.split(".")
            field, factor = _ORBIT_FIELDS[element]
            orbits[which][field] = value * factor
    if spacecraft:
        changes["spacecraft"] = base.spacecraft.replace(**spacecraft)
    for which, fields in orbits.items():
        if fields:
            changes[which] = getattr(base, which).replace(**fields)
    return base.replace(**changes)


def _first_line(error):
    return (str(error).strip().splitlines() or [type(error).__name__])[0]


def _row(names, values, converged, solve_s, message, transfer=None):
    row = dict(zip(names, values))
    row["converged"] = converged
    for column in FIGURE_COLUMNS:
        row[column] = getattr(transfer, column) if converged else math.nan
    row["solve_s"] = solve_s
    row["message"] = message
    row["evaluations"] = transfer.evaluations if transfer else 0
    return row


def _solve_case(base, names, values, start):
    """The row of one case and its solved costates (None when it did not converge). `start`: a solved neighbour's
    costates, or None for the automatic guess. A case that raises is a row that did not converge."""
    began = time.perf_counter()
    try:
        transfer = _case_problem(base, names, values).solve(guess=start, warm=start is not None)
    except Exception as error:  # noqa: BLE001 - whatever one case raises, the others go on
        return _row(names, values, False, time.perf_counter() - began, _first_line(error)), None
    elapsed = time.perf_counter() - began
    if not transfer.converged:
        return _row(names, values, False, elapsed, transfer.reason, transfer), None
    return _row(names, values, True, elapsed, "", transfer), transfer.costates


# Solved neighbours through which a case's start is extrapolated: a parabola through three costs no more than the
# secant through two, and misses the solution by one order of the step less.
PREDICTION_POINTS = 3


def _predicted_start(solved, value):
    """The start of the case at `value` of the last name from the (value, costates) pairs of the cases before it in
    the run, costates None where a case did not converge: the polynomial through the last solutions (up to
    PREDICTION_POINTS of them, converged, at different values) extrapolated to `value`, or None (the automatic
    guess)."""
    points = []
    for known, costates in reversed(solved):
        # A repeated value adds nothing to the polynomial: its neighbour's solution is its own.
        if costates is None or len(points) == PREDICTION_POINTS or any(known == other for other, _ in points):
            break
        points.append((known, costates))
    if not points:
        return None
    # Lagrange's weights of the points at `value`.
    weights = [math.prod((value - other) / (known - other) for other, _ in points if other != known)
               for known, _ in points]
    return tuple(sum(weight * costates[k] for weight, (_, costates) in zip(weights, points))
                 for k in range(len(points[0][1])))


def _solve_run(base, names, cases, warm):
    """The rows of a chunk's cases, yielded as they are solved. With `warm`, a case starts from the solutions of the
    cases before it when they converged (predicted along the last name, the one that varies within a chunk)."""
    solved = []
    for values in cases:
        start = _predicted_start(solved[-PREDICTION_POINTS:], values[-1]) if warm else None
        row, costates = _solve_case(base, names, values, start)
        solved.append((values[-1], costates))
        yield row


def _solve_chunk(recipe, names, cases, warm):
    """The rows of a chunk: the task a cluster's worker runs."""
    return list(_solve_run(Problem(**recipe), names, cases, warm))


def _lost_rows(names, cases, error):
    message = "%s (%s)" % (WORKER_DIED, type(error).__name__) if _is_killed_worker(error) else _first_line(error)
    return [_row(names, values, False, math.nan, message) for values in cases]


def _is_killed_worker(error):
    # Only a sweep on a cluster has imported distributed, and only there can a worker die alone.
    distributed = sys.modules.get("distributed")
    return distributed is not None and isinstance(error, distributed.KilledWorker)


def _run_here(base, names, chunks, warm, deliver):
    for first, cases in chunks:
        for index, row in enumerate(_solve_run(base, names, cases, warm), first):
            deliver(index, [row])


# Time between two requests to stop that an interrupted threaded sweep sends its threads' solves: a solve that began
# after one request is stopped by the next.
_STOP_REQUEST_INTERVAL_S = 0.05


def _run_on_threads(base, names, chunks, warm, deliver, count):
    """Solves the chunks on `count` threads of this process, which take them in grid order, and delivers the rows of
    each case from this thread as they complete. Interrupted (KeyboardInterrupt here, or an exception of deliver), it
    stops the threads' solves, waits for the threads, delivers the rows they completed and raises again."""
    pending = collections.deque(chunks)
    completed = queue.SimpleQueue()
    stop = threading.Event()

    def work():
        try:
            while not stop.is_set():
                try:
                    first, cases = pending.popleft()
                except IndexError:
                    return
                done = 0
                try:
                    for row in _solve_run(base, names, cases, warm):
                        completed.put((first + done, [row]))
                        done += 1
                        if stop.is_set():
                            return
                except KeyboardInterrupt as error:
                    if stop.is_set():
                        return
                    # Not this sweep's request: another part of the program called _main.interrupt().
                    completed.put((first + done, _lost_rows(names, cases[done:], error)))
                except Exception as error:  # noqa: BLE001 - a chunk that fails loses only its own cases
                    completed.put((first + done, _lost_rows(names, cases[done:], error)))
        finally:
            completed.put(None)

    threads = [threading.Thread(target=work, name="lowthrust sweep %d" % k, daemon=True) for k in range(count)]
    for thread in threads:
        thread.start()
    running = len(threads)
    try:
        while running:
            item = completed.get()  # (first index, rows), or None from a thread that ended
            if item is None:
                running -= 1
            else:
                deliver(*item)
    except BaseException:
        stop.set()
        while any(thread.is_alive() for thread in threads):
            _main.interrupt()
            next(thread for thread in threads if thread.is_alive()).join(_STOP_REQUEST_INTERVAL_S)
        # The rows done take their place in the table; if deliver fails again, the first error is the one raised.
        with contextlib.suppress(Exception):
            while True:
                item = completed.get_nowait()
                if item is not None:
                    deliver(*item)
        raise


def _run_on(client, recipe, names, chunks, warm, deliver):
    """Submits every chunk and delivers the rows of each as it completes. A chunk whose worker died, or that failed
    in any other way, becomes rows that did not converge."""
    from distributed import as_completed

    futures = {}
    for first, cases in chunks:
        future = client.submit(_solve_chunk, recipe, names, cases, warm, pure=False)
        futures[future] = (first, cases)
    try:
        for future in as_completed(futures):
            first, cases = futures[future]
            try:
                rows = future.result()
            except Exception as error:  # noqa: BLE001 - a lost chunk loses only its own cases
                rows = _lost_rows(names, cases, error)
            deliver(first, rows)
            future.release()
    except BaseException:
        # Interrupted: the chunks not done yet stop taking the workers' time.
        client.cancel(list(futures))
        raise


class _CsvTable:
    """The CSV file of a sweep: rows appended as they complete, rewritten in grid order when the sweep ends. The file
    is created with the first row: a sweep that ends before it (a scheduler that cannot be reached) leaves an earlier
    file of that name as it was."""

    def __init__(self, path, columns, header):
        self.path = path
        self.columns = columns
        self.header = header
        self.file = None

    def append(self, rows):
        if self.file is None:
            self.file = open_in_place(self.path)
            self.writer = csv.writer(self.file)
            self.writer.writerow(self.header)
        self.writer.writerows(_fields(row, self.columns) for row in rows)
        self.file.flush()

    def close(self, rows):
        """Rewrites the file with `rows`, in grid order, to a temporary file put in its place at once: an interrupt
        meanwhile (a second Ctrl-C, SIGTERM) waits for the end of the rewrite instead of cutting the table short."""
        if self.file is None:
            return
        self.file.close()
        with _signals_deferred():
            write_csv(self.path, self.columns, rows, self.header)


def _format(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        # The shortest text that reads back as the same number; no value is an empty field.
        return "" if math.isnan(value) else repr(value)
    return value


def _fields(row, columns):
    return [_format(row[column]) for column in columns]


def write_csv(path, columns, rows, header=None):
    """Writes rows (dicts) as CSV: a header (the column names, or `header` when given), then one line per row, the
    values of the rows' keys `columns`. Booleans are true or false, numbers are written to read back exactly, and a
    missing number (NaN) is an empty field. The text goes to a temporary file beside `path` that replaces it once
    complete, so that an earlier file stays whole when the writing fails. Threads: safe, for different paths."""
    with written_whole(path) as temporary, open(temporary, "w", newline="") as file:
        writer = csv.writer(file)
        writer.writerow(header or columns)
        writer.writerows(_fields(row, columns) for row in rows)


@contextlib.contextmanager
def _signals_deferred():
    """Within the block, Ctrl-C and SIGTERM wait: the first that comes is handled once the block is done. Only the
    main thread can change the handlers; elsewhere the block runs as it is."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    caught = []
    previous = {}
    for number in (signal.SIGINT, signal.SIGTERM):
        handler = signal.getsignal(number)
        if handler is not None:  # None: a handler set outside Python, which cannot be put back
            previous[number] = signal.signal(number, lambda signum, frame: caught.append((signum, frame)))
    try:
        yield
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
        if caught:
            signum, frame = caught[0]
            handler = previous[signum]
            if callable(handler):
                handler(signum, frame)
            elif handler == signal.SIG_DFL:
                os.kill(os.getpid(), signum)


def table_columns(names):
    """The keys of the rows of a sweep that varies `names`, in the order of its table's columns. Threads: safe."""
    return tuple(names) + RESULT_COLUMNS


def table_header(names):
    """The header of the CSV table of a sweep that varies `names`: the varied names with their units
    (column_name), then RESULT_COLUMNS. Threads: safe."""
    return tuple(column_name(name) for name in names) + RESULT_COLUMNS


class SweepTable(list):
    """The rows of a sweep (dicts in grid order), with `epoch`, the Julian date of the problem's start (None without
    one), so that plot_sweep shows a varied start epoch as dates."""

    def __init__(self, rows, epoch):
        super().__init__(rows)
        self.epoch = epoch


def sweep(problem, vary, workers=None, scheduler=None, out=None, progress=False, warm=True, _leading=()):
    """Solves `problem` (a Problem, or the path of a problem file) over the grid of `vary`, a mapping or sequence of
    (name, values) pairs: name one of PARAMETERS (the problem file's names and units, thrust or target.a in metres, or
    the API's, thrust_N or target.a_km), values a sequence of numbers or a string START:STOP:COUNT (an inclusive
    linear grid) or v1,v2,... . Several names make the full grid, the last one varying fastest, of at most MAX_CASES
    cases. `epoch` (or `epoch_days`) is varied in days from the problem's start epoch, which it must have (ValueError
    otherwise).

    Returns the table (a SweepTable, a list that knows the problem's epoch): one dict per case in grid order, with the varied names and RESULT_COLUMNS (`converged`, time
    of flight in days, Δv in m/s, propellant in kg, revolutions, time in shadow in days, revolutions with a shadow
    arc, the solve's wall time in seconds and a message, empty when converged; the figures are NaN when not) and
    `evaluations`, the residual evaluations of the solve (not in the CSV). A case that fails or raises is a row that
    did not converge.

    `workers`: threads of this process solving at once (default: the number of cores); with 1, or a grid of one
    chunk, the cases are solved in the calling thread. `scheduler`: the address of a Dask distributed scheduler to
    send the work to instead; OSError when it does not answer within CONNECT_TIMEOUT_S. `out`: a CSV file (header:
    table_header, the varied names with their units), checked before any solve (OSError naming it when it cannot be
    written: a symbolic link, a pipe or a device there is refused), created with the first row, written as rows complete and
    rewritten in grid order at the end, also when the sweep is interrupted (KeyboardInterrupt is raised again after
    it; a second interrupt waits for the rewrite). `progress`: a progress bar on the
    standard error stream. `warm`: start each case from its solved neighbour on the grid (False: every case from the
    automatic guess).

    Threads: safe to call from several threads at once, on one problem too. A sweep interrupted by KeyboardInterrupt
    in its calling thread (Ctrl-C on the main thread) stops its threads' solves with _main.interrupt(), which stops
    the solves running on the program's other threads as well, and ends within a fraction of a second."""
    if not isinstance(problem, Problem):
        problem = Problem.from_xml(problem)
    axes = _axes(vary)
    names = tuple(name for name, _ in axes)
    if any(name in _EPOCH_NAMES for name in names) and problem.epoch is None:
        raise ValueError("epoch: the problem has no start epoch to count the days from (<epoch> in the problem "
                         "file's <orbit>, or Problem's epoch)")
    if workers is None:
        workers = os.cpu_count() or 1
    if isinstance(workers, bool) or not isinstance(workers, numbers.Integral) or workers < 1:
        raise ValueError("workers: %r is not a whole number of at least 1" % (workers,))
    # Found before any solve: a table that cannot be written would lose them all.
    fault = write_fault(out) if out else None
    if fault:
        raise OSError(errno.EEXIST, fault, out)
    chunks = _chunks(axes)
    recipe = _recipe(problem)
    total = sum(len(cases) for _, cases in chunks)
    # The rows given before the grid's (a front's minimum-time transfer) keep their place at the top.
    lead = len(_leading)
    rows = SweepTable(list(_leading) + [None] * total, problem.epoch)
    table = _CsvTable(out, table_columns(names), table_header(names)) if out else None
    if table and _leading:
        table.append(_leading)

    with _progress_bar(total) if progress else contextlib.nullcontext() as bar:
        def deliver(first, completed):
            rows[lead + first:lead + first + len(completed)] = completed
            if table:
                table.append(completed)
            if bar is not None:
                bar.update(len(completed))

        try:
            if scheduler is not None:
                with _client(scheduler) as client:
                    _run_on(client, recipe, names, chunks, warm, deliver)
            elif min(workers, len(chunks)) == 1:
                _run_here(Problem(**recipe), names, chunks, warm, deliver)
            else:
                _run_on_threads(Problem(**recipe), names, chunks, warm, deliver, min(workers, len(chunks)))
        finally:
            if table:
                table.close([row for row in rows if row is not None])
    return rows


def _client(scheduler):
    """A client of the Dask distributed scheduler at `scheduler`; OSError when it does not answer within
    CONNECT_TIMEOUT_S."""
    import distributed

    try:
        return distributed.Client(scheduler, timeout=CONNECT_TIMEOUT_S)
    except (OSError, TimeoutError) as error:
        raise OSError("the Dask scheduler at %s did not answer within %g s (%s)"
                      % (scheduler, CONNECT_TIMEOUT_S, _first_line(error))) from None


def _progress_bar(total):
    from tqdm import tqdm

    return tqdm(total=total, unit="case", file=sys.stderr, leave=False)


def plot_sweep(rows, title="", epoch=None):
    """A matplotlib Figure of a sweep's table (as sweep returns it) over the names it varies with more than one value:
    with one, time of flight, propellant and Δv against it; with two, filled contours of the time of flight and of the
    propellant. Cases that did not converge are marked, with their count. A varied start epoch is shown as dates of
    `epoch`, the Julian date of the problem's start (Problem.epoch; by default the epoch of a table sweep returned),
    as the command line shows it. Built without pyplot; raises ValueError
    for a table of another number of varied names or of an incomplete grid. Threads: as the
    functions of lowthrust.figure, each call builds a figure of its own."""
    from lowthrust.figure import sweep_figure

    if epoch is None:
        epoch = getattr(rows, "epoch", None)
    names = list(rows[0])[:list(rows[0]).index("converged")] if rows else []
    axes = []
    for name in names:
        values = tuple(dict.fromkeys(row[name] for row in rows))
        if len(values) > 1:
            axes.append((name, PARAMETERS[name], values))
    if len(axes) not in (1, 2):
        raise ValueError("a sweep's figure shows one or two varied names, not %d" % len(axes))
    if math.prod(len(values) for _, _, values in axes) != len(rows):
        raise ValueError("a sweep's figure needs the whole grid, not %d rows" % len(rows))
    return sweep_figure(axes, rows, title, epoch)
