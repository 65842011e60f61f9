"""The planner's command line, over the lowthrust API.

Exit codes: 0 solved, 1 no solution found, 2 bad usage, bad input or an output that could not be written, 130
interrupted (Ctrl-C), 143 terminated (SIGTERM, handled as Ctrl-C). Quiet unless --verbose:
warnings and errors always go to the standard error stream, the solver's progress only with --verbose.
"""
import argparse
import contextlib
import logging
import math
import os
import signal
import sys
import time

from lowthrust.constants import CONNECT_TIMEOUT_S, EARTH_RADIUS_M, METRES_PER_KM, READER_KEPLERIAN_MU

SOLVED, NO_SOLUTION, BAD_INPUT = 0, 1, 2
# Result codes of the solve (drivers/ResultCodes.hpp): output files that could not be written, and a
# minimum-propellant duration shorter than the minimum time.
OUTPUT_FAILED = 92
_DURATION_TOO_SHORT = 93
INTERRUPTED = 130  # as shells report a command stopped by Ctrl-C: 128 + SIGINT
TERMINATED = 143  # as shells report a command stopped by SIGTERM: 128 + 15


class Terminated(KeyboardInterrupt):
    """SIGTERM, handled as Ctrl-C is (the solves stop, the files are cleaned up, a sweep's table is put in grid
    order), but ending with its own exit code."""


class _StopSignals:
    """The command's handler of Ctrl-C and SIGTERM: the first raises KeyboardInterrupt (Terminated for SIGTERM), and
    from then on both are ignored until the process exits, since the command is already stopping: a second signal can
    neither cut the writing of a table short nor end the process by the signal itself."""

    def __init__(self):
        self.stopping = False

    def stop(self):
        # NOTE: ignored by the system, not by a Python handler: the interpreter puts its handlers back to the system's
        # default as it exits, and a late signal would then end the process by that signal.
        self.stopping = True
        for number in (signal.SIGINT, signal.SIGTERM):
            signal.signal(number, signal.SIG_IGN)

    def __call__(self, signum, frame):
        if self.stopping:
            return  # a signal held back while a table was rewritten, and handed on after it
        self.stop()
        raise Terminated() if signum == signal.SIGTERM else KeyboardInterrupt()


def _show_state(args):
    import _main

    # About the Earth (the default mu) an orbit whose perigee is inside the Earth most likely has its semi-major axis
    # in km.
    perigee = args.sma * (1.0 - args.ecc)
    if args.mu == READER_KEPLERIAN_MU and 0.0 < perigee < EARTH_RADIUS_M:
        raise InputError("sma %g m puts the perigee %g km from the Earth's centre, inside the Earth (radius %g km): "
                         "is sma in km? (the state command takes metres)"
                         % (args.sma, perigee / METRES_PER_KM, EARTH_RADIUS_M / METRES_PER_KM))
    state = _main.State(args.sma, args.ecc, math.radians(args.inc), math.radians(args.aop), math.radians(args.raan),
                        math.radians(args.mean_anomaly), None, args.mu)
    a, ex, ey, hx, hy, L = state.equinoctialA
    print("Equinoctial elements")
    print("   a  = %.3f m" % a)
    print("   ex = %.10f   ey = %.10f" % (ex, ey))
    print("   hx = %.10f   hy = %.10f" % (hx, hy))
    print("   L  = %.10f rad (true longitude)" % L)
    x, y, z, vx, vy, vz = state.cartesian
    print("Cartesian position and velocity")
    print("   r = [%.3f, %.3f, %.3f] m" % (x, y, z))
    print("   v = [%.6f, %.6f, %.6f] m/s" % (vx, vy, vz))
    return SOLVED


class InputError(Exception):
    """Input that cannot be solved as given; its message is one line for the user."""


# Characters a terminal may take for commands or that hide what is written: the C0 and C1 control characters and DEL
# (an escape sequence in a name from a problem file could rewrite the screen), shown as \x1b.
_CONTROL_CHARACTERS = {code: "\\x%02x" % code for code in list(range(0x20)) + list(range(0x7F, 0xA0))}


def _shown(text):
    """A text (a path, a message) as the terminal can show it: on one line, control characters escaped, bytes of a
    name that are not UTF-8 as replacement characters."""
    return os.fsencode(text).decode("utf-8", "replace").translate(_CONTROL_CHARACTERS)


