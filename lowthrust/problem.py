"""Transfer problems in the units analysts use: the spacecraft, the central body, the initial and the target orbit.

Every constructor checks its inputs and raises TypeError (not a number) or ValueError (a value no solve can use) with
a one-line message that starts with the name of the field.

Spacecraft, Body, Orbit and Problem are immutable values: no attribute can be assigned, and `replace(**changes)` gives
a copy with the named fields changed (checked as the constructor checks them). So threads may share them freely, and
what a problem solves is fixed when it is made.
"""
import copy
import datetime
import errno
import math
import numbers
import os
import warnings

import _main

from lowthrust.constants import EARTH_J2, EARTH_MU, EARTH_RADIUS_M, METRES_PER_KM, SECONDS_PER_DAY, STANDARD_GRAVITY
from lowthrust.objectives import DEFAULT_OBJECTIVE, OBJECTIVES, as_adjective, imposes_duration
from lowthrust.transfer import Transfer, trajectory_from_samples

# Names of the terminal constraints: which elements of the target the transfer must reach.
TARGET_ELEMENTS = {
    "orbit": _main.C_ORBIT,                    # a, e, i, node and pericentre: the whole orbit
    "energy": _main.C_ENERGY,                  # the semi-major axis only
    "a-e-i": _main.C_SMA_ECC_INC,              # a, e and i; node and pericentre free
    "a-e-i-raan": _main.C_SMA_ECC_INC_RAAN,    # a, e, i and the node
    "a-e-i-argp": _main.C_SMA_ECC_INC_AOP,     # a, e, i and the argument of pericentre
}


# Elements that must differ between the start and the target for a transfer to exist, per terminal constraint, as
# names of Orbit.equinoctial() (a, ex, ey, hx, hy) or Orbit attributes.
_IMPOSED = {
    "orbit": ("a_km", "ex", "ey", "hx", "hy"),
    "energy": ("a_km",),
    "a-e-i": ("a_km", "e", "i_deg"),
    "a-e-i-raan": ("a_km", "e", "i_deg", "hx", "hy"),
    "a-e-i-argp": ("a_km", "e", "i_deg", "argp_deg"),
}
# Relative difference below which two element values count as the same.
_SAME_VALUE = 1e-12

# A perigee closer to the surface than this fraction of the body's radius is no orbit a low-thrust transfer can fly
# (for the Earth, 64 km: inside the atmosphere). A problem file gives altitudes in metres: one written in kilometres
# lands there.
_MIN_PERIGEE_ALTITUDE = 0.01


