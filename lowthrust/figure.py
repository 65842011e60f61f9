"""The figure of a solved transfer."""
import math


def plot_transfer(trajectory, path, title):
    """Writes a PNG of the semi-major axis, eccentricity, inclination and mass against time, and of the thrust
    angles when the trajectory has them."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    days = trajectory.time
    panels = [
        ([a / 1000.0 for a in trajectory.sma], "semi-major axis [km]"),
        (trajectory.eccentricity, "eccentricity [-]"),
        ([math.degrees(i) for i in trajectory.inclination], "inclination [deg]"),
        (trajectory.mass, "mass [kg]"),
    ]
    with_angles = bool(trajectory.psi)
    rows = 3 if with_angles else 2
    figure, axes = plt.subplots(rows, 2, figsize=(11, 3.2 * rows), sharex=True)
    for axis, (values, label) in zip(axes.flat, panels):
        axis.plot(days, values, lw=1.2)
        axis.set_ylabel(label)
        axis.grid(True, alpha=0.3)
    if with_angles:
        for axis, values, label in ((axes[2][0], trajectory.psi, "in-plane angle psi [deg]"),
                                    (axes[2][1], trajectory.xi, "out-of-plane angle xi [deg]")):
            axis.plot(days, values, ".", ms=1.5)
            axis.set_ylabel(label)
            axis.grid(True, alpha=0.3)
    for axis in axes[-1]:
        axis.set_xlabel("time since departure [days]")
    figure.suptitle(title)
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)
