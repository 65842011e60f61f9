"""A solved transfer: its figures of merit and its trajectory as a NumPy structured array."""
import math

import numpy as np

from lowthrust.constants import EARTH_RADIUS_M, METRES_PER_KM
from lowthrust.objectives import imposes_duration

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
    ("thrust_fraction", "fraction of the revolution's period with the engine on, 0 to 1"),
    ("in_shadow", "1 where the sample's longitude is in the body's shadow, 0 in sunlight (0 without eclipses)"),
)
TRAJECTORY_DTYPE = np.dtype([(name, np.float64) for name, _ in TRAJECTORY_FIELDS])

# Fields that are the extension's samples unchanged.
_COPIED = ("t_days", "a_m", "mass_kg", "ex", "ey", "hx", "hy", "lambda_a", "lambda_ex", "lambda_ey", "lambda_hx",
           "lambda_hy", "lambda_L", "lambda_m", "thrust_level", "uT", "uN", "uW", "psi_deg", "xi_deg",
           "shadow_fraction", "thrust_fraction", "in_shadow")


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
    objective      what the transfer minimises, "time" or "propellant" (as its Problem)
    tof_days       time of flight, days (the imposed one for a minimum-propellant transfer)
    dv_mps         velocity increment, m/s
    propellant_kg  propellant used, kg
    revolutions    revolutions around the body
    thrust_fraction  burn time over time of flight, 0 to 1 (1 for a minimum-time transfer without eclipses)
    coast_days     time with the engine off, days: the coasts of a minimum-propellant transfer and the time in shadow
    shadow_days    time spent in the body's shadow, engine off, days (0 without eclipses)
    eclipse_revolutions  revolutions that have a shadow arc (0 without eclipses)
    minimum_time_days, minimum_time_propellant_kg  the minimum-time transfer of the same problem: this transfer for
                   objective "time"; for "propellant" the one its solve started from (NaN when it started from a
                   guess)
    propellant_saved_kg  minimum_time_propellant_kg − propellant_kg: what the longer flight saves
    saving_kg_per_day  the propellant one more day of imposed time of flight would save, kg/day, from the solution's
                   costates (minimum-propellant transfers; NaN for minimum-time ones)
    costates       the seven solved values λa, λex, λey, λhx, λhy, λm, θ (a guess for Problem.solve, the input of
                   Problem.propagate); None when not converged
    trajectory     NumPy structured array of the samples, fields TRAJECTORY_FIELDS (empty when not converged)
    code           result code of the solver (0 when converged)
    evaluations    residual evaluations of the solve (propagations of the shooting function): how hard it was
    warning        None, or why the averaged model is only approximate for this transfer (few revolutions, a large
                   thrust acceleration)
    write_error    None, or the files of a converged solve that could not be written: "cannot write PATH: REASON"
    radius_km      the central body's radius, for the altitudes of plot() (the Earth's unless the problem's body)

    Threads: a transfer belongs to the call that made it; reading it from several threads is safe, and plot() and
    to_csv() change nothing in it (plot() builds a figure of its own, see lowthrust.figure).
    """

    warning = None
    write_error = None
    radius_km = EARTH_RADIUS_M / METRES_PER_KM

    # The figures of merit, NaN in a transfer that did not converge.
    FIGURES = ("tof_days", "dv_mps", "propellant_kg", "revolutions", "thrust_fraction", "coast_days", "shadow_days",
               "eclipse_revolutions", "minimum_time_days", "minimum_time_propellant_kg", "propellant_saved_kg",
               "saving_kg_per_day")

    def __init__(self, converged, reason, code, automatic_guess, objective, trajectory=None, costates=None,
                 evaluations=0, **figures):
        self.converged = converged
        self.reason = reason
        self.code = code
        self.automatic_guess = automatic_guess
        self.objective = objective
        self.trajectory = np.empty(0, dtype=TRAJECTORY_DTYPE) if trajectory is None else trajectory
        self.costates = costates
        self.evaluations = evaluations
        for name in self.FIGURES:
            setattr(self, name, figures.pop(name, math.nan))
        if figures:
            raise TypeError("Transfer: unknown figures %s" % ", ".join(sorted(figures)))

    @classmethod
    def solved(cls, automatic_guess, objective, trajectory, costates, evaluations, burn_days_per_kg, **figures):
        """A converged solve: its trajectory, the seven solved values, the residual evaluations, the engine's burn
        time per kilogram of propellant (days) and the figures given by the solve (FIGURES: tof_days, dv_mps,
        revolutions, shadow_days, ...); the propellant, thrust fraction, coast and saving follow from them."""
        mass = trajectory["mass_kg"]
        figures["propellant_kg"] = float(mass[0] - mass[-1])
        burn_days = figures["propellant_kg"] * burn_days_per_kg
        tof_days = figures["tof_days"]
        figures["thrust_fraction"] = min(1.0, burn_days / tof_days)
        figures["coast_days"] = max(0.0, tof_days - burn_days)
        if objective == "time":
            figures["minimum_time_days"] = tof_days
            figures["minimum_time_propellant_kg"] = figures["propellant_kg"]
        figures["propellant_saved_kg"] = figures.get("minimum_time_propellant_kg", math.nan) - figures["propellant_kg"]
        return cls(True, "", 0, automatic_guess, objective, trajectory, costates, evaluations, **figures)

    @classmethod
    def failed(cls, automatic_guess, objective, reason, code=-1, evaluations=0):
        """A solve that found no transfer, for the given reason."""
        return cls(False, reason, code, automatic_guess, objective, evaluations=evaluations)

    def _require_trajectory(self):
        if not self.converged:
            raise ValueError("no trajectory: %s" % self.reason)

    def plot(self, title=None):
        """A matplotlib Figure of the transfer: semi-major axis with perigee and apogee radii (their altitudes beside
        them), eccentricity,
        inclination and mass against time, with the eclipse seasons shaded, and the thrust angles over the first, a
        middle and the last revolution. Built without pyplot, so the global backend is never touched: save it with
        figure.savefig(path)."""
        from lowthrust.figure import transfer_figure

        self._require_trajectory()
        if title is None:
            title = "%.2f days, %.1f m/s, %.2f kg, %.1f revolutions" % (
                self.tof_days, self.dv_mps, self.propellant_kg, self.revolutions)
            if imposes_duration(self.objective):
                title += ", thrusting %.0f %% of the time" % (100.0 * self.thrust_fraction)
            if self.shadow_days > 0.0:
                title += ", %.2f days in shadow" % self.shadow_days
        return transfer_figure(self.trajectory, title, self.radius_km)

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
        text = "Transfer(tof_days=%.6g, dv_mps=%.6g, propellant_kg=%.6g, revolutions=%.6g" % (
            self.tof_days, self.dv_mps, self.propellant_kg, self.revolutions)
        if imposes_duration(self.objective):
            text += ", thrust_fraction=%.4g, propellant_saved_kg=%.6g" % (self.thrust_fraction,
                                                                          self.propellant_saved_kg)
        return text + ")"

