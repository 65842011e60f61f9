"""The figure of a transfer, built on its own canvas: matplotlib's global state (pyplot, the backend) is not touched.

Threads: each call builds a figure of its own on an Agg canvas and shares nothing with other calls, which is what
matplotlib needs to build separate figures from separate threads; a figure itself is for one thread at a time.
"""
import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.colors import ListedColormap
from matplotlib.figure import Figure
from matplotlib.patches import Patch, Rectangle

from lowthrust.constants import EARTH_RADIUS_M, METRES_PER_KM

# Smallest half-height of a panel's vertical range, in the panel's unit: a quantity that stays constant is drawn
# flat in a range of this size instead of in a range scaled to its rounding noise (an eccentricity of 0 read 1e-13).
_RESOLUTION = {"km": 1.0, "e": 1e-3, "deg": 0.01, "kg": 0.1, "thrust angle": 1.0}
# The panels of a transfer's figure, by the names their axes carry (Axes.get_label()).
PANELS = ("radii", "eccentricity", "inclination", "mass", "psi map", "xi map", "psi revolutions", "xi revolutions")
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


# The map where the engine does not fire, in greys that no colour of the angles is: a coast hatched light, the shadow
# darker and cross-hatched.
_COAST_STYLE = dict(facecolor="0.9", edgecolor="0.6", hatch="///", linewidth=0.0)
_SHADOW_STYLE = dict(facecolor="0.6", edgecolor="0.3", hatch="xx", linewidth=0.0)
# Longitude cells of a revolution on the steering map, deg each, and the most rows (revolutions) it draws: a longer
# transfer shows every k-th revolution, each row reaching up to the next one shown.
_MAP_CELL_DEG = 5.0
_MAP_ROWS = 400
# Share of a turn below which the last revolution is a sliver, not one of the three drawn in full.
_SLIVER = 0.9
# An in-plane angle beyond this (deg) may wrap at ±180°: the map colours it cyclically.
_WRAPPING_ANGLE = 150.0


def _revolutions(longitude_deg):
    """The first, a middle and the last full revolution: (number from 0, samples within it) each. A last revolution
    that is a sliver (less than _SLIVER of a turn) gives way to the one before."""
    revolution = np.floor(longitude_deg / 360.0).astype(int)
    last = int(revolution[-1])
    # The final sample closes the last revolution exactly: it belongs to the one it ends.
    if last > 0 and longitude_deg[-1] == 360.0 * last:
        revolution[-1] = last = last - 1
    if last > 0 and longitude_deg[-1] - 360.0 * last < _SLIVER * 360.0:
        last -= 1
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


def _broken(longitude, angle, firing):
    """The angle against longitude as a line that breaks where the engine is off and at the ±180° wraps of the
    in-plane angle, instead of drawing them as vertical lines (NaN between the samples)."""
    angle = np.where(firing, angle, np.nan)
    jumps = np.flatnonzero(np.abs(np.diff(angle)) > 180.0) + 1
    return np.insert(longitude, jumps, np.nan), np.insert(angle, jumps, np.nan)


