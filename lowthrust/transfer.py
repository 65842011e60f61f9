"""A solved transfer: its figures of merit and its trajectory as a NumPy structured array."""
import math

import numpy as np

# The fields of a trajectory, in order, with their units. A name ends with its unit; names without a unit suffix are
# dimensionless, and the costates are in the solver's scaled units.
TRAJECTORY_FIELDS = (
    ("t_days", "days since departure"),
    ("a_m", "semi-major axis, m"),
    ("e", "eccentricity"),
    ("i_deg", "inclination, deg"),
    ("raan_deg", "right ascension of the ascending node, deg in [0, 360)"),
    ("argp_deg", "argument of pericentre, deg in [0, 360)"),
    ("L_deg", "true longitude swept since departure, deg"),
    ("mass_kg", "mass, kg"),
    ("ex", "e cos(argp + raan)"),
    ("ey", "e sin(argp + raan)"),
    ("hx", "tan(i/2) cos(raan)"),
    ("hy", "tan(i/2) sin(raan)"),
    ("lambda_a", "costate of a"),
    ("lambda_ex", "costate of ex"),
    ("lambda_ey", "costate of ey"),
    ("lambda_hx", "costate of hx"),
    ("lambda_hy", "costate of hy"),
    ("lambda_L", "costate of L"),
    ("lambda_m", "costate of the mass"),
    ("thrust_level", "1 where the engine fires at the sample's longitude, 0 where it does not (shadow or coast)"),
    ("uT", "thrust direction: tangential component"),
    ("uN", "thrust direction: in-plane normal component"),
    ("uW", "thrust direction: out-of-plane component"),
    ("psi_deg", "in-plane thrust angle, deg"),
    ("xi_deg", "out-of-plane thrust angle, deg"),
    ("shadow_fraction", "fraction of the revolution's period in the body's shadow, 0 to 1 (0 without eclipses)"),
)
TRAJECTORY_DTYPE = np.dtype([(name, np.float64) for name, _ in TRAJECTORY_FIELDS])

# Fields that are the extension's samples unchanged.
_COPIED = ("t_days", "a_m", "mass_kg", "ex", "ey", "hx", "hy", "lambda_a", "lambda_ex", "lambda_ey", "lambda_hx",
           "lambda_hy", "lambda_L", "lambda_m", "thrust_level", "uT", "uN", "uW", "psi_deg", "xi_deg",
           "shadow_fraction")


def trajectory_from_samples(samples):
    """The structured array of the extension's samples (a dict of equally long arrays: equinoctial elements, true
    longitude in radians, mass, costates, thrust direction and shadow fraction), with the Keplerian elements in
    degrees added. Threads: safe."""
    trajectory = np.empty(len(samples["t_days"]), dtype=TRAJECTORY_DTYPE)
    for name in _COPIED:
        trajectory[name] = samples[name]
    ex, ey, hx, hy = (samples[name] for name in ("ex", "ey", "hx", "hy"))
    node = np.arctan2(hy, hx)
    trajectory["e"] = np.hypot(ex, ey)
    trajectory["i_deg"] = np.degrees(2.0 * np.arctan(np.hypot(hx, hy)))
    trajectory["raan_deg"] = np.degrees(node) % 360.0
    trajectory["argp_deg"] = np.degrees(np.arctan2(ey, ex) - node) % 360.0
    trajectory["L_deg"] = np.degrees(samples["L_rad"])
    return trajectory


