"""The figure of a transfer, built on its own canvas: matplotlib's global state (pyplot, the backend) is not touched.

Threads: each call builds a figure of its own on an Agg canvas and shares nothing with other calls, which is what
matplotlib needs to build separate figures from separate threads; a figure itself is for one thread at a time.
"""
import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure

from lowthrust.constants import METRES_PER_KM

# Smallest half-height of a panel's vertical range, in the panel's unit: a quantity that stays constant is drawn
# flat in a range of this size instead of in a range scaled to its rounding noise (an eccentricity of 0 read 1e-13).
_RESOLUTION = {"km": 1.0, "e": 1e-3, "deg": 0.01, "kg": 0.1, "thrust angle": 1.0}
# Shade of the eclipse seasons behind the curves against time.
_SEASON_COLOUR = "0.88"


def _steady_range(axis, values, resolution, lowest=None):
    """Keeps the plain tick labels of the values and, when they hardly change, a range of at least the resolution."""
    axis.ticklabel_format(axis="y", useOffset=False)
    low, high = float(np.min(values)), float(np.max(values))
    if high - low < resolution:
        middle = 0.5 * (low + high)
        bottom = middle - resolution if lowest is None else max(lowest, middle - resolution)
        axis.set_ylim(bottom, bottom + 2.0 * resolution)