def _number(field, value):
    """The value as a float; TypeError when it is no real number, ValueError when it is NaN, infinite or beyond the
    range of a float."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s: expected a number, got %r" % (field, value))
    try:
        value = float(value)
    except OverflowError:
        raise ValueError("%s: the value is beyond the range of a float (about 1.8e308)" % field) from None
    if not math.isfinite(value):
        raise ValueError("%s: %r is not a finite number" % (field, value))
    return value


def _positive(field, value):
    value = _number(field, value)
    if value <= 0.0:
        raise ValueError("%s: %r is not positive" % (field, value))
    return value


# Julian dates of 0001-01-01T00:00Z, the first date of the calendar the epochs are given in, and of the origin of
# modified Julian dates (MJD = JD - 2400000.5), 1858-11-17T00:00Z.
_FIRST_JULIAN_DATE = 1721425.5
_MJD_ORIGIN = 2400000.5


def _julian_date(epoch):
    """The Julian date (days, UTC) of a start epoch: an ISO 8601 UTC text (YYYY-MM-DD or YYYY-MM-DDThh:mm:ss[.s][Z]),
    a datetime.datetime (naive: UTC; aware: converted to UTC), a datetime.date (its midnight) or a Julian date; None
    for None. Dates are converted by the extension, as the problem-file reader converts them."""
    if epoch is None:
        return None
    if isinstance(epoch, str):
        try:
            return _main.julianDayOfIsoDate(epoch)
        except ValueError as error:
            raise ValueError("epoch: %r %s" % (epoch, error)) from None
    if isinstance(epoch, datetime.datetime):
        if epoch.utcoffset() is not None:
            try:
                epoch = epoch.astimezone(datetime.timezone.utc)
            except OverflowError:
                raise ValueError("epoch: %r is outside the years 1 to 9999 in UTC" % (epoch,)) from None
        return _main.julianDay(epoch.year, epoch.month, epoch.day, epoch.hour, epoch.minute,
                               epoch.second + epoch.microsecond * 1e-6)
    if isinstance(epoch, datetime.date):
        return _main.julianDay(epoch.year, epoch.month, epoch.day)
    if isinstance(epoch, bool) or not isinstance(epoch, numbers.Real):
        raise TypeError("epoch: expected an ISO 8601 UTC date, a datetime, a date or a Julian date, got %r" % (epoch,))
    epoch = _positive("epoch", epoch)
    if epoch < _FIRST_JULIAN_DATE:
        raise ValueError("epoch: %r is a Julian date before the year 1: is it a modified Julian date? As an MJD it is "
                         "%s, the Julian date %r" % (epoch, _main.isoDateOfJulianDay(epoch + _MJD_ORIGIN),
                                                     epoch + _MJD_ORIGIN))
    return epoch


def _costates(field, values):
    """Seven finite numbers λa, λex, λey, λhx, λhy, λm, θ with θ, the scaled final longitude, positive."""
    if isinstance(values, (str, bytes)) or not hasattr(values, "__len__"):
        raise TypeError("%s: expected 7 numbers, got %r" % (field, values))
    if len(values) != 7:
        raise ValueError("%s: expected 7 numbers, got %d" % (field, len(values)))
    numbers_ = [_number("%s[%d]" % (field, k), value) for k, value in enumerate(values)]
    _positive("%s[6]" % field, numbers_[6])
    return tuple(numbers_)


class _Frozen:
    """An object whose fields (FIELDS, the constructor's keywords) are set by its constructor and never after:
    assignment raises AttributeError, replace() gives a changed copy."""

    FIELDS = ()

    def _set(self, **fields):
        for name, value in fields.items():
            object.__setattr__(self, name, value)

    def _fields(self):
        return {name: getattr(self, name) for name in self.FIELDS}

    def _check_changes(self, changes):
        unknown = [name for name in changes if name not in self.FIELDS]
        if unknown:
            raise TypeError("%s.replace: unknown field%s %s (the fields are %s)" % (
                type(self).__name__, "s"[:len(unknown) - 1], ", ".join(map(repr, unknown)), ", ".join(self.FIELDS)))

    def replace(self, **changes):
        """A copy with the given fields changed, checked as the constructor checks them; TypeError names unknown
        fields."""
        self._check_changes(changes)
        return type(self)(**dict(self._fields(), **changes))

    def __setattr__(self, name, value):
        raise AttributeError(self._immutable(name))

    def __delattr__(self, name):
        raise AttributeError(self._immutable(name))

    def _immutable(self, name):
        kind = type(self).__name__
        change = "%s=..." % name if name in self.FIELDS else "..."
        return "%s is immutable: use %s.replace(%s) to get a changed copy" % (kind, kind.lower(), change)


class _Value(_Frozen):
    """A _Frozen object equal to another of its type with the same fields, and pickled as its constructor's
    arguments."""

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        return self._fields() == other._fields()

    def __hash__(self):
        return hash((type(self),) + tuple(self._fields().values()))

    def __reduce__(self):
        return type(self), tuple(self._fields().values())

    def __repr__(self):
        return "%s(%s)" % (type(self).__name__,
                           ", ".join("%s=%s" % (name, _shown(value)) for name, value in self._fields().items()))


# Significant digits of a number in a repr: the values read from a problem file went through unit conversions (an Isp
# of 1800 s is kept as 1799.9999999999998 after the exhaust velocity), and twelve digits show them as they were given.
_REPR_DIGITS = 12


def _shown(value):
    """The repr of a field's value, a float rounded to _REPR_DIGITS significant digits."""
    if isinstance(value, float) and math.isfinite(value):
        return repr(float("%.*g" % (_REPR_DIGITS, value)))
    return repr(value)


class Spacecraft(_Value):
    """The vehicle: wet mass (kg), thrust (N) and specific impulse (s) of its constant-thrust engine.

    An immutable value (replace() gives a changed copy): safe to share between threads."""

    FIELDS = ("mass_kg", "thrust_N", "isp_s")

    def __init__(self, mass_kg, thrust_N, isp_s):
        self._set(mass_kg=_positive("mass_kg", mass_kg), thrust_N=_positive("thrust_N", thrust_N),
                  isp_s=_positive("isp_s", isp_s))


class Body(_Value):
    """A central body: gravitational parameter mu (m^3/s^2), J2 zonal coefficient and equatorial radius (km).

    An immutable value (replace() gives a changed copy): safe to share between threads."""

    FIELDS = ("mu_m3s2", "j2", "radius_km")

    def __init__(self, mu_m3s2, j2, radius_km):
        self._set(mu_m3s2=_positive("mu_m3s2", mu_m3s2), j2=_number("j2", j2),
                  radius_km=_positive("radius_km", radius_km))


# The default central body.
EARTH = Body(EARTH_MU, EARTH_J2, EARTH_RADIUS_M / METRES_PER_KM)


class Orbit(_Value):
    """A Keplerian orbit: semi-major axis (km), eccentricity in [0, 1), inclination in [0, 180) degrees, right
    ascension of the ascending node and argument of pericentre (degrees). The position on the orbit is not part of a
    transfer problem: the averaged transfer starts wherever the spacecraft is.

    An immutable value (replace() gives a changed copy): safe to share between threads."""

    FIELDS = ("a_km", "e", "i_deg", "raan_deg", "argp_deg")

    def __init__(self, a_km, e, i_deg, raan_deg=0.0, argp_deg=0.0):
        a_km = _positive("a_km", a_km)
        e = _number("e", e)
        if not 0.0 <= e < 1.0:
            raise ValueError("e: %r is outside [0, 1): not an ellipse" % e)
        i_deg = _number("i_deg", i_deg)
        if not 0.0 <= i_deg < 180.0:
            # At exactly 180 degrees the equinoctial elements of the solver are singular.
            raise ValueError("i_deg: %r is outside [0, 180)" % i_deg)
        self._set(a_km=a_km, e=e, i_deg=i_deg, raan_deg=_number("raan_deg", raan_deg),
                  argp_deg=_number("argp_deg", argp_deg))

    @classmethod
    def from_altitudes(cls, apogee_altitude_km=None, perigee_altitude_km=None, i_deg=None, raan_deg=0.0,
                       argp_deg=0.0, radius_km=EARTH_RADIUS_M / METRES_PER_KM, **former):
        """The orbit of given apogee and perigee altitudes (km) above a body of radius radius_km (the Earth's). The
        former keywords apogee_km and perigee_km are still taken for the altitudes, with a DeprecationWarning: the
        same words named radii elsewhere."""
        apogee_altitude_km, perigee_altitude_km = _former_altitudes(former, apogee_altitude_km, perigee_altitude_km)
        if i_deg is None:
            raise TypeError("from_altitudes: i_deg is missing")
        apogee_km = _number("apogee_altitude_km", apogee_altitude_km)
        perigee_km = _number("perigee_altitude_km", perigee_altitude_km)
        radius_km = _positive("radius_km", radius_km)
        if perigee_km < 0.0:
            raise ValueError("perigee_altitude_km: %r is below the surface" % perigee_km)
        if apogee_km < perigee_km:
            raise ValueError("apogee_altitude_km: %r is below the perigee altitude %r" % (apogee_km, perigee_km))
        apogee, perigee = radius_km + apogee_km, radius_km + perigee_km
        a_km = 0.5 * (apogee + perigee)
        return cls(a_km, (apogee - perigee) / (apogee + perigee), i_deg, raan_deg, argp_deg)

    @property
    def perigee_radius_km(self):
        """Perigee radius (from the body's centre), km."""
        return self.a_km * (1.0 - self.e)

    @property
    def apogee_radius_km(self):
        """Apogee radius (from the body's centre), km."""
        return self.a_km * (1.0 + self.e)

    @property
    def perigee_km(self):
        """Perigee radius, km: deprecated, perigee_radius_km says which distance it is."""
        warnings.warn("Orbit.perigee_km is the perigee radius: use perigee_radius_km", DeprecationWarning, 2)
        return self.perigee_radius_km

    @property
    def apogee_km(self):
        """Apogee radius, km: deprecated, apogee_radius_km says which distance it is."""
        warnings.warn("Orbit.apogee_km is the apogee radius: use apogee_radius_km", DeprecationWarning, 2)
        return self.apogee_radius_km

    def equinoctial(self):
        """The elements a (km), ex, ey, hx, hy of the orbit as a dict."""
        pericentre = math.radians(self.raan_deg + self.argp_deg)
        node = math.radians(self.raan_deg)
        tan_half_i = math.tan(math.radians(self.i_deg) / 2.0)
        return {"a_km": self.a_km, "ex": self.e * math.cos(pericentre), "ey": self.e * math.sin(pericentre),
                "hx": tan_half_i * math.cos(node), "hy": tan_half_i * math.sin(node)}

    def _state(self, mu):
        """The module's State of the orbit at pericentre, built with the gravitational parameter mu (m^3/s^2)."""
        return _main.State(self.a_km * METRES_PER_KM, self.e, math.radians(self.i_deg), math.radians(self.argp_deg),
                           math.radians(self.raan_deg), 0.0, None, mu)

    @classmethod
    def _of_state(cls, state):
        a, e, i, argp, raan, _ = state.keplerian
        return cls(a / METRES_PER_KM, e, math.degrees(i), math.degrees(raan), math.degrees(argp))


def _former_altitudes(former, apogee_altitude_km, perigee_altitude_km):
    """The altitudes of Orbit.from_altitudes given by their former keywords apogee_km and perigee_km."""
    unknown = sorted(set(former) - {"apogee_km", "perigee_km"})
    if unknown:
        raise TypeError("from_altitudes: unknown keyword %s" % ", ".join(map(repr, unknown)))
    values = [apogee_altitude_km, perigee_altitude_km]
    for k, (old, new) in enumerate((("apogee_km", "apogee_altitude_km"), ("perigee_km", "perigee_altitude_km"))):
        if old in former:
            if values[k] is not None:
                raise TypeError("from_altitudes: %s and %s name the same altitude" % (old, new))
            warnings.warn("from_altitudes(%s=...) is an altitude: use %s" % (old, new), DeprecationWarning, 3)
            values[k] = former[old]
        elif values[k] is None:
            raise TypeError("from_altitudes: %s is missing" % new)
    return values


def _check_perigee(field, orbit, body, altitudes_in_metres):
    """Refuses an orbit whose perigee is inside the body or grazes its surface. A problem file gives altitudes in
    metres, so a tiny positive altitude there most likely is a value written in kilometres."""
    altitude = orbit.perigee_radius_km - body.radius_km
    if altitude >= _MIN_PERIGEE_ALTITUDE * body.radius_km:
        return
    if altitude >= 0.0 and altitudes_in_metres:
        raise ValueError("%s: perigee altitude %.6g km: are the altitudes in metres?" % (field, altitude))
    if altitude < 0.0:
        raise ValueError("%s: perigee altitude %.6g km is below the surface of the central body (radius %.6g km)"
                         % (field, altitude, body.radius_km))
    raise ValueError("%s: perigee altitude %.6g km is within %g %% of the central body's radius (%.6g km)"
                     % (field, altitude, 100.0 * _MIN_PERIGEE_ALTITUDE, body.radius_km))


# Inclinations closer than this (deg) count as the same when one of them may have been typed in radians.
_SAME_INCLINATION_DEG = 0.5


def _radian_slips(initial, target, from_file):
    """Warnings for an inclination in degrees that is the other orbit's inclination in radians (0.4712 for 27 deg):
    most likely typed in radians. `from_file`: named as a problem file names them."""
    slips = []
    for field, orbit, other, other_name in (("initial", initial, target, "target"),
                                            ("target", target, initial, "initial orbit")):
        in_degrees = math.degrees(orbit.i_deg)
        if 0.0 < orbit.i_deg <= math.pi and abs(in_degrees - other.i_deg) <= _SAME_INCLINATION_DEG:
            shown = "%s: inc %g deg" % (field, orbit.i_deg) if from_file else "%s.i_deg %g" % (field, orbit.i_deg)
            slips.append("%s: %.4g deg in radians, the %s's inclination: was it typed in radians?"
                         % (shown, in_degrees, other_name))
    return tuple(slips)


def _check_transfer(initial, target, target_elements):
    def elements(orbit):
        values = dict(orbit.equinoctial(), e=orbit.e, i_deg=orbit.i_deg, argp_deg=orbit.argp_deg)
        return [values[name] for name in _IMPOSED[target_elements]]

    start, end = elements(initial), elements(target)
    if all(math.isclose(x, y, rel_tol=_SAME_VALUE, abs_tol=_SAME_VALUE) for x, y in zip(start, end)):
        raise ValueError("target: the imposed elements (%s) equal the initial orbit's: there is nothing to transfer"
                         % ", ".join(_IMPOSED[target_elements]))


def _instance(field, value, kind):
    if not isinstance(value, kind):
        raise TypeError("%s: expected a lowthrust.%s, got %r" % (field, kind.__name__, value))
    return value


def _boolean(field, value):
    if not isinstance(value, bool):
        raise TypeError("%s: expected True or False, got %r" % (field, value))
    return value


# Largest count the extension's records hold (a 32-bit integer).
_LARGEST_COUNT = 2 ** 31 - 1


def _count(field, value, largest=_LARGEST_COUNT, limit="the largest the solver takes"):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("%s: expected a whole number, got %r" % (field, value))
    if value <= 0:
        raise ValueError("%s: %r is not positive" % (field, value))
    if value > largest:
        raise ValueError("%s: %r is above %d, %s" % (field, value, largest, limit))
    return int(value)


def _tolerance(value):
    value = _positive("tolerance", value)
    if value > _main.LOOSEST_TOLERANCE:
        raise ValueError("tolerance: %r is looser than %g: the costates would not be right to three digits"
                         % (value, _main.LOOSEST_TOLERANCE))
    return value


def _target_elements(value):
    if not isinstance(value, str):
        raise TypeError("target_elements: expected one of %s, got %r" % (", ".join(TARGET_ELEMENTS), value))
    if value not in TARGET_ELEMENTS:
        raise ValueError("target_elements: %r is none of %s" % (value, ", ".join(TARGET_ELEMENTS)))
    return value


# The objectives by the names a problem file and the solution report give them, also taken.
_OBJECTIVE_NAMES = {"MIN TIME": "time", "MIN_TIME": "time", "MIN PROPELLANT": "propellant",
                    "MIN_PROPELLANT": "propellant"}


def _objective(value):
    if not isinstance(value, str):
        raise TypeError("objective: expected one of %s, got %r" % (", ".join(OBJECTIVES), value))
    value = _OBJECTIVE_NAMES.get(value.upper(), value)
    if value not in OBJECTIVES:
        raise ValueError("objective: %r is none of %s (or MIN_TIME, MIN_PROPELLANT)" % (value, ", ".join(OBJECTIVES)))
    return value


def _file_name(field, value):
    """A path as a str, or None for None or an empty name."""
    if value is None:
        return None
    if not isinstance(value, (str, os.PathLike)):
        raise TypeError("%s: expected a path, got %r" % (field, value))
    value = os.fspath(value)
    if not isinstance(value, str):
        raise TypeError("%s: expected a text path, got %r" % (field, value))
    if "\0" in value:
        raise ValueError("%s: %r holds a NUL character" % (field, value))
    return value or None


# How each field of a problem is checked, in the order of Problem's arguments: the value as the problem keeps it.
_PROBLEM_CHECKS = {
    "spacecraft": lambda value: _instance("spacecraft", value, Spacecraft),
    "initial": lambda value: _instance("initial", value, Orbit),
    "target": lambda value: _instance("target", value, Orbit),
    "target_elements": _target_elements,
    "j2": lambda value: _boolean("j2", value),
    "body": lambda value: _instance("body", value, Body),
    "tolerance": _tolerance,
    "max_iterations": lambda value: _count("max_iterations", value),
    "samples_per_revolution": lambda value: _count("samples_per_revolution", value,
                                                   _main.MAXIMUM_SAMPLES_PER_REVOLUTION,
                                                   "the most samples per revolution a trajectory takes"),
    "epoch": _julian_date,
    "eclipses": lambda value: _boolean("eclipses", value),
    "guess": lambda value: None if value is None else _costates("guess", value),
    "trajectory_file": lambda value: _file_name("trajectory_file", value),
    "report_file": lambda value: _file_name("report_file", value),
    "objective": _objective,
    "duration_days": lambda value: None if value is None else _positive("duration_days", value),
}


def _write_records(definition, context, values, changed):
    """Writes the `changed` fields of a problem, from its `values`, into its records. An orbit's State is built anew
    when the orbit or the body changes; the file's State is kept otherwise."""
    body, spacecraft = values["body"], values["spacecraft"]
    if changed & {"body", "j2"}:
        definition.mu = body.mu_m3s2
        definition.cj2 = body.j2 if values["j2"] else 0.0
        definition.radius = body.radius_km * METRES_PER_KM
    if "spacecraft" in changed:
        name = definition.spacecraft.name or "spacecraft"
        definition.spacecraft = _main.SpacecraftData(
            name, _main.ThrusterData(spacecraft.thrust_N, spacecraft.isp_s * STANDARD_GRAVITY), spacecraft.mass_kg)
    if changed & {"initial", "body"}:
        definition.state0 = values["initial"]._state(body.mu_m3s2)
    if changed & {"initial", "body", "spacecraft"}:
        definition.state0.mass = spacecraft.mass_kg
    if changed & {"target", "body"}:
        definition.statef = values["target"]._state(body.mu_m3s2)
    if "target_elements" in changed:
        definition.constraintType = TARGET_ELEMENTS[values["target_elements"]]
    if "epoch" in changed:
        definition.epoch = 0.0 if values["epoch"] is None else values["epoch"]
    if "eclipses" in changed:
        definition.eclipses = values["eclipses"]
    if "tolerance" in changed:
        context.rTol = values["tolerance"]
    if "max_iterations" in changed:
        context.maxIter = values["max_iterations"]
    if "samples_per_revolution" in changed:
        context.outputNbOfPoints = values["samples_per_revolution"]
    if "objective" in changed:
        definition.objtype = OBJECTIVES[values["objective"]]
    if "duration_days" in changed:
        definition.transferDuration = values["duration_days"] or 0.0


class Problem(_Frozen):
    """A low-thrust transfer: the spacecraft, the initial orbit, the target and which of its elements are imposed
    (`target_elements`, one of TARGET_ELEMENTS), around `body` (the Earth by default) with its J2 secular effect unless
    j2 is False.

    Objective: the least time of flight (`objective="time"`, the default), or the least propellant at an imposed time
    of flight (`objective="propellant"` with `duration_days`, which must be longer than the minimum time: the engine
    then coasts where thrusting gains least).

    Eclipses: with `eclipses` True the engine is off in the body's shadow, which needs the start `epoch` to place the
    Sun: an ISO 8601 UTC text ("2026-03-20T14:38:17.85", "2026-03-20", a trailing Z allowed), a datetime.datetime
    (naive ones are UTC, aware ones are converted to UTC), a datetime.date (its midnight, UTC) or a Julian date (days).
    The problem keeps it as `epoch`, its Julian date (None without one).

    Solver settings: `tolerance` (relative tolerance of the shooting equations), `max_iterations` (Newton iterations
    per attempt) and `samples_per_revolution` of the trajectory (20, the trajectory file's, by default: the samples
    then cost a few percent of the solve; 100 cost a third of it). `guess`: the seven values λa, λex, λey, λhx, λhy,
    λm, θ a solve starts from when it is given none (None: the automatic guess). `trajectory_file` and `report_file`
    name files that a solve also writes (None: none).

    A problem is an immutable value: assigning an attribute raises AttributeError, and replace(**changes) gives a copy
    with the named fields changed, the keywords being those of the constructor. Threads: a problem may be shared; its
    solve and propagate may run on it from several threads at once (each call gives the extension module records of
    its own, and the computation runs without the interpreter lock)."""

    FIELDS = tuple(_PROBLEM_CHECKS)

    def __init__(self, spacecraft, initial, target, target_elements="orbit", j2=True, body=EARTH, tolerance=1e-8,
                 max_iterations=100, samples_per_revolution=20, epoch=None, eclipses=False, guess=None,
                 trajectory_file=None, report_file=None, objective=DEFAULT_OBJECTIVE, duration_days=None):
        given = dict(spacecraft=spacecraft, initial=initial, target=target, target_elements=target_elements, j2=j2,
                     body=body, tolerance=tolerance, max_iterations=max_iterations,
                     samples_per_revolution=samples_per_revolution, epoch=epoch, eclipses=eclipses, guess=guess,
                     trajectory_file=trajectory_file, report_file=report_file, objective=objective,
                     duration_days=duration_days)
        values = {name: check(given[name]) for name, check in _PROBLEM_CHECKS.items()}
        definition = _main.LtProblemDefinition()
        context = _main.LtProblemContext()
        # The solver monitor's level under verbose for a problem built here.
        context.verbose = 1
        _write_records(definition, context, values, set(values))
        self._adopt(definition, context, values, altitudes_in_metres=False, warnings=())

    @classmethod
    def from_xml(cls, path, out_dir=None, keep_file_paths=False):
        """The problem of an XML problem file, with its start epoch and eclipses, its solver settings, its guess (None
        when the file asks for the automatic one) and the trajectory and report files it names. Raises
        FileNotFoundError when there is no file at `path`, ProblemFileError (a ValueError) with the file's name and its
        most specific error (and how many more there are; all of them in its `messages`), or ValueError for the first
        value no solve can use; the file's warnings are kept in `warnings`. The problem keeps the file's other settings
        (random restarts, the solver monitor's level, the trajectory file's format), also through replace().

        The output files the problem file names go into the folder `out_dir` (None: the current folder). A problem
        file may come from someone else: a name that is absolute, climbs out of the folder with `..` or leads out
        through a folder that is a symbolic link raises ValueError, unless `keep_file_paths` is True. `path` may be bytes, for a name that is not UTF-8. Threads:
        safe."""
        shown = os.fsdecode(path)
        if not os.path.isfile(path):
            raise FileNotFoundError(errno.ENOENT, "no problem file", shown)
        definition, context, messages = _main.readProblem(os.fsencode(path))
        errors = [text.strip() for severity, text in messages if severity == "error"]
        if errors:
            # The lines that close a section with problems say least: the details come first.
            errors.sort(key=lambda text: text.startswith(_SECTION_SUMMARY))
            first = errors[0] if shown in errors[0] else "%s: %s" % (shown, errors[0])
            more = " (and %d more: %s)" % (len(errors) - 1, "; ".join(errors[1:])) if len(errors) > 1 else ""
            raise ProblemFileError(first + more, messages)
        problem = cls.__new__(cls)
        try:
            propulsion = definition.spacecraft.propulsion
            body = Body(definition.mu, definition.cj2, definition.radius / METRES_PER_KM)
            constraint = int(definition.constraintType)
            objective = next(name for name, value in OBJECTIVES.items() if int(value) == int(definition.objtype))
            values = {
                "spacecraft": Spacecraft(definition.spacecraft.mass, propulsion.Fth,
                                         propulsion.g0Isp / STANDARD_GRAVITY),
                "initial": Orbit._of_state(definition.state0),
                "target": Orbit._of_state(definition.statef),
                "target_elements": next(name for name, value in TARGET_ELEMENTS.items() if int(value) == constraint),
                "j2": definition.cj2 != 0.0,
                "body": body,
                "tolerance": context.rTol,
                "max_iterations": context.maxIter,
                "samples_per_revolution": context.outputNbOfPoints,
                "epoch": definition.epoch if definition.epoch != 0.0 else None,
                "eclipses": definition.eclipses,
                "guess": None if context.automaticGuess else tuple(context.initguess[:6]) + (context.initguess_duration,),
                "trajectory_file": _output_path("trajectory file", context.outputFilename, out_dir, keep_file_paths),
                "report_file": _output_path("report file", context.reportFilename, out_dir, keep_file_paths),
                "objective": objective,
                # A minimum-time file's duration is ignored (the reader warns of it).
                "duration_days": definition.transferDuration if imposes_duration(objective) else None,
            }
            warnings = tuple(text.strip() for severity, text in messages if severity == "warning")
            problem._adopt(definition, context, values, altitudes_in_metres=True, warnings=warnings)
        except ValueError as error:
            raise ValueError("%s: %s" % (shown, error)) from None
        return problem

    def _adopt(self, definition, context, values, altitudes_in_metres, warnings):
        """Checks the problem as a whole and takes the records, which nothing changes after. `warnings` are the problem
        file's; the averaged model's, when it is only approximate for this transfer, follow them."""
        _check_perigee("initial", values["initial"], values["body"], altitudes_in_metres)
        _check_perigee("target", values["target"], values["body"], altitudes_in_metres)
        _check_transfer(values["initial"], values["target"], values["target_elements"])
        if values["eclipses"] and values["epoch"] is None:
            raise ValueError("epoch: eclipses need the start epoch (an ISO 8601 UTC date, a datetime or a Julian date)")
        imposed = imposes_duration(values["objective"])
        if imposed and values["duration_days"] is None:
            raise ValueError("duration_days: a %s transfer needs its time of flight imposed"
                             % as_adjective(values["objective"]))
        if not imposed and values["duration_days"] is not None:
            imposing = next(name for name in OBJECTIVES if imposes_duration(name))
            raise ValueError("duration_days: a %s transfer has no imposed time of flight (give objective=\"%s\" to "
                             "impose one, or duration_days=None)" % (as_adjective(values["objective"]), imposing))
        # The averaged model's validity rule, the solve's own, with the names the problem was given in.
        verdict, message, _ = _main.assessTransfer(definition, not altitudes_in_metres)
        if verdict == "refused":
            raise ValueError(message)
        slips = _radian_slips(values["initial"], values["target"], altitudes_in_metres)
        self._set(_records=(definition, context), _altitudes_in_metres=altitudes_in_metres, _file_warnings=warnings,
                  warnings=warnings + slips + ((message,) if verdict == "doubtful" else ()), **values)

    def replace(self, **changes):
        """A copy of the problem with the named fields changed (keywords: those of the constructor), each checked as
        the constructor checks it; the other fields, and the settings of a problem file, are kept, but for the guess
        when the objective changes (a guess of the other objective's costates is no start: the copy takes the
        automatic guess unless given one). TypeError names unknown keywords. Threads: safe."""
        self._check_changes(changes)
        values = self._fields()
        values.update((name, _PROBLEM_CHECKS[name](value)) for name, value in changes.items())
        # A guess solves its own objective's equations: another objective starts from the automatic guess.
        if values["objective"] != self.objective and "guess" not in changes:
            values["guess"] = None
            changes = dict(changes, guess=None)
        definition, context = (copy.copy(record) for record in self._records)
        _write_records(definition, context, values, set(changes))
        problem = Problem.__new__(Problem)
        problem._adopt(definition, context, values, self._altitudes_in_metres, self._file_warnings)
        return problem

    @property
    def _definition(self):
        """A copy of the extension module's definition record of the problem."""
        return copy.copy(self._records[0])

    @property
    def attempts(self):
        """Attempts of a solve from a guess: the guess, then random restarts when the problem allows them."""
        context = self._records[1]
        return max(1, context.initGuessMultiStartMaxAttempts) if context.initGuessMultiStart else 1

    def _context(self, guess, trajectory_file, report_file, verbose):
        """A new context record for one call: the problem's, with the guess (None: the automatic one), the files and
        the console level of the call. Calls never share a record that they change."""
        context = copy.copy(self._records[1])
        context.automaticGuess = guess is None
        if guess is not None:
            context.setInitialGuess(list(guess))
            context.initguess_duration = guess[6]
        # As the file system names them: a name from a problem file's own name need not be UTF-8.
        context.outputFilename = os.fsencode(trajectory_file or "")
        context.reportFilename = os.fsencode(report_file or "")
        # The file's level, or 1 for a problem built here.
        context.verbose = self._records[1].verbose if verbose else 0
        return context

    def solve(self, guess=None, verbose=False, warm=False):
        """Solves the transfer from `guess`, seven numbers λa, λex, λey, λhx, λhy, λm, θ as Transfer.costates gives
        them, or, without one, from the problem's own guess (a file's), or else from the automatic guess. A guess is
        clipped to the bounds of a user's guess; with `warm`, it is the solution of a neighbouring problem (a
        solve with a slightly different spacecraft or orbit) and the solve starts from it exactly, falling back to the
        automatic guess when that start fails. Returns a Transfer; one that did not converge says why in `reason`.
        `verbose` sends the solver's progress to the logger "lowthrust._main" (see `logging`). Writes the problem's
        trajectory and report files, when it names them.

        Threads: safe to call from several threads at once, on one problem too; the computation runs without the
        interpreter lock. KeyboardInterrupt (Ctrl-C on the main thread, _main.interrupt() on any) stops it."""
        if guess is None:
            if warm:
                raise ValueError("guess: a warm start needs the solution of a neighbouring problem")
            guess = self.guess
        else:
            guess = _costates("guess", guess)
        definition = self._records[0]  # read only: the module copies it
        context = self._context(guess, self.trajectory_file, self.report_file, verbose)
        solution = _main.LtProblemSolution()
        automatic = guess is None
        try:
            if warm:
                code, samples = _main.solveFromStart(definition, context, solution, list(guess), bool(verbose))
            else:
                code, samples = _main.solveTrajectory(definition, context, solution, bool(verbose))
        except RuntimeError as error:
            reason = (str(error).strip().splitlines() or ["the solve raised"])[0]
            return Transfer.failed(automatic, self.objective, reason)
        if samples is None:
            return Transfer.failed(automatic, self.objective, _reason(solution), solution.res, solution.evaluations)
        # The engine burns at its full mass flow whenever it is on.
        spacecraft = self.spacecraft
        burn_days_per_kg = spacecraft.isp_s * STANDARD_GRAVITY / spacecraft.thrust_N / SECONDS_PER_DAY
        # Known when the solve went through the minimum-time transfer.
        known = solution.minimumDuration > 0.0
        transfer = Transfer.solved(
            automatic, self.objective, trajectory_from_samples(samples), tuple(solution.solution), solution.evaluations,
            burn_days_per_kg, dv_mps=solution.dvcost, tof_days=solution.duration, revolutions=solution.nbRevolutions,
            shadow_days=solution.shadowDuration, eclipse_revolutions=solution.eclipseRevolutions,
            minimum_time_days=solution.minimumDuration if known else math.nan,
            minimum_time_propellant_kg=solution.minimumTimePropellant if known else math.nan,
            saving_kg_per_day=solution.savingPerDay if imposes_duration(self.objective) else math.nan)
        # A transfer whose files could not be written is still the transfer; the failure says what was lost.
        transfer.write_error = solution.failure if code != 0 else None
        transfer.warning = solution.warning or None
        transfer.radius_km = self.body.radius_km
        return transfer

    def front(self, to_days, points=20, workers=None, out=None, progress=False):
        """The time–propellant trade: the minimum-propellant transfers of `points` times of flight from the minimum
        time to `to_days`, as a table (see lowthrust.front.front; lowthrust.plot_front draws it). Threads: as
        lowthrust.sweep."""
        from lowthrust.front import front

        return front(self, to_days, points=points, workers=workers, out=out, progress=progress)

    def propagate(self, costates):
        """The trajectory (a NumPy structured array, see Transfer.trajectory) of the given seven values λa, λex, λey,
        λhx, λhy, λm, θ, in physical units. Writes no file. Raises RuntimeError when the propagation fails.

        Threads: as solve."""
        costates = _costates("costates", costates)
        context = self._context(costates, None, None, False)
        code, samples = _main.propagateTrajectory(self._records[0], context, False)
        if samples is None:
            raise RuntimeError("costates: the propagation failed (code %d)" % code)
        return trajectory_from_samples(samples)

    def __repr__(self):
        text = "Problem(%r, initial=%r, target=%r, target_elements=%r, j2=%r, body=%r, epoch=%s, eclipses=%r" % (
            self.spacecraft, self.initial, self.target, self.target_elements, self.j2, self.body, _shown(self.epoch),
            self.eclipses)
        if self.objective != DEFAULT_OBJECTIVE:
            text += ", objective=%r" % self.objective
        if imposes_duration(self.objective):
            text += ", duration_days=%s" % _shown(self.duration_days)
        return text + ")"


# What the result codes of a solve (the extension's RESULT_CODES) mean to the user.
_CODES = _main.RESULT_CODES
_REASONS = {
    _CODES["iterationLimit"]: "the solver used up its iterations",
    _CODES["noProgress"]: "the Newton steps stopped reducing the residuals",
    _CODES["residualFailure"]: "the shooting residuals could not be evaluated (a propagation failed)",
    _CODES["notPhysical"]: "the solver converged to a point that is no transfer (no positive flight time and "
                           "propellant)",
    _CODES["finalPropagationFailed"]: "the propagation of the converged solution did not reach its end",
    _CODES["outputFailed"]: "the trajectory file, the report or the samples could not be produced",
    _CODES["outsideModel"]: "the transfer found has too few revolutions for the averaged model",
}
# A solve attempt that raised an error.
_ATTEMPT_FAILED = _CODES["residualFailure"]
# A minimum-propellant duration shorter than the minimum time.
_DURATION_TOO_SHORT = _CODES["durationTooShort"]

# The line with which the problem-file reader closes a section that had problems: the least specific of its errors.
_SECTION_SUMMARY = "An error occured when reading"


class ProblemFileError(ValueError):
    """A problem file with errors: the message is the file's name and its most specific error; `messages` holds every
    (severity, text) pair of the read, errors and warnings, in the order of the file."""

    def __init__(self, message, messages):
        super().__init__(message)
        self.messages = list(messages)


def _output_path(kind, name, out_dir, keep_file_paths):
    """The path of an output file a problem file names: inside `out_dir` (None: the current folder). A name that is
    absolute, climbs out with `..` or leads out through a folder that is a link is refused unless `keep_file_paths`:
    a problem file may come from someone else."""
    if not name:
        return None
    path = name if out_dir is None else os.path.join(os.fspath(out_dir), name)
    if keep_file_paths:
        return path
    refusal = ("the %s %r is outside the output folder: a problem file may only name files inside it "
               "(keep_file_paths=True, or --keep-file-paths on the command line, writes where it says)")
    if os.path.isabs(name) or os.pardir in name.replace("\\", "/").split("/"):
        raise ValueError(refusal % (kind, name))
    # A folder of the name that is a link leading out of the output folder goes out as .. does.
    folder = os.path.realpath(os.fspath(out_dir) if out_dir is not None else os.curdir)
    if os.path.commonpath([folder, os.path.realpath(os.path.dirname(path) or os.curdir)]) != folder:
        raise ValueError((refusal + " (through a symbolic link)") % (kind, name))
    return path


def _reason(solution):
    """What a failed solve's code means, and the error that ended its last attempt when one did."""
    code = solution.res
    if code == _DURATION_TOO_SHORT:
        return "the shortest transfer takes %.2f days: choose a longer duration" % solution.minimumDuration
    reason = _REASONS.get(code, "the solver stopped with code %d" % code)
    if not solution.failure:
        return reason
    # The error that ended an attempt explains the code; the failure of an output or of the model says it all.
    return "%s: %s" % (reason, solution.failure) if code == _ATTEMPT_FAILED else solution.failure