class Transfer:
    """The result of Problem.solve.

    converged      True when the solve found a transfer; otherwise `reason` says why and the figures are NaN
    automatic_guess True when the solve started from the automatic guess
    tof_days       time of flight, days
    dv_mps         velocity increment, m/s
    propellant_kg  propellant used, kg
    revolutions    revolutions around the body
    shadow_days    time spent in the body's shadow, engine off, days (0 without eclipses): the time of flight is the
                   burn time plus this
    eclipse_revolutions  revolutions that have a shadow arc (0 without eclipses)
    costates       the seven solved values λa, λex, λey, λhx, λhy, λm, θ (a guess for Problem.solve, the input of
                   Problem.propagate); None when not converged
    trajectory     NumPy structured array of the samples, fields TRAJECTORY_FIELDS (empty when not converged)
    code           result code of the solver (0 when converged)
    evaluations    residual evaluations of the solve (propagations of the shooting function): how hard it was
    warning        None, or why the averaged model is only approximate for this transfer (few revolutions, a large
                   thrust acceleration)
    write_error    None, or the files of a converged solve that could not be written: "cannot write PATH: REASON"

    Threads: a transfer belongs to the call that made it; reading it from several threads is safe, and plot() and
    to_csv() change nothing in it (plot() builds a figure of its own, see lowthrust.figure).
    """

    warning = None
    write_error = None

    def __init__(self, converged, reason, code, automatic_guess, trajectory, costates, dv_mps, tof_days,
                 revolutions, evaluations, shadow_days, eclipse_revolutions):
        self.converged = converged
        self.reason = reason
        self.code = code
        self.automatic_guess = automatic_guess
        self.trajectory = trajectory
        self.costates = costates
        self.dv_mps = dv_mps
        self.tof_days = tof_days
        self.revolutions = revolutions
        self.evaluations = evaluations
        self.shadow_days = shadow_days
        self.eclipse_revolutions = eclipse_revolutions
        mass = trajectory["mass_kg"]
        self.propellant_kg = float(mass[0] - mass[-1]) if len(mass) else math.nan

    @classmethod
    def solved(cls, automatic_guess, trajectory, costates, dv_mps, tof_days, revolutions, evaluations, shadow_days,
               eclipse_revolutions):
        """A converged solve: its trajectory, the seven solved values, Δv (m/s), time of flight (days), revolutions,
        residual evaluations, time in shadow (days) and revolutions with a shadow arc."""
        return cls(True, "", 0, automatic_guess, trajectory, costates, dv_mps, tof_days, revolutions, evaluations,
                   shadow_days, eclipse_revolutions)

    @classmethod
    def failed(cls, automatic_guess, reason, code=-1, evaluations=0):
        """A solve that found no transfer, for the given reason."""
        return cls(False, reason, code, automatic_guess, np.empty(0, dtype=TRAJECTORY_DTYPE), None, math.nan,
                   math.nan, math.nan, evaluations, math.nan, math.nan)

    def _require_trajectory(self):
        if not self.converged:
            raise ValueError("no trajectory: %s" % self.reason)

    def plot(self, title=None):
        """A matplotlib Figure of the transfer: semi-major axis with perigee and apogee radii, eccentricity,
        inclination and mass against time, with the eclipse seasons shaded, and the thrust angles over the first, a
        middle and the last revolution. Built without pyplot, so the global backend is never touched: save it with
        figure.savefig(path)."""
        from lowthrust.figure import transfer_figure

        self._require_trajectory()
        if title is None:
            title = "%.2f days, %.1f m/s, %.2f kg, %.1f revolutions" % (
                self.tof_days, self.dv_mps, self.propellant_kg, self.revolutions)
            if self.shadow_days > 0.0:
                title += ", %.2f days in shadow" % self.shadow_days
        return transfer_figure(self.trajectory, title)

    def to_csv(self, path):
        """Writes the trajectory as CSV: a header of the field names (which end with their units, see
        TRAJECTORY_FIELDS), then one line per sample, every number with 17 significant digits so that
        numpy.genfromtxt(path, delimiter=",", names=True) reads back the same values."""
        self._require_trajectory()
        names = self.trajectory.dtype.names
        columns = np.column_stack([self.trajectory[name] for name in names])
        np.savetxt(path, columns, fmt="%.17g", delimiter=",", header=",".join(names), comments="")

    def __repr__(self):
        if not self.converged:
            return "Transfer(converged=False, reason=%r)" % self.reason
        return "Transfer(tof_days=%.6g, dv_mps=%.6g, propellant_kg=%.6g, revolutions=%.6g)" % (
            self.tof_days, self.dv_mps, self.propellant_kg, self.revolutions)

