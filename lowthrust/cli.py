"""Commands of the planner's command line."""
import argparse
import math
import os
import shutil
import sys
import tempfile

EARTH_MU = 3.986004418e14


def _show_state(args):
    import _main

    deg = math.pi / 180.0
    state = _main.State(args.sma, args.ecc, args.inc * deg, args.aop * deg, args.raan * deg, args.mean_anomaly * deg,
                        None, args.mu)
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
    return 0


class ProblemError(Exception):
    """A problem that cannot be solved as given; its message is one line for the user."""


def _check_problem(definition):
    """The reader reports what it could not read and goes on with defaults; refuse what no solve can use."""
    missing = []
    if not definition.mu > 0.0:
        missing.append("dynamics/mu")
    if not definition.spacecraft.mass > 0.0:
        missing.append("spacecraft/mass")
    if not definition.spacecraft.propulsion.Fth > 0.0:
        missing.append("spacecraft/thrust")
    if not definition.spacecraft.propulsion.g0Isp > 0.0:
        missing.append("spacecraft/Isp")
    if definition.state0.type == 0:
        missing.append("a usable initial orbit")
    if definition.statef.type == 0:
        missing.append("a usable target orbit")
    if missing:
        raise ProblemError("the problem file lacks " + ", ".join(missing))


def _print_summary(definition, solution, trajectory):
    print("Transfer solved")
    print("   time of flight  %12.3f days" % solution.duration)
    print("   propellant      %12.3f kg" % (definition.state0.mass - trajectory.mass[-1]))
    print("   delta-V         %12.3f m/s" % solution.dvcost)
    print("   revolutions     %12.1f" % solution.nbRevolutions)
    print("   final orbit     a = %.3f km, e = %.6f, i = %.4f deg"
          % (trajectory.sma[-1] / 1000.0, trajectory.eccentricity[-1], math.degrees(trajectory.inclination[-1])))


def _solve(args):
    import _main

    from lowthrust.figure import plot_transfer
    from lowthrust.trajectory import read_trajectory

    if not os.path.isfile(args.problem):
        raise ProblemError("no problem file at %s" % args.problem)
    definition, context = _main.readXml(args.problem)
    _check_problem(definition)
    scratch = None
    if not context.outputFilename:
        # The figure is drawn from the trajectory of the solution, which is written only when a file is named.
        scratch = tempfile.mkdtemp(prefix="lowthrust-")
        context.outputFilename = os.path.join(scratch, "trajectory.txt")
    try:
        solution = _main.LtProblemSolution()
        result = _main.solve(definition, context, solution, args.verbose)
        sys.stdout.flush()
        if result != 0:
            raise ProblemError("no solution found (last solver code %d)" % solution.res)
        trajectory = read_trajectory(context.outputFilename, definition.mu)
        _print_summary(definition, solution, trajectory)
        stem = os.path.splitext(os.path.basename(args.problem))[0]
        figure = args.figure or stem + "_transfer.png"
        plot_transfer(trajectory, figure, "%s: %.1f days, %.0f m/s" % (stem, solution.duration, solution.dvcost))
        if scratch is None:
            print("   trajectory      %s" % context.outputFilename)
        if context.reportFilename:
            print("   report          %s" % context.reportFilename)
        print("   figure          %s" % figure)
        return 0
    finally:
        if scratch is not None:
            shutil.rmtree(scratch, ignore_errors=True)


def _parser():
    parser = argparse.ArgumentParser(prog="python3 -m lowthrust", description="Low-thrust orbit transfer planner.")
    commands = parser.add_subparsers(dest="command", required=True)

    state = commands.add_parser("state", help="show the equinoctial and Cartesian elements of a Keplerian orbit")
    state.add_argument("sma", type=float, help="semi-major axis, m")
    state.add_argument("ecc", type=float, help="eccentricity")
    state.add_argument("inc", type=float, help="inclination, deg")
    state.add_argument("aop", type=float, help="argument of pericentre, deg")
    state.add_argument("raan", type=float, help="right ascension of the ascending node, deg")
    state.add_argument("mean_anomaly", type=float, help="mean anomaly, deg")
    state.add_argument("--mu", type=float, default=EARTH_MU, help="gravitational parameter, m^3/s^2 (Earth's)")
    state.set_defaults(run=_show_state)

    solve = commands.add_parser("solve", help="solve the transfer of a problem file, write its files and a figure")
    solve.add_argument("problem", help="XML problem file")
    solve.add_argument("--figure", help="PNG file of the figure (default: <problem>_transfer.png)")
    solve.add_argument("--verbose", action="store_true", help="print the solver's progress")
    solve.set_defaults(run=_solve)
    return parser


def main(argv=None):
    args = _parser().parse_args(argv)
    try:
        return args.run(args)
    except (ProblemError, RuntimeError, ValueError, OSError) as error:
        sys.stdout.flush()
        print("error: %s" % str(error).strip().splitlines()[0], file=sys.stderr)
        return 2