def _steering_map(trajectory):
    """The steering of the whole transfer on a grid of longitude (columns, _MAP_CELL_DEG each) and revolution (rows):
    the cell corners (longitude, time), the in-plane and out-of-plane angles at the cell centres, masked where the
    engine is off or the transfer has ended, the revolutions per row, and the cells where the engine is off in the
    shadow and on a coast (boolean arrays). The direction is interpolated in longitude component by component, so
    that the angles do not jump at their wraps, and the engine is on in a cell, or the cell in shadow, when the
    nearest samples are."""
    longitude = trajectory["L_deg"]
    days = trajectory["t_days"]
    turns = max(1, int(np.ceil(longitude[-1] / 360.0 - 1e-9)))
    step = int(np.ceil(turns / _MAP_ROWS))
    starts = 360.0 * np.arange(0, turns + step, step, dtype=float)
    edges = np.linspace(0.0, 360.0, int(round(360.0 / _MAP_CELL_DEG)) + 1)
    centres = 0.5 * (edges[:-1] + edges[1:])
    corner_longitude = np.minimum(starts[:, None] + edges[None, :], longitude[-1])
    corner_time = np.interp(corner_longitude, longitude, days)
    cells = starts[:-1, None] + centres[None, :]
    direction = [np.interp(cells, longitude, trajectory[name]) for name in ("uT", "uN", "uW")]
    firing = np.interp(cells, longitude, trajectory["thrust_level"]) >= 0.5
    hidden = ~firing | (cells > longitude[-1])
    psi = np.degrees(np.arctan2(direction[1], direction[0]))
    xi = np.degrees(np.arctan2(direction[2], np.hypot(direction[0], direction[1])))
    x = np.broadcast_to(edges, corner_time.shape)
    off = ~firing & (cells <= longitude[-1])
    shadow = off & (np.interp(cells, longitude, trajectory["in_shadow"]) >= 0.5)
    return (x, corner_time, np.ma.masked_where(hidden, psi), np.ma.masked_where(hidden, xi), step, shadow,
            off & ~shadow)


def _pericentre_line(axis, trajectory):
    """The longitude of the pericentre against time on a map, where the orbit has one worth the name."""
    days = trajectory["t_days"]
    pericentre = np.degrees(np.arctan2(trajectory["ey"], trajectory["ex"])) % 360.0
    pericentre = np.where(trajectory["e"] > 1e-3, pericentre, np.nan)
    if np.isnan(pericentre).all():
        return
    jumps = np.flatnonzero(np.abs(np.diff(pericentre)) > 180.0) + 1
    axis.plot(np.insert(pericentre, jumps, np.nan), np.insert(days, jumps, np.nan), "--", color="k", linewidth=0.9,
              label="pericentre")


def _transfer_panels(figure):
    """The axes of the transfer figure: four panels against time, the two steering maps and the two panels of the
    chosen revolutions."""
    grid = figure.add_gridspec(4, 2, height_ratios=(1.0, 1.0, 1.5, 1.0))
    time_panels = [figure.add_subplot(grid[row, column]) for row in (0, 1) for column in (0, 1)]
    maps = [figure.add_subplot(grid[2, column]) for column in (0, 1)]
    revolutions = [figure.add_subplot(grid[3, column]) for column in (0, 1)]
    return time_panels, maps, revolutions


