"""Low-thrust orbit transfer planning: minimum-time transfers of a constant-thrust spacecraft around one body, and
minimum-propellant ones at an imposed time of flight.

    import lowthrust as lt
    problem = lt.Problem(lt.Spacecraft(mass_kg=1500.0, thrust_N=1.0, isp_s=2000.0),
                         initial=lt.Orbit(a_km=24505.9, e=0.725, i_deg=7.0),
                         target=lt.Orbit.from_altitudes(apogee_km=35786.0, perigee_km=35786.0, i_deg=0.0))
    transfer = problem.solve()
    transfer.plot().savefig("transfer.png")

A thin layer over the `_main` extension module, whose records and functions scripts can also use directly.

Messages (the problem reader's, and the solver's progress of a solve with verbose=True) go to the `logging` module,
under the logger "lowthrust" and its children ("lowthrust._main" for the extension's); the package adds no handler
of its own but a NullHandler, so nothing shows until the program configures logging.
"""
import logging

from lowthrust.constants import EARTH_J2, EARTH_MU, EARTH_RADIUS_M, STANDARD_GRAVITY
from lowthrust.front import plot_front
from lowthrust.problem import EARTH, OBJECTIVES, TARGET_ELEMENTS, Body, Orbit, Problem, Spacecraft
from lowthrust.sweep import PARAMETERS, plot_sweep, sweep
from lowthrust.transfer import TRAJECTORY_FIELDS, Transfer

__all__ = ["Body", "EARTH", "EARTH_J2", "EARTH_MU", "EARTH_RADIUS_M", "OBJECTIVES", "Orbit", "PARAMETERS", "Problem",
           "STANDARD_GRAVITY", "Spacecraft", "TARGET_ELEMENTS", "TRAJECTORY_FIELDS", "Transfer", "plot_front",
           "plot_sweep", "sweep"]

logging.getLogger(__name__).addHandler(logging.NullHandler())