def _read_problem(args):
    """The problem of the command's file, its output files in --out-dir; its warnings printed. --verbose shows every
    message of a problem file with errors, not only the most specific one."""
    import lowthrust as lt
    from lowthrust.problem import ProblemFileError

    if not os.path.isfile(args.problem):
        raise InputError("no problem file at %s" % _shown(args.problem))
    if args.out_dir is not None:
        try:
            os.makedirs(args.out_dir, exist_ok=True)
        except OSError as error:
            raise InputError("cannot make the output folder %s: %s" % (_shown(args.out_dir), error.strerror or error))
    try:
        # The file's own names of its outputs are used only with --keep-file-paths; the outputs are otherwise named
        # after the problem file (_output_names).
        problem = lt.Problem.from_xml(args.problem, out_dir=args.out_dir, keep_file_paths=True)
    except ProblemFileError as error:
        if args.verbose:
            for severity, text in error.messages:
                print("%s: %s" % (severity, _shown(text)), file=sys.stderr)
        raise
    for warning in problem.warnings:
        print("warning: %s" % _shown(warning), file=sys.stderr)
    return problem


def _stem(args):
    return os.path.splitext(os.path.basename(args.problem))[0]


def _output_names(args, problem):
    """The problem with its outputs named as every output of the command is, after the problem file:
    <stem>_trajectory.txt and <stem>_report.txt in the output folder, where the file asks for them; with
    --keep-file-paths, where the file says."""
    if args.keep_file_paths:
        return problem
    folder = args.out_dir or ""
    return problem.replace(
        trajectory_file=os.path.join(folder, _stem(args) + "_trajectory.txt") if problem.trajectory_file else None,
        report_file=os.path.join(folder, _stem(args) + "_report.txt") if problem.report_file else None)


def _check_outputs(args, paths):
    """Refuses, before anything is solved, outputs that cannot be written (a symbolic link, a pipe or a device named
    like them, a folder that refuses them), that would overwrite the problem file or one another, or that hold the
    solution of another problem file (its summary says which) unless --overwrite."""
    from lowthrust.output_files import write_fault

    _refuse_overwriting(args.problem, paths)
    for what, path in paths:
        fault = path and write_fault(path)
        if fault:
            raise InputError("cannot write %s: %s" % (_shown(path), fault))
        if what == "summary" and path and not args.overwrite:
            owner = _summary_owner(path)
            if owner and owner != os.path.realpath(args.problem):
                raise InputError("%s holds the solution of another problem file, %s: --overwrite replaces its "
                                 "outputs, --out-dir writes elsewhere" % (_shown(path), _shown(owner)))


def _summary_owner(path):
    """The problem file an earlier summary of a solution names, or None (no summary, or none readable)."""
    import json

    try:
        with open(path, "rb") as file:
            return json.load(file).get("problem_file")
    except (OSError, ValueError, AttributeError):
        return None


def _refuse_overwriting(problem_file, paths):
    """Refuses output paths that are the problem file or one another: the outputs would destroy the input or each
    other."""
    seen = {}
    for what, path in paths:
        if path is None:
            continue
        real = os.path.realpath(path)
        if real == os.path.realpath(problem_file):
            raise InputError("the %s %s is the problem file itself: choose another name" % (what, _shown(path)))
        if real in seen:
            raise InputError("the %s and the %s are the same file, %s: choose another name"
                             % (seen[real], what, _shown(path)))
        seen[real] = what


