"""Commands of the planner's command line."""
import argparse
import math
import sys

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
    return parser


def main(argv=None):
    args = _parser().parse_args(argv)
    try:
        return args.run(args)
    except (RuntimeError, ValueError, OSError) as error:
        print("error: %s" % str(error).strip(), file=sys.stderr)
        return 1
