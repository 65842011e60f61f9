"""The figures: where the engine fires in a transfer's steering, the thrust angles without false lines, and the sweep's
figure of failed cases and dates. Synthetic trajectories and tables, whose drawing is known, keep these quick."""
import math

import numpy as np
import pytest

import lowthrust as lt
from lowthrust.figure import PANELS, _broken, _revolutions, _steering_map
from lowthrust.sweep import SweepTable
from lowthrust.transfer import TRAJECTORY_DTYPE


def _panels(figure):
    return dict((axis.get_label(), axis) for axis in figure.axes if axis.get_label() in PANELS)


def _trajectory(revolutions, per_revolution, firing, psi_deg=lambda longitude: 0.0 * longitude):
    """A raise at constant speed: one revolution a day, the engine firing where firing(longitude mod 360) holds, the
    in-plane angle psi_deg(longitude mod 360) and the out-of-plane angle a tenth of it."""
    longitude = np.linspace(0.0, 360.0 * revolutions, int(round(revolutions * per_revolution)) + 1)
    trajectory = np.zeros(len(longitude), dtype=TRAJECTORY_DTYPE)
    trajectory["L_deg"] = longitude
    trajectory["t_days"] = longitude / 360.0
    trajectory["a_m"] = 7e6 + 1e3 * longitude
    trajectory["mass_kg"] = 1000.0 - 1e-3 * longitude
    within = longitude % 360.0
    psi = np.radians(psi_deg(within))
    xi = 0.1 * psi
    trajectory["uT"], trajectory["uN"], trajectory["uW"] = np.cos(xi) * np.cos(psi), np.cos(xi) * np.sin(psi), np.sin(xi)
    trajectory["psi_deg"] = np.degrees(psi)
    trajectory["xi_deg"] = np.degrees(xi)
    trajectory["thrust_level"] = firing(within).astype(float)
    return trajectory


def _around_apocentre(within):
    return (within < 60.0) | (within > 300.0)


# Regression: the steering was drawn over three revolutions only, with the coasts as if the engine fired. The map of
# the whole transfer leaves the cells where the engine is off undrawn (hatched behind), one row a revolution.
def test_the_steering_map_shows_where_the_engine_fires_on_every_revolution():
    trajectory = _trajectory(12, 72, _around_apocentre)
    x, y, psi, xi, step, shadow, coast = _steering_map(trajectory)
    assert step == 1 and coast.any() and not shadow.any() and psi.shape == xi.shape == (12, 72)
    centres = 0.5 * (x[0, :-1] + x[0, 1:])
    # A cell fires when its centre does, to the half sample the nearest samples leave uncertain.
    clear = np.abs(((centres - 60.0 + 180.0) % 360.0) - 180.0) > 2.5
    clear &= np.abs(((centres - 300.0 + 180.0) % 360.0) - 180.0) > 2.5
    for row in range(12):
        assert np.array_equal(~np.ma.getmaskarray(psi[row])[clear], _around_apocentre(centres)[clear])
    # Each row spans its revolution in time: its lower corners at the start of the revolution, the upper at its end.
    assert y[3, 0] == pytest.approx(3.0) and y[4, -1] == pytest.approx(5.0)


def test_a_long_transfer_shows_every_kth_revolution_and_a_last_partial_row_ends_with_the_transfer():
    x, y, psi, xi, step, shadow, coast = _steering_map(_trajectory(1000.5, 12, lambda within: within >= 0.0))
    assert step == 3 and not coast.any() and not shadow.any()
    assert psi.shape[0] == math.ceil(1001 / 3) and y.max() == pytest.approx(1000.5)
    # Beyond the end of the transfer nothing is drawn: half of the last row of 12.5 revolutions.
    x, y, psi, xi, step, shadow, coast = _steering_map(_trajectory(12.5, 72, lambda within: within >= 0.0))
    assert psi.shape[0] == 13 and np.ma.getmaskarray(psi[-1]).sum() == 36 and not coast.any()