def transfer_figure(trajectory, title, radius_km=EARTH_RADIUS_M / METRES_PER_KM):
    """The figure of a trajectory (the structured array of lowthrust.transfer) with the given title: the semi-major
    axis with the perigee and apogee radii (and on the right their altitudes above a body of radius `radius_km`), the
    eccentricity, the inclination and the mass against time, the eclipse seasons shaded; the steering of the whole
    transfer as maps of the two thrust angles over the true longitude (x) and time (y), grey where the engine is off
    (hatched light on a coast, dark in the shadow), which shows where along each revolution it fires, with their
    legend below them; and the angles over three revolutions (the first, a middle and the last full one), broken
    where the engine is off."""
    figure = Figure(figsize=(12.0, 15.0))
    FigureCanvasAgg(figure)
    (radii, eccentricity, inclination, mass), maps, revolution_panels = _transfer_panels(figure)
    # Names by which a reader of the figure (a test, a script) finds its panels.
    for axis, name in zip((radii, eccentricity, inclination, mass) + tuple(maps) + tuple(revolution_panels),
                          PANELS):
        axis.set_label(name)
    days = trajectory["t_days"]
    a = trajectory["a_m"] / METRES_PER_KM
    e = trajectory["e"]

    radii.plot(days, a, label="a")
    radii.plot(days, a * (1.0 - e), "--", label="perigee radius")
    radii.plot(days, a * (1.0 + e), ":", label="apogee radius")
    radii.set_ylabel("radius [km]")
    _steady_range(radii, np.concatenate([a * (1.0 - e), a * (1.0 + e)]), _RESOLUTION["km"], lowest=0.0)
    altitude = radii.secondary_yaxis("right", functions=(lambda r: r - radius_km, lambda h: h + radius_km))
    altitude.set_ylabel("altitude [km]")

    for axis, values, label, unit in ((eccentricity, e, "eccentricity [-]", "e"),
                                      (inclination, trajectory["i_deg"], "inclination [deg]", "deg"),
                                      (mass, trajectory["mass_kg"], "mass [kg]", "kg")):
        axis.plot(days, values)
        axis.set_ylabel(label)
        _steady_range(axis, values, _RESOLUTION[unit], lowest=0.0)
    seasons = eclipse_seasons(days, trajectory["shadow_fraction"])
    for axis in (radii, eccentricity, inclination, mass):
        for k, (start, end) in enumerate(seasons):
            axis.axvspan(start, end, color=_SEASON_COLOUR, linewidth=0, zorder=0,
                         label="eclipse season" if k == 0 else None)
        axis.set_xlabel("time since departure [days]")
        axis.grid(True, alpha=0.3)
    radii.legend(loc="best", fontsize="small")

    x, y, psi, xi, step, shadow, coast = _steering_map(trajectory)
    chosen = _revolutions(trajectory["L_deg"])
    colours = ["C0", "C1", "C2"]
    def largest(angles):
        return max(1.0, float(np.ma.max(np.ma.abs(angles)))) if angles.count() else 1.0

    # The in-plane angle wraps at ±180° when the thrust turns backwards: a cyclic colour map then, which has no seam
    # there; otherwise, as for the out-of-plane angle, a diverging one over the range of the angles.
    wraps = largest(psi) > _WRAPPING_ANGLE
    for axis, values, name, colour_map, limit in (
            (maps[0], psi, "in-plane thrust angle psi [deg]", "twilight" if wraps else "RdBu_r",
             180.0 if wraps else largest(psi)),
            (maps[1], xi, "out-of-plane thrust angle xi [deg]", "RdBu_r", largest(xi))):
        # Behind the map, hatched: where no cell is drawn, the engine is off, on a coast or, where these cells are
        # drawn, in the shadow.
        axis.add_patch(Rectangle((0.0, 0.0), 1.0, 1.0, transform=axis.transAxes, zorder=0, **_COAST_STYLE))
        if shadow.any():
            axis.pcolor(x, y, np.ma.masked_where(~shadow, np.zeros(shadow.shape)), cmap=ListedColormap(
                [_SHADOW_STYLE["facecolor"]]), hatch=_SHADOW_STYLE["hatch"], edgecolor=_SHADOW_STYLE["edgecolor"],
                linewidth=0.0, zorder=0.5)
        mesh = axis.pcolormesh(x, y, values, cmap=colour_map, vmin=-limit, vmax=limit, shading="flat",
                               rasterized=True)
        colour_bar = figure.colorbar(mesh, ax=axis, fraction=0.06, pad=0.02)
        colour_bar.set_label(name)
        _pericentre_line(axis, trajectory)
        # The revolutions drawn in full below, along their start.
        for (revolution, _), colour in zip(chosen, colours):
            start = 360.0 * revolution + np.linspace(0.0, 360.0, 73)
            axis.plot(np.linspace(0.0, 360.0, 73), np.interp(start, trajectory["L_deg"], days), color=colour,
                      linewidth=1.6)
        axis.set_xlim(0.0, 360.0)
        axis.set_ylim(days[0], days[-1])
        axis.set_xticks(np.arange(0.0, 361.0, 60.0))
        axis.set_xlabel("true longitude L, mod 360 [deg]")
        axis.set_ylabel("time since departure [days]")
        axis.set_title("steering, every revolution" if step == 1 else
                       "steering, every %d revolutions" % step, fontsize="medium")
        handles, _ = axis.get_legend_handles_labels()
        if coast.any():
            handles.append(Patch(label="engine off: coast", **_COAST_STYLE))
        if shadow.any():
            handles.append(Patch(label="engine off: shadow", **_SHADOW_STYLE))
        if handles:
            # Below the map, whose cells it would hide.
            axis.legend(handles=handles, loc="upper center", bbox_to_anchor=(0.5, -0.16), ncol=len(handles),
                        fontsize="small", frameon=False)

    longitude = trajectory["L_deg"]
    for axis, name, label in ((revolution_panels[0], "psi_deg", "in-plane thrust angle psi [deg]"),
                              (revolution_panels[1], "xi_deg", "out-of-plane thrust angle xi [deg]")):
        for (revolution, samples), colour in zip(chosen, colours):
            line_x, line_y = _broken(longitude[samples] - 360.0 * revolution, trajectory[name][samples],
                                     trajectory["thrust_level"][samples] > 0.5)
            axis.plot(line_x, line_y, color=colour, label="revolution %d, day %.1f"
                      % (revolution + 1, np.interp(360.0 * revolution, longitude, days)))
        axis.set_xlim(0.0, 360.0)
        axis.set_xticks(np.arange(0.0, 361.0, 60.0))
        axis.set_xlabel("true longitude L within the revolution [deg]")
        axis.set_ylabel(label)
        axis.legend(loc="best", fontsize="small")
        axis.grid(True, alpha=0.3)
        _steady_range(axis, trajectory[name], _RESOLUTION["thrust angle"])

    figure.suptitle(title)
    # Room at the top for the title, which tight_layout does not count.
    figure.tight_layout(rect=(0.0, 0.0, 1.0, 0.985))
    return figure