def _revolutions(longitude_deg):
    """Indices of the samples of the first, a middle and the last revolution, each with the longitude within it."""
    revolution = np.floor(longitude_deg / 360.0).astype(int)
    last = int(revolution[-1])
    # The final sample closes the last revolution exactly: it belongs to the one it ends.
    if last > 0 and longitude_deg[-1] == 360.0 * last:
        revolution[-1] = last = last - 1
    chosen = sorted({0, last // 2, last})
    return [(k, revolution == k) for k in chosen]


def eclipse_seasons(days, shadow_fraction):
    """The time spans (first day, last day) of the runs of samples whose revolution has a shadow arc. A span reaches
    halfway to the samples without shadow on either side, so that a season of one sample still shows."""
    shadowed = np.concatenate(([False], np.asarray(shadow_fraction) > 0.0, [False]))
    changes = np.flatnonzero(np.diff(shadowed.astype(np.int8)))
    halfway = 0.5 * (days[:-1] + days[1:])
    last = len(days) - 1
    return [(days[0] if first == 0 else halfway[first - 1], days[last] if end - 1 == last else halfway[end - 1])
            for first, end in zip(changes[0::2], changes[1::2])]


def transfer_figure(trajectory, title):
    """The figure of a trajectory (the structured array of lowthrust.transfer) with the given title."""
    figure = Figure(figsize=(11.0, 10.0))
    FigureCanvasAgg(figure)
    axes = figure.subplots(3, 2)
    days = trajectory["t_days"]
    a = trajectory["a_m"] / METRES_PER_KM
    e = trajectory["e"]

    radii = axes[0][0]
    radii.plot(days, a, label="a")
    radii.plot(days, a * (1.0 - e), "--", label="perigee radius")
    radii.plot(days, a * (1.0 + e), ":", label="apogee radius")
    radii.set_ylabel("radius [km]")
    _steady_range(radii, np.concatenate([a * (1.0 - e), a * (1.0 + e)]), _RESOLUTION["km"], lowest=0.0)

    for axis, values, label, unit in ((axes[0][1], e, "eccentricity [-]", "e"),
                                      (axes[1][0], trajectory["i_deg"], "inclination [deg]", "deg"),
                                      (axes[1][1], trajectory["mass_kg"], "mass [kg]", "kg")):
        axis.plot(days, values)
        axis.set_ylabel(label)
        _steady_range(axis, values, _RESOLUTION[unit], lowest=0.0)
    seasons = eclipse_seasons(days, trajectory["shadow_fraction"])
    for axis in (radii, axes[0][1], axes[1][0], axes[1][1]):
        for k, (start, end) in enumerate(seasons):
            axis.axvspan(start, end, color=_SEASON_COLOUR, linewidth=0, zorder=0,
                         label="eclipse season" if k == 0 else None)
        axis.set_xlabel("time since departure [days]")
        axis.grid(True, alpha=0.3)
    radii.legend(loc="best", fontsize="small")

    longitude = trajectory["L_deg"]
    for axis, name, label in ((axes[2][0], "psi_deg", "in-plane thrust angle psi [deg]"),
                              (axes[2][1], "xi_deg", "out-of-plane thrust angle xi [deg]")):
        for revolution, samples in _revolutions(longitude):
            axis.plot(longitude[samples] - 360.0 * revolution, trajectory[name][samples],
                      label="revolution %d" % (revolution + 1))
        axis.set_xlim(0.0, 360.0)
        axis.set_xticks(np.arange(0.0, 361.0, 60.0))
        axis.set_xlabel("true longitude [deg]")
        axis.set_ylabel(label)
        axis.legend(loc="best", fontsize="small")
        axis.grid(True, alpha=0.3)
        _steady_range(axis, trajectory[name], _RESOLUTION["thrust angle"])

    figure.suptitle(title)
    figure.tight_layout()
    return figure


def _axis_label(name, unit):
    return "%s [%s]" % (name, unit)


def sweep_figure(axes, rows, title):
    """The figure of a sweep over one or two names: `axes` are the grid's (name, unit, values) triples, `rows` its
    table in grid order (dicts with tof_days and dv_mps, NaN where a case did not converge). One name: time of flight
    and velocity increment against it; two: filled contours of the time of flight over the plane of the two names,
    the first along x."""
    figure = Figure(figsize=(8.0, 6.5))
    FigureCanvasAgg(figure)
    tof = np.array([row["tof_days"] for row in rows], dtype=float)
    if len(axes) == 1:
        (name, unit, values), = axes
        top, bottom = figure.subplots(2, 1, sharex=True)
        for axis, column, label in ((top, tof, "time of flight [days]"),
                                    (bottom, [row["dv_mps"] for row in rows], "velocity increment [m/s]")):
            axis.plot(values, column, "o-", markersize=3)
            axis.set_ylabel(label)
            axis.grid(True, alpha=0.3)
        bottom.set_xlabel(_axis_label(name, unit))
    else:
        (x_name, x_unit, x_values), (y_name, y_unit, y_values) = axes
        # Grid order runs the second name fastest: the table is x-major.
        surface = np.ma.masked_invalid(tof.reshape(len(x_values), len(y_values)).T)
        axis = figure.subplots()
        filled = axis.contourf(x_values, y_values, surface, levels=15, cmap="viridis")
        axis.contour(filled, colors="k", linewidths=0.4, alpha=0.5)
        figure.colorbar(filled, ax=axis).set_label("time of flight [days]")
        axis.set_xlabel(_axis_label(x_name, x_unit))
        axis.set_ylabel(_axis_label(y_name, y_unit))
    figure.suptitle(title)
    figure.tight_layout()
    return figure


def front_figure(rows, title):
    """The figure of a time–propellant front (the table of lowthrust.front: rows in increasing duration, the first the
    minimum-time transfer): propellant and velocity increment against the time of flight, the minimum-time transfer
    marked, the durations whose solve failed marked on the time axis."""
    figure = Figure(figsize=(8.0, 6.5))
    FigureCanvasAgg(figure)
    top, bottom = figure.subplots(2, 1, sharex=True)
    solved = [row for row in rows if row["converged"]]
    failed = [row["duration"] for row in rows if not row["converged"]]
    for axis, column, label in ((top, "propellant_kg", "propellant [kg]"), (bottom, "dv_mps", "velocity increment [m/s]")):
        axis.plot([row["tof_days"] for row in solved], [row[column] for row in solved], "o-", markersize=3,
                  label="least propellant at the time of flight")
        if solved and rows[0]["converged"]:
            axis.plot(rows[0]["tof_days"], rows[0][column], "*", markersize=14, color="C3", label="minimum time")
        if failed:
            axis.plot(failed, [min(row[column] for row in solved)] * len(failed) if solved else [0.0] * len(failed),
                      "x", color="k", label="no solution (%d)" % len(failed))
        axis.set_ylabel(label)
        axis.ticklabel_format(axis="y", useOffset=False)
        axis.grid(True, alpha=0.3)
    top.legend(loc="best", fontsize="small")
    bottom.set_xlabel("time of flight [days]")
    figure.suptitle(title)
    figure.tight_layout()
    return figure