def _print_summary(problem, transfer):
    import _main

    final = transfer.trajectory[-1]
    propellant = problem.objective == "propellant"
    print("Transfer solved")
    print("   objective       %s" % ("least propellant, time of flight imposed" if propellant else "least time"))
    print("   guess           %s" % ("automatic" if transfer.automatic_guess else "from the problem file"))
    print("   time of flight  %12.3f days%s" % (transfer.tof_days, " (imposed)" if propellant else ""))
    if propellant:
        print("   coast           %12.3f days (engine on %.1f %% of the time)"
              % (transfer.coast_days, 100.0 * transfer.thrust_fraction))
    if problem.eclipses:
        print("   shadow          %12.3f days" % transfer.shadow_days)
    print("   propellant      %12.3f kg" % transfer.propellant_kg)
    if propellant and not math.isnan(transfer.propellant_saved_kg):
        print("   saved           %12.3f kg against the minimum-time transfer (%.3f days, %.3f kg)"
              % (transfer.propellant_saved_kg, transfer.minimum_time_days, transfer.minimum_time_propellant_kg))
    if propellant:
        print("   saving per day  %12.4f kg/day of a longer time of flight" % transfer.saving_kg_per_day)
    print("   delta-V         %12.3f m/s" % transfer.dv_mps)
    print("   revolutions     %12.1f" % transfer.revolutions)
    if problem.eclipses:
        print("   eclipse revolutions  %7.1f" % transfer.eclipse_revolutions)
    print("   final orbit     a = %.3f km, e = %.6f, i = %.4f deg"
          % (final["a_m"] / METRES_PER_KM, final["e"], final["i_deg"]))
    # Where each file went; a file that could not be written is said after the summary.
    summary = _main.summaryFileName(problem.report_file) if problem.report_file else None
    for label, path in (("trajectory", problem.trajectory_file), ("report", problem.report_file),
                        ("summary", summary)):
        failed = transfer.write_error and (transfer.write_error.startswith("cannot write %s:" % path) or (
            label == "summary" and transfer.write_error.startswith("cannot write %s:" % problem.report_file)))
        if path and not failed:
            print("   %-15s %s" % (label, _shown(path)))


def _explain_failure(problem, transfer):
    """What was tried and what to change, after the error line."""
    if transfer.code == _DURATION_TOO_SHORT:
        return  # the error line says what to change
    if transfer.automatic_guess:
        tried = "the automatic guess (Edelbaum's solution, continuation in eccentricity and J2%s)" % (
            "; the minimum-time transfer, then continuation in the time of flight"
            if problem.objective == "propellant" else "")
        changes = ["a guess of the costates in the file (<initguess>), from a solved neighbouring problem"]
    elif problem.attempts > 1:
        tried = "the file's guess and up to %d random restarts" % (problem.attempts - 1)
        changes = ["the automatic guess (--auto)"]
    else:
        tried = "the file's guess, without restarts"
        changes = ["the automatic guess (--auto)", "random restarts (<initguess allow_multi_start=\"yes\">)"]
    changes += ["more iterations (<max_iter>, now %d)" % problem.max_iterations,
                "a looser tolerance (<rtol>, now %g)" % problem.tolerance,
                "--verbose to see the solver's progress"]
    print("   tried: %s" % tried, file=sys.stderr)
    print("   try:   " + "\n          ".join(changes), file=sys.stderr)


def _solve(args):
    import _main
    from lowthrust.figure import transfer_figure

    problem = _output_names(args, _read_problem(args))
    if args.auto:
        problem = problem.replace(guess=None)
    stem = _stem(args)
    figure = args.figure or os.path.join(args.out_dir or "", stem + "_transfer.png")
    summary = _main.summaryFileName(problem.report_file) if problem.report_file else None
    _check_outputs(args, [("trajectory file", problem.trajectory_file), ("report file", problem.report_file),
                          ("summary", summary), ("figure", figure)])
    transfer = problem.solve(verbose=args.verbose)
    if not transfer.converged:
        if transfer.code == OUTPUT_FAILED and transfer.reason.startswith("cannot write "):
            # Found before solving: nothing to try otherwise.
            raise OSError(transfer.reason)
        print("error: no solution found: %s (code %d)" % (transfer.reason, transfer.code), file=sys.stderr)
        _explain_failure(problem, transfer)
        return NO_SOLUTION
    if transfer.warning and transfer.warning not in problem.warnings:
        print("warning: %s" % _shown(transfer.warning), file=sys.stderr)
    _print_summary(problem, transfer)
    title = "%s: %.1f days, %.0f m/s" % (_shown(stem), transfer.tof_days, transfer.dv_mps)
    if problem.objective == "propellant":
        title += ", engine on %.0f %% of the time" % (100.0 * transfer.thrust_fraction)
    if problem.eclipses:
        title += ", %.1f days in shadow" % transfer.shadow_days
    # The transfer is solved and shown; what could not be written is an error of its own.
    failures = [transfer.write_error] if transfer.write_error else []
    try:
        _save_figure(transfer_figure(_figure_trajectory(problem, transfer), title, problem.body.radius_km), figure)
    except OSError as error:
        failures.append("cannot write %s: %s" % (figure, error.strerror or error))
    else:
        print("   figure          %s" % _shown(figure))
    sys.stdout.flush()
    for failure in failures:
        print("error: %s" % _shown(failure), file=sys.stderr)
    return BAD_INPUT if failures else SOLVED