def _axis_label(name, unit):
    """A varied name with its unit, which the API's names (mass_kg) already carry."""
    return name if name.endswith("_" + unit) else "%s [%s]" % (name, unit)


# Colour and marker of the cases of a sweep that did not converge.
_FAILED_STYLE = dict(marker="x", color="tab:red", linestyle="none", markersize=7, markeredgewidth=1.5)
# Julian date of the Unix epoch, 1970-01-01T00:00:00 UTC.
_UNIX_EPOCH_JULIAN_DATE = 2440587.5


def _dates(days, epoch):
    """matplotlib's date numbers of `days` from the Julian date `epoch`."""
    import datetime

    import matplotlib.dates

    start = datetime.datetime(1970, 1, 1) + datetime.timedelta(days=epoch - _UNIX_EPOCH_JULIAN_DATE)
    return matplotlib.dates.date2num([start + datetime.timedelta(days=float(day)) for day in days])


def _date_axis(axis, which):
    """Shows the dates of an axis of matplotlib date numbers as dates, UTC."""
    import matplotlib.dates

    locator = matplotlib.dates.AutoDateLocator(minticks=3, maxticks=7)
    target = axis.xaxis if which == "x" else axis.yaxis
    target.set_major_locator(locator)
    target.set_major_formatter(matplotlib.dates.ConciseDateFormatter(locator, show_offset=False))


def _sweep_axis(axis, which, name, unit, values, epoch):
    """The values of a varied name along an axis, as dates for a start epoch (unit days from the problem's epoch);
    plain tick labels, never an offset."""
    label = _axis_label(name, unit)
    if unit == "days" and epoch is not None:
        values = _dates(values, epoch)
        label = "start date (UTC)"
        _date_axis(axis, which)
    else:
        axis.ticklabel_format(axis=which, useOffset=False)
    (axis.set_xlabel if which == "x" else axis.set_ylabel)(label)
    return np.asarray(values, dtype=float)


def _failed_legend(axis, count):
    if count:
        axis.legend(loc="best", fontsize="small")