# Regression: the thrust-angle panels drew the ±180° wraps as vertical lines, and lines through the coasts.
def test_angle_lines_break_where_the_engine_is_off_and_at_wraps():
    longitude = np.arange(6.0)
    angle = np.array([170.0, 178.0, -178.0, -170.0, 10.0, 20.0])
    firing = np.array([True, True, True, True, False, True])
    x, y = _broken(longitude, angle, firing)
    # NaN between 178 and -178, and at the sample where the engine is off.
    assert np.isnan(y).sum() == 2 and np.isnan(y[2]) and np.isnan(y[5])
    segments = [(a, b) for a, b in zip(y[:-1], y[1:]) if np.isfinite(a) and np.isfinite(b)]
    assert max(abs(b - a) for a, b in segments) < 180.0


def test_the_figure_draws_no_wrap_and_no_coast_and_labels_its_axes():
    # The in-plane angle wraps at 30 degrees, where the engine fires.
    trajectory = _trajectory(10, 72, _around_apocentre, lambda within: (within + 150.0) % 360.0 - 180.0)
    figure = lt.Transfer.solved(True, "time", trajectory, (0.0,) * 7, 1, 1.0, dv_mps=1.0, tof_days=10.0,
                                revolutions=10.0, shadow_days=0.0, eclipse_revolutions=0.0).plot()
    panels = _panels(figure)
    for name in ("psi map", "xi map"):
        assert panels[name].get_xlabel() == "true longitude L, mod 360 [deg]"
        assert panels[name].get_ylabel() == "time since departure [days]"
        assert "engine off: coast" in [text.get_text() for text in panels[name].get_legend().get_texts()]
    for name in ("psi revolutions", "xi revolutions"):
        assert panels[name].get_xlabel() == "true longitude L within the revolution [deg]"
        for line in panels[name].lines:
            x, y = (np.asarray(values, dtype=float) for values in line.get_data())
            drawn = np.isfinite(y)
            assert _around_apocentre(x[drawn]).all(), "a coast drawn"
            assert np.nanmax(np.abs(np.diff(y))) < 90.0, "a wrap drawn as a line"