def _save_figure(figure, path):
    """Saves a figure as PNG through a temporary file beside `path` that replaces it once complete: a failed write
    leaves neither a truncated figure nor the temporary file."""
    from lowthrust.output_files import written_whole

    with written_whole(path) as temporary:
        figure.savefig(temporary, dpi=110, format="png")


# Samples per revolution of the trajectory the figure draws: its steering maps resolve where the engine fires on
# each revolution to 360/72 = 5 degrees.
FIGURE_SAMPLES_PER_REVOLUTION = 72


def _figure_trajectory(problem, transfer):
    """The trajectory the figure draws: the transfer's own, or, when the problem samples it more sparsely than the
    figure needs, the same costates propagated again more densely (a fraction of the solve's time)."""
    if problem.samples_per_revolution >= FIGURE_SAMPLES_PER_REVOLUTION:
        return transfer.trajectory
    try:
        denser = problem.replace(samples_per_revolution=FIGURE_SAMPLES_PER_REVOLUTION, trajectory_file=None,
                                 report_file=None)
        return denser.propagate(transfer.costates)
    except (RuntimeError, ValueError):
        return transfer.trajectory


def _vary(text):
    """The (name, values) pair of a --vary option NAME=START:STOP:COUNT or NAME=v1,v2,..."""
    from lowthrust.sweep import PARAMETERS, grid_values

    name, equals, values = text.partition("=")
    if not equals or name not in PARAMETERS:
        raise argparse.ArgumentTypeError("%r is not NAME=START:STOP:COUNT or NAME=v1,v2,... with NAME one of %s"
                                         % (text, ", ".join(PARAMETERS)))
    try:
        return name, grid_values(values)
    except ValueError as error:
        raise argparse.ArgumentTypeError("%s: %s" % (name, error)) from None


def _table_outputs(args, ending):
    """The problem file's stem, and the table and figure of a command that writes both: --out, or the stem with
    `ending` in the output folder, and beside it (in --out-dir when given) the figure, with .png for the ending's
    extension. Refuses, before anything is solved, names that cannot be written or would overwrite the problem file
    or one another."""
    stem = _stem(args)
    table = args.out or os.path.join(args.out_dir or "", stem + ending)
    picture = os.path.join(args.out_dir or os.path.dirname(table), os.path.splitext(os.path.basename(table))[0]
                           + ".png")
    _check_outputs(args, [("table (--out)", table), ("figure", picture)])
    return stem, table, picture


def _kept_rows(table):
    """The rows of a table as a command interrupted leaves it (0 when it has none)."""
    import csv

    try:
        with open(table, newline="") as file:
            return max(0, sum(1 for _ in csv.reader(file)) - 1)
    except OSError:
        return 0


def _interrupted_table(table, total, what):
    """Says, as a command stops on Ctrl-C or SIGTERM, how many rows of the table it kept."""
    print("%d of the %d %s kept in %s" % (_kept_rows(table), total, what, _shown(table)), file=sys.stderr)


def _most_common_failure(rows, solved, what):
    """The reason of most failures, where a look at the table would otherwise be needed to find it."""
    import collections

    reasons = collections.Counter(row["message"] for row in rows if not row["converged"])
    if reasons:
        reason, count = reasons.most_common(1)[0]
        print("%d of the %d %s that did not converge: %s" % (count, len(rows) - solved, what, _shown(reason)),
              file=sys.stderr)


def _sweep(args):
    import lowthrust as lt

    problem = _read_problem(args)
    stem, table, picture = _table_outputs(args, "_sweep.csv")
    total = math.prod(len(values) for _, values in args.vary)
    began = time.perf_counter()
    try:
        rows = lt.sweep(problem, args.vary, workers=args.workers, scheduler=args.scheduler, out=table,
                        progress=sys.stderr.isatty())
    except KeyboardInterrupt:
        _interrupted_table(table, total, "cases")
        raise
    elapsed = time.perf_counter() - began
    converged = sum(row["converged"] for row in rows)
    files = "table %s" % _shown(table)
    try:
        figure = lt.plot_sweep(rows, "%s: %d cases, %d converged" % (_shown(stem), len(rows), converged))
    except ValueError as error:
        files += "; no figure: %s" % error
    else:
        _save_figure(figure, picture)
        files += ", figure %s" % _shown(picture)
    # A rate of solving says nothing of cases that were all refused or failed.
    rate = ", %.1f solves per second" % (len(rows) / elapsed) if converged else ""
    print("%d cases, %d converged, %.2f s%s; %s" % (len(rows), converged, elapsed, rate, files))
    _most_common_failure(rows, converged, "cases")
    return SOLVED if converged == len(rows) else NO_SOLUTION