def sweep_figure(axes, rows, title, epoch=None):
    """The figure of a sweep over one or two names: `axes` are the grid's (name, unit, values) triples, `rows` its
    table in grid order (dicts with converged, tof_days, propellant_kg and dv_mps, NaN where a case did not converge),
    `epoch` the Julian date of the problem's start when the days of an `epoch` name are to be shown as dates. One name:
    time of flight, propellant and velocity increment against it; two: filled contours of the time of flight and of
    the propellant over the plane of the two names, the first along x. The cases that did not converge are marked
    with red crosses, their count in the legend; tick labels are plain numbers, never an offset."""
    figure = Figure(figsize=(8.0, 8.0) if len(axes) == 1 else (13.0, 5.8))
    FigureCanvasAgg(figure)
    failed = np.array([not row["converged"] for row in rows], dtype=bool)
    failed_label = "did not converge (%d of %d cases)" % (failed.sum(), len(rows))
    columns = (("tof_days", "time of flight [days]"), ("propellant_kg", "propellant [kg]"),
               ("dv_mps", "velocity increment [m/s]"))
    if len(axes) == 1:
        (name, unit, values), = axes
        # With eclipses (a launch-date study) the time in shadow too, which moves with the start.
        if any(row["converged"] and row.get("shadow_days", 0.0) > 0.0 for row in rows):
            columns += (("shadow_days", "time in shadow [days]"),)
            figure.set_size_inches(8.0, 10.0)
        panels = figure.subplots(len(columns), 1, sharex=True)
        x = _sweep_axis(panels[-1], "x", name, unit, values, epoch)
        for axis, (column, label) in zip(panels, columns):
            axis.plot(x, [row.get(column, np.nan) for row in rows], "o-", markersize=3)
            if failed.any():
                # Along the bottom of the panel: a case that did not converge has no value to place.
                axis.plot(x[failed], np.full(failed.sum(), 0.03), transform=axis.get_xaxis_transform(),
                          clip_on=False, label=failed_label, **_FAILED_STYLE)
            axis.set_ylabel(label)
            axis.ticklabel_format(axis="y", useOffset=False)
            axis.grid(True, alpha=0.3)
        _failed_legend(panels[0], failed.sum())
    else:
        (x_name, x_unit, x_values), (y_name, y_unit, y_values) = axes
        panels = figure.subplots(1, 2)
        for axis, (column, label) in zip(panels, columns[:2]):
            x = _sweep_axis(axis, "x", x_name, x_unit, x_values, epoch)
            y = _sweep_axis(axis, "y", y_name, y_unit, y_values, epoch)
            # Grid order runs the second name fastest: the table is x-major.
            values = np.array([row.get(column, np.nan) for row in rows], dtype=float)
            surface = np.ma.masked_invalid(values.reshape(len(x), len(y)).T)
            axis.set_title(label.split(" [")[0], fontsize="medium")
            if surface.count() >= 4 and np.ptp(surface.compressed()) > 0.0:
                filled = axis.contourf(x, y, surface, levels=15, cmap="viridis")
                axis.contour(filled, colors="k", linewidths=0.4, alpha=0.5)
                bar = figure.colorbar(filled, ax=axis)
                bar.set_label(label)
                bar.ax.ticklabel_format(useOffset=False)
            else:
                axis.set_title("%s: too few converged cases to draw" % label.split(" [")[0], fontsize="medium")
            grid_x, grid_y = np.meshgrid(x, y, indexing="ij")
            if failed.any():
                axis.plot(grid_x.ravel()[failed], grid_y.ravel()[failed], label=failed_label, clip_on=False,
                          **_FAILED_STYLE)
                _failed_legend(axis, failed.sum())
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
    if rows[0]["converged"]:
        shortest = rows[0]["tof_days"]
        ratio = top.secondary_xaxis("top", functions=(lambda t: t / shortest, lambda r: r * shortest))
        ratio.set_xlabel("time of flight / minimum time")
    figure.suptitle(title)
    figure.tight_layout()
    return figure