@pytest.mark.parametrize("end, last", [(10.0, 9), (10.5, 9), (10.95, 10), (3.0, 2)])
def test_the_last_revolution_drawn_is_whole(end, last):
    """A last revolution that is a sliver gives way to the one before."""
    longitude = np.linspace(0.0, 360.0 * end, 1000)
    assert [k for k, _ in _revolutions(longitude)] == sorted({0, last // 2, last})


# Regression: with eclipses thrust_level read 1 at every sample. It is 0 at a sample in the shadow: over a circular
# raise, where longitude runs with time, the samples without thrust are the share of the period in the shadow, to
# about a sample a revolution.
def test_with_eclipses_the_samples_in_the_shadow_have_no_thrust():
    problem = lt.Problem(lt.Spacecraft(1000.0, 0.5, 3000.0), lt.Orbit(7000.0, 0.0, 0.0), lt.Orbit(9000.0, 0.0, 0.0),
                         j2=False, epoch="2026-03-20T14:38:17.85", eclipses=True, samples_per_revolution=72)
    trajectory = problem.solve().trajectory
    assert set(np.unique(trajectory["thrust_level"])) == {0.0, 1.0}
    assert 1.0 - trajectory["thrust_level"].mean() == pytest.approx(trajectory["shadow_fraction"].mean(), abs=0.02)


def _row(converged, **values):
    tof = sum(values.values())
    return dict(values, converged=converged, tof_days=tof if converged else math.nan,
                propellant_kg=2.0 * tof if converged else math.nan, dv_mps=1.0 if converged else math.nan)


# Regression: failed cases left holes in the figure without a word, and an epoch axis showed days with an offset.
def test_the_sweep_figure_marks_failed_cases_with_their_count_and_shows_epochs_as_dates():
    rows = [_row(k != 3, epoch=10.0 * k) for k in range(8)]
    figure = lt.plot_sweep(rows, "epochs", 2461120.5)  # 2026-03-21 00:00 UTC
    figure.canvas.draw()
    top, middle, bottom = figure.axes
    assert [text.get_text() for text in top.get_legend().get_texts()] == ["did not converge (1 of 8 cases)"]
    crosses = [line for line in top.lines if line.get_marker() == "x"]
    assert len(crosses) == 1 and len(crosses[0].get_xdata()) == 1
    assert bottom.get_xlabel() == "start date (UTC)"
    labels = [label.get_text() for label in bottom.get_xticklabels() if label.get_text()]
    assert any(label in ("Apr", "May") for label in labels), labels
    for axis in figure.axes:
        assert axis.yaxis.get_offset_text().get_text() == ""

    plane = lt.plot_sweep([_row(not (isp == 2000.0 and mass == 600.0), isp=isp, mass=mass)
                           for isp in (1000.0, 2000.0, 3000.0) for mass in (500.0, 600.0, 700.0)], "plane")
    for contour in plane.axes[:2]:
        assert [text.get_text() for text in contour.get_legend().get_texts()] == ["did not converge (1 of 9 cases)"]
        (cross,) = [line for line in contour.lines if line.get_marker() == "x"]
        assert (list(cross.get_xdata()), list(cross.get_ydata())) == ([2000.0], [600.0])


def _overlap(first, second):
    return first.x0 < second.x1 and second.x0 < first.x1 and first.y0 < second.y1 and second.y0 < first.y1


# Regression: the maps hatched coasts and shadow alike, their legend hid cells of the maps, and the radii gave no
# altitudes. A coast and the shadow are told apart (cells in the shadow drawn over the coasts' hatching), the legend
# goes below each map, and the altitudes above the body stand on the right of the radii.
def test_the_maps_tell_coasts_from_the_shadow_and_keep_their_legend_off_the_cells():
    # Off from 60 to 300 degrees: in the shadow from 150 to 210, a coast elsewhere.
    trajectory = _trajectory(12, 72, _around_apocentre)
    within = trajectory["L_deg"] % 360.0
    trajectory["in_shadow"] = ((within > 150.0) & (within < 210.0)).astype(float)
    x, y, psi, xi, step, shadow, coast = _steering_map(trajectory)
    centres = 0.5 * (x[0, :-1] + x[0, 1:])
    assert np.array_equal(shadow[0], (centres > 150.0) & (centres < 210.0))
    assert not (shadow & coast).any() and coast[0, np.abs(centres - 100.0) < 2.5].all()
    figure = lt.Transfer.solved(True, "propellant", trajectory, (0.0,) * 7, 1, 1.0, dv_mps=1.0, tof_days=12.0,
                                revolutions=12.0, shadow_days=1.0, eclipse_revolutions=12.0).plot()
    figure.canvas.draw()
    renderer = figure.canvas.get_renderer()
    panels = _panels(figure)
    for name in ("psi map", "xi map"):
        legend = panels[name].get_legend()
        hatches = {text.get_text(): patch.get_hatch() for text, patch in zip(legend.get_texts(), legend.get_patches())}
        assert hatches["engine off: coast"] != hatches["engine off: shadow"]
        assert not _overlap(legend.get_window_extent(renderer), panels[name].get_window_extent(renderer))
    (altitude,) = [child for child in panels["radii"].get_children() if hasattr(child, "get_ylabel") and
                   child.get_ylabel() == "altitude [km]"]
    bottom, top = panels["radii"].get_ylim()
    assert altitude.get_ylim() == pytest.approx((bottom - 6378.137, top - 6378.137))


# Regression: the front's time axis said days only, and an epoch sweep's figure left out the time in shadow, which
# is what changes with the start date; lt.plot_sweep showed the epochs as days where the command line shows dates.
def test_the_front_gives_the_multiple_of_the_minimum_time_and_an_epoch_sweep_its_shadow():
    rows = [dict(duration=days, converged=True, tof_days=days, propellant_kg=200.0 - days / 10.0, dv_mps=2000.0)
            for days in (120.0, 180.0, 240.0)]
    figure = lt.plot_front(rows, "front")
    figure.canvas.draw()
    (ratio,) = [child for child in figure.axes[0].get_children() if hasattr(child, "get_xlabel") and
                child.get_xlabel() == "time of flight / minimum time"]
    low, high = figure.axes[0].get_xlim()
    assert ratio.get_xlim() == pytest.approx((low / 120.0, high / 120.0))

    table = SweepTable([dict(_row(True, epoch=10.0 * k), shadow_days=1.0 + k) for k in range(8)], 2461120.5)
    panels = lt.plot_sweep(table, "epochs").axes
    assert [axis.get_ylabel() for axis in panels] == ["time of flight [days]", "propellant [kg]",
                                                      "velocity increment [m/s]", "time in shadow [days]"]
    assert panels[-1].get_xlabel() == "start date (UTC)"