def _front(args):
    import lowthrust as lt

    problem = _read_problem(args)
    stem, table, picture = _table_outputs(args, "_front.csv")
    began = time.perf_counter()
    try:
        rows = problem.front(args.to, points=args.points, workers=args.workers, out=table,
                             progress=sys.stderr.isatty())
    except KeyboardInterrupt:
        _interrupted_table(table, args.points, "times of flight")
        raise
    elapsed = time.perf_counter() - began
    solved = [row for row in rows if row["converged"]]
    fastest, last = rows[0], solved[-1]
    _save_figure(lt.plot_front(rows, "%s: least propellant against time of flight" % _shown(stem)), picture)
    print("Front of %d times of flight, %d solved, %.2f s" % (len(rows), len(solved), elapsed))
    print("   minimum time    %10.3f days  %10.3f kg  %9.1f m/s"
          % (fastest["tof_days"], fastest["propellant_kg"], fastest["dv_mps"]))
    if last is not fastest:
        print("   longest solved  %10.3f days  %10.3f kg  %9.1f m/s  (%.3f kg saved, %.4f kg/day at the end)"
              % (last["duration"], last["propellant_kg"], last["dv_mps"],
                 fastest["propellant_kg"] - last["propellant_kg"], last["saving_kg_per_day"]))
    print("   table           %s" % _shown(table))
    print("   figure          %s" % _shown(picture))
    _most_common_failure(rows, len(solved), "times of flight")
    return SOLVED if len(solved) == len(rows) else NO_SOLUTION


def _add_output_options(command):
    command.add_argument("--out-dir", metavar="DIR", help="folder of the output files (default: the current one); "
                                                          "the problem file's own names go into it")
    command.add_argument("--keep-file-paths", action="store_true",
                         help="write the trajectory and report files where the problem file names them, also outside "
                              "the output folder (absolute names or ..), rather than as <problem>_trajectory.txt and "
                              "<problem>_report.txt: only for a problem file you trust")


def _parser():
    parser = argparse.ArgumentParser(prog="lowthrust", description="Low-thrust orbit transfer planner.")
    parser.set_defaults(overwrite=False)
    commands = parser.add_subparsers(dest="command", required=True)

    state = commands.add_parser("state", help="show the equinoctial and Cartesian elements of a Keplerian orbit")
    state.add_argument("sma", type=float, help="semi-major axis, m")
    state.add_argument("ecc", type=float, help="eccentricity")
    state.add_argument("inc", type=float, help="inclination, deg")
    state.add_argument("aop", type=float, help="argument of pericentre, deg")
    state.add_argument("raan", type=float, help="right ascension of the ascending node, deg")
    state.add_argument("mean_anomaly", type=float, help="mean anomaly, deg")
    state.add_argument("--mu", type=float, default=READER_KEPLERIAN_MU,
                       help="gravitational parameter, m^3/s^2 (default: the Earth's, as the problem-file reader "
                            "uses it)")
    state.set_defaults(run=_show_state)

    solve = commands.add_parser("solve", help="solve the transfer of a problem file, write its files and a figure")
    solve.add_argument("problem", help="XML problem file")
    solve.add_argument("--figure", help="PNG file of the figure (default: <problem>_transfer.png in the output "
                                        "folder)")
    solve.add_argument("--auto", action="store_true", help="ignore the file's guess and use the automatic one")
    _add_output_options(solve)
    solve.add_argument("--overwrite", action="store_true",
                       help="replace outputs in the output folder that hold the solution of another problem file of "
                            "the same name")
    solve.add_argument("--verbose", action="store_true", help="print the reader's and the solver's progress, and "
                                                              "every message of a problem file with errors")
    solve.set_defaults(run=_solve)

    sweep = commands.add_parser("sweep", help="solve a problem file over a grid of parameter values: CSV table and "
                                              "figure")
    sweep.add_argument("problem", help="XML problem file")
    sweep.add_argument("--vary", type=_vary, action="append", required=True, metavar="NAME=START:STOP:COUNT",
                       help="vary NAME (thrust N, isp s, mass kg, target.a, target.e, target.i, initial.a, "
                            "initial.e, initial.i in m and deg, epoch in days from the file's <epoch>, duration: the imposed "
                            "time of flight in days, solving for the least propellant) over COUNT "
                            "values from START to STOP, or over a comma list v1,v2,...; several options make the full "
                            "grid, the last varying fastest")
    sweep.add_argument("--out", help="CSV file of the table (default: <problem>_sweep.csv in the output folder); the "
                                     "figure goes beside it, as .png")
    sweep.add_argument("--workers", type=int, help="threads solving at once (default: the number of cores; 1 solves "
                                                   "in the command's own thread)")
    sweep.add_argument("--scheduler", metavar="ADDRESS",
                       help="send the work to this Dask distributed scheduler, e.g. tcp://scheduler-host:8786 (it "
                            "must answer within %g s)" % CONNECT_TIMEOUT_S)
    _add_output_options(sweep)
    sweep.add_argument("--verbose", action="store_true", help="every message of a problem file with errors")
    sweep.set_defaults(run=_sweep)

    front = commands.add_parser("front", help="the time-propellant trade of a problem file: the least propellant for "
                                              "times of flight from the minimum time up, as a table and a figure")
    front.add_argument("problem", help="XML problem file (either objective)")
    front.add_argument("--to", type=float, required=True, metavar="DAYS",
                       help="the longest time of flight, days (longer than the minimum time)")
    front.add_argument("--points", type=int, default=20,
                       help="times of flight from the minimum time to DAYS, both included (default: 20)")
    front.add_argument("--out", help="CSV file of the table (default: <problem>_front.csv in the output folder); the "
                                     "figure goes beside it, as .png")
    front.add_argument("--workers", type=int, help="threads solving at once, as for sweep")
    _add_output_options(front)
    front.add_argument("--verbose", action="store_true", help="every message of a problem file with errors")
    front.set_defaults(run=_front)
    return parser


