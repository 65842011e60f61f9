"""Reading the trajectory files that the planner writes."""
import math

DEGREE = math.pi / 180.0


class Trajectory:
    """The samples of a trajectory file as columns: time (days), a (m), e, i (rad), mass (kg) and, when the file has
    the command columns, the thrust angles psi and xi (deg)."""

    def __init__(self):
        self.time = []
        self.sma = []
        self.eccentricity = []
        self.inclination = []
        self.mass = []
        self.psi = []
        self.xi = []


def _elements_from_cartesian(r, v, mu):
    """Semi-major axis, eccentricity and inclination of the two-body orbit through r and v."""
    radius = math.sqrt(sum(x * x for x in r))
    speed2 = sum(x * x for x in v)
    rv = sum(a * b for a, b in zip(r, v))
    h = (r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2], r[0] * v[1] - r[1] * v[0])
    hnorm = math.sqrt(sum(x * x for x in h))
    sma = 1.0 / (2.0 / radius - speed2 / mu)
    e_vector = [((speed2 - mu / radius) * ri - rv * vi) / mu for ri, vi in zip(r, v)]
    return sma, math.sqrt(sum(x * x for x in e_vector)), math.acos(max(-1.0, min(1.0, h[2] / hnorm)))


def read_trajectory(path, mu=None):
    """Reads a trajectory file in any of its three representations. A Cartesian file needs the gravitational
    parameter mu (m^3/s^2) to turn positions and velocities into elements."""
    with open(path) as stream:
        lines = stream.read().splitlines()
    header = next(line for line in lines if line.startswith("%") and len(line) > 1)
    costates = "lsma" in header
    commands = "psi(deg)" in header
    cartesian = "X[" in header
    keplerian = "sma[m]" in header
    trajectory = Trajectory()
    for line in lines:
        if not line.strip() or line.startswith("%"):
            continue
        values = [float(token) for token in line.split()]
        trajectory.time.append(values[0])
        trajectory.mass.append(values[7])
        if cartesian:
            if mu is None:
                raise ValueError("a Cartesian trajectory needs the gravitational parameter")
            sma, ecc, inc = _elements_from_cartesian(values[1:4], values[4:7], mu)
        elif keplerian:
            sma, ecc, inc = values[1], values[2], values[3] * DEGREE
        else:
            sma, ex, ey, hx, hy = values[1:6]
            ecc, inc = math.hypot(ex, ey), 2.0 * math.atan(math.hypot(hx, hy))
        trajectory.sma.append(sma)
        trajectory.eccentricity.append(ecc)
        trajectory.inclination.append(inc)
        if commands:
            first = 8 + (7 if costates else 0) + 1  # after the mass, the costates and the thrust level
            trajectory.psi.append(values[first + 3])
            trajectory.xi.append(values[first + 4])
    return trajectory