@contextlib.contextmanager
def _messages_shown(verbose):
    """With --verbose, the package's log (the reader's, the solver's and the driver's messages) on standard output, a
    line each; without, the command is quiet: the solver's failed attempts are its own business, and the command says
    itself what failed and what to change."""
    if not verbose:
        yield
        return
    logger = logging.getLogger("lowthrust")
    handler = logging.StreamHandler(sys.stdout)
    handler.setFormatter(logging.Formatter("%(message)s"))
    previous = logger.level
    logger.addHandler(handler)
    logger.setLevel(logging.DEBUG)
    try:
        yield
    finally:
        logger.removeHandler(handler)
        logger.setLevel(previous)


def main(argv=None):
    """Runs the command line `argv` (default: the process's arguments) and returns its exit code. Threads: for the main
    thread of its own process: it writes to the standard streams and turns Ctrl-C into exit code 130 and SIGTERM into
    143; once one of them came, its handler stays in place for the process to exit with that code."""
    args = _parser().parse_args(argv)
    handler = _StopSignals()
    previous = {number: signal.signal(number, handler) for number in (signal.SIGINT, signal.SIGTERM)} \
        if _on_main_thread() else {}
    try:
        with _messages_shown(getattr(args, "verbose", False)):
            return args.run(args)
    except Terminated:
        sys.stdout.flush()
        print("terminated", file=sys.stderr)
        return TERMINATED
    except KeyboardInterrupt:
        if previous and not handler.stopping:
            handler.stop()  # an interrupt of _main.interrupt(), or of a handler set meanwhile
        sys.stdout.flush()
        print("interrupted", file=sys.stderr)
        return INTERRUPTED
    except (InputError, RuntimeError, ValueError, OSError) as error:
        sys.stdout.flush()
        print("error: %s" % _error_text(error), file=sys.stderr)
        return BAD_INPUT
    finally:
        if not handler.stopping:
            for number, earlier in previous.items():
                signal.signal(number, earlier)


def _error_text(error):
    """The one line of an error: the first of its message, the system's reason of an OSError in words naming its file
    ("cannot write out.csv: Permission denied"), never a raw errno."""
    if isinstance(error, OSError) and error.strerror:
        text = "cannot write %s: %s" % (error.filename, error.strerror) if error.filename else error.strerror
    else:
        text = (str(error).strip().splitlines() or [type(error).__name__])[0]
    return _shown(text)


def _on_main_thread():
    import threading

    return threading.current_thread() is threading.main_thread()
