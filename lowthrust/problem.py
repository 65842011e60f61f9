"""Transfer problems in the units analysts use: the spacecraft, the central body, the initial and the target orbit.

Every constructor checks its inputs and raises TypeError (not a number) or ValueError (a value no solve can use) with
a one-line message that starts with the name of the field.
"""
import datetime
import math
import numbers

import _main

from lowthrust.constants import EARTH_J2, EARTH_MU, EARTH_RADIUS_M, METRES_PER_KM, STANDARD_GRAVITY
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
    """The value as a float; TypeError when it is no real number, ValueError when it is NaN or infinite."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s: expected a number, got %r" % (field, value))
    value = float(value)
    if not math.isfinite(value):
        raise ValueError("%s: %r is not a finite number" % (field, value))
    return value


def _positive(field, value):
    value = _number(field, value)
    if value <= 0.0:
        raise ValueError("%s: %r is not positive" % (field, value))
    return value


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
    return _positive("epoch", epoch)


def _costates(field, values):
    """Seven finite numbers λa, λex, λey, λhx, λhy, λm, θ with θ, the scaled final longitude, positive."""
    if isinstance(values, (str, bytes)) or not hasattr(values, "__len__"):
        raise TypeError("%s: expected 7 numbers, got %r" % (field, values))
    if len(values) != 7:
        raise ValueError("%s: expected 7 numbers, got %d" % (field, len(values)))
    numbers_ = [_number("%s[%d]" % (field, k), value) for k, value in enumerate(values)]
    _positive("%s[6]" % field, numbers_[6])
    return tuple(numbers_)


class Spacecraft:
    """The vehicle: wet mass (kg), thrust (N) and specific impulse (s) of its constant-thrust engine."""

    def __init__(self, mass_kg, thrust_N, isp_s):
        self.mass_kg = _positive("mass_kg", mass_kg)
        self.thrust_N = _positive("thrust_N", thrust_N)
        self.isp_s = _positive("isp_s", isp_s)

    def __repr__(self):
        return "Spacecraft(mass_kg=%r, thrust_N=%r, isp_s=%r)" % (self.mass_kg, self.thrust_N, self.isp_s)


class Body:
    """A central body: gravitational parameter mu (m^3/s^2), J2 zonal coefficient and equatorial radius (km)."""

    def __init__(self, mu_m3s2, j2, radius_km):
        self.mu_m3s2 = _positive("mu_m3s2", mu_m3s2)
        self.j2 = _number("j2", j2)
        self.radius_km = _positive("radius_km", radius_km)

    def __repr__(self):
        return "Body(mu_m3s2=%r, j2=%r, radius_km=%r)" % (self.mu_m3s2, self.j2, self.radius_km)


# The default central body.
EARTH = Body(EARTH_MU, EARTH_J2, EARTH_RADIUS_M / METRES_PER_KM)


class Orbit:
    """A Keplerian orbit: semi-major axis (km), eccentricity in [0, 1), inclination in [0, 180) degrees, right
    ascension of the ascending node and argument of pericentre (degrees). The position on the orbit is not part of a
    transfer problem: the averaged transfer starts wherever the spacecraft is."""

    def __init__(self, a_km, e, i_deg, raan_deg=0.0, argp_deg=0.0):
        self.a_km = _positive("a_km", a_km)
        self.e = _number("e", e)
        if not 0.0 <= self.e < 1.0:
            raise ValueError("e: %r is outside [0, 1): not an ellipse" % self.e)
        self.i_deg = _number("i_deg", i_deg)
        if not 0.0 <= self.i_deg < 180.0:
            # At exactly 180 degrees the equinoctial elements of the solver are singular.
            raise ValueError("i_deg: %r is outside [0, 180)" % self.i_deg)
        self.raan_deg = _number("raan_deg", raan_deg)
        self.argp_deg = _number("argp_deg", argp_deg)

    @classmethod
    def from_altitudes(cls, apogee_km, perigee_km, i_deg, raan_deg=0.0, argp_deg=0.0,
                       radius_km=EARTH_RADIUS_M / METRES_PER_KM):
        """The orbit of given apogee and perigee altitudes (km) above a body of radius radius_km (the Earth's)."""
        apogee_km = _number("apogee_km", apogee_km)
        perigee_km = _number("perigee_km", perigee_km)
        radius_km = _positive("radius_km", radius_km)
        if perigee_km < 0.0:
            raise ValueError("perigee_km: %r is below the surface" % perigee_km)
        if apogee_km < perigee_km:
            raise ValueError("apogee_km: %r is below the perigee altitude %r" % (apogee_km, perigee_km))
        apogee, perigee = radius_km + apogee_km, radius_km + perigee_km
        a_km = 0.5 * (apogee + perigee)
        return cls(a_km, (apogee - perigee) / (apogee + perigee), i_deg, raan_deg, argp_deg)

    @property
    def perigee_km(self):
        """Perigee radius, km."""
        return self.a_km * (1.0 - self.e)

    @property
    def apogee_km(self):
        """Apogee radius, km."""
        return self.a_km * (1.0 + self.e)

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

    def __repr__(self):
        return "Orbit(a_km=%r, e=%r, i_deg=%r, raan_deg=%r, argp_deg=%r)" % (
            self.a_km, self.e, self.i_deg, self.raan_deg, self.argp_deg)


def _check_perigee(field, orbit, body, altitudes_in_metres):
    """Refuses an orbit whose perigee is inside the body or grazes its surface. A problem file gives altitudes in
    metres, so a tiny positive altitude there most likely is a value written in kilometres."""
    altitude = orbit.perigee_km - body.radius_km
    if altitude >= _MIN_PERIGEE_ALTITUDE * body.radius_km:
        return
    if altitude >= 0.0 and altitudes_in_metres:
        raise ValueError("%s: perigee altitude %.6g km: are the altitudes in metres?" % (field, altitude))
    if altitude < 0.0:
        raise ValueError("%s: perigee altitude %.6g km is below the surface of the central body (radius %.6g km)"
                         % (field, altitude, body.radius_km))
    raise ValueError("%s: perigee altitude %.6g km is within %g %% of the central body's radius (%.6g km)"
                     % (field, altitude, 100.0 * _MIN_PERIGEE_ALTITUDE, body.radius_km))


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


class Problem:
    """A minimum-time low-thrust transfer: the spacecraft, the initial orbit, the target and which of its elements are
    imposed (`target_elements`, one of TARGET_ELEMENTS), around `body` (the Earth by default) with its J2 secular
    effect unless j2 is False.

    Eclipses: with `eclipses` True the engine is off in the body's shadow, which needs the start `epoch` to place the
    Sun: an ISO 8601 UTC text ("2026-03-20T14:38:17.85", "2026-03-20", a trailing Z allowed), a datetime.datetime
    (naive ones are UTC, aware ones are converted to UTC), a datetime.date (its midnight, UTC) or a Julian date (days).
    The problem keeps it as `epoch`, its Julian date (None without one).

    Solver settings: `tolerance` (relative tolerance of the shooting equations), `max_iterations` (Newton iterations
    per attempt) and `samples_per_revolution` of the trajectory (20, the trajectory file's, by default: the samples
    then cost a few percent of the solve; 100 cost a third of it). `trajectory_file` and `report_file` name files that
    a solve also writes (None: none)."""

    def __init__(self, spacecraft, initial, target, target_elements="orbit", j2=True, body=EARTH, tolerance=1e-8,
                 max_iterations=100, samples_per_revolution=20, epoch=None, eclipses=False):
        _instance("spacecraft", spacecraft, Spacecraft)
        _instance("initial", initial, Orbit)
        _instance("target", target, Orbit)
        _instance("body", body, Body)
        if not isinstance(j2, bool):
            raise TypeError("j2: expected True or False, got %r" % (j2,))
        if not isinstance(eclipses, bool):
            raise TypeError("eclipses: expected True or False, got %r" % (eclipses,))
        julian_date = _julian_date(epoch)
        if target_elements not in TARGET_ELEMENTS:
            raise ValueError("target_elements: %r is none of %s" % (target_elements, ", ".join(TARGET_ELEMENTS)))
        definition = _main.LtProblemDefinition()
        definition.mu = body.mu_m3s2
        definition.cj2 = body.j2 if j2 else 0.0
        definition.radius = body.radius_km * METRES_PER_KM
        definition.spacecraft = _main.SpacecraftData(
            "spacecraft", _main.ThrusterData(spacecraft.thrust_N, spacecraft.isp_s * STANDARD_GRAVITY),
            spacecraft.mass_kg)
        definition.state0 = initial._state(body.mu_m3s2)
        definition.state0.mass = spacecraft.mass_kg
        definition.statef = target._state(body.mu_m3s2)
        definition.constraintType = TARGET_ELEMENTS[target_elements]
        definition.epoch = 0.0 if julian_date is None else julian_date
        definition.eclipses = eclipses
        context = _main.LtProblemContext()
        context.rTol = _positive("tolerance", tolerance)
        context.maxIter = self._count("max_iterations", max_iterations)
        context.outputNbOfPoints = self._count("samples_per_revolution", samples_per_revolution)
        context.verbose = 1
        self._adopt(definition, context, spacecraft, body, initial, target, guess=None, altitudes_in_metres=False)
        self.trajectory_file = None
        self.report_file = None

    @staticmethod
    def _count(field, value):
        if isinstance(value, bool) or not isinstance(value, numbers.Integral):
            raise TypeError("%s: expected a whole number, got %r" % (field, value))
        if value <= 0:
            raise ValueError("%s: %r is not positive" % (field, value))
        return int(value)

    @classmethod
    def from_xml(cls, path):
        """The problem of an XML problem file, with its start epoch and eclipses, its solver settings, its guess (None
        when the file asks for the automatic one) and the trajectory and report files it names. Raises ValueError with
        the file's name and its first error (and how many more there are) or the first value no solve can use; the
        file's warnings are kept in `warnings`."""
        definition, context, messages = _main.readProblem(str(path))
        errors = [text.strip() for severity, text in messages if severity == "error"]
        if errors:
            first = errors[0] if str(path) in errors[0] else "%s: %s" % (path, errors[0])
            raise ValueError(first + (" (and %d more)" % (len(errors) - 1) if len(errors) > 1 else ""))
        guess = None if context.automaticGuess else tuple(context.initguess[:6]) + (context.initguess_duration,)
        problem = cls.__new__(cls)
        try:
            propulsion = definition.spacecraft.propulsion
            spacecraft = Spacecraft(definition.spacecraft.mass, propulsion.Fth, propulsion.g0Isp / STANDARD_GRAVITY)
            body = Body(definition.mu, definition.cj2, definition.radius / METRES_PER_KM)
            initial = Orbit._of_state(definition.state0)
            target = Orbit._of_state(definition.statef)
            problem._adopt(definition, context, spacecraft, body, initial, target, guess, altitudes_in_metres=True)
        except ValueError as error:
            raise ValueError("%s: %s" % (path, error)) from None
        problem.trajectory_file = context.outputFilename or None
        problem.report_file = context.reportFilename or None
        problem.warnings = [text.strip() for severity, text in messages if severity == "warning"]
        return problem

    def _adopt(self, definition, context, spacecraft, body, initial, target, guess, altitudes_in_metres):
        constraint = int(definition.constraintType)
        self.target_elements = next(name for name, value in TARGET_ELEMENTS.items() if int(value) == constraint)
        _check_perigee("initial", initial, body, altitudes_in_metres)
        _check_perigee("target", target, body, altitudes_in_metres)
        _check_transfer(initial, target, self.target_elements)
        if definition.eclipses and definition.epoch == 0.0:
            raise ValueError("epoch: eclipses need the start epoch (an ISO 8601 UTC date, a datetime or a Julian date)")
        self._definition = definition
        self._context = context
        # The solver monitor's level under verbose: the file's setting, or 1 for a problem built here.
        self._monitor_level = context.verbose
        self.spacecraft = spacecraft
        self.body = body
        self.initial = initial
        self.target = target
        self.j2 = definition.cj2 != 0.0
        self.epoch = definition.epoch if definition.epoch != 0.0 else None
        self.eclipses = definition.eclipses
        self.guess = guess
        self.warnings = []

    @property
    def tolerance(self):
        """Relative tolerance of the shooting equations."""
        return self._context.rTol

    @property
    def max_iterations(self):
        """Newton iterations allowed per attempt."""
        return self._context.maxIter

    @property
    def attempts(self):
        """Attempts of a solve from a guess: the guess, then random restarts when the problem allows them."""
        context = self._context
        return max(1, context.initGuessMultiStartMaxAttempts) if context.initGuessMultiStart else 1

    def _prepare(self, guess, trajectory_file, report_file, verbose):
        """The context of one call: the guess (None: the automatic one), the files and the console level."""
        context = self._context
        context.automaticGuess = guess is None
        if guess is not None:
            context.setInitialGuess(list(guess))
            context.initguess_duration = guess[6]
        context.outputFilename = trajectory_file or ""
        context.reportFilename = report_file or ""
        context.verbose = self._monitor_level if verbose else 0
        return context

    def solve(self, guess=None, verbose=False, warm=False):
        """Solves the transfer from `guess`, seven numbers λa, λex, λey, λhx, λhy, λm, θ as Transfer.costates gives
        them, or, without one, from the problem's own guess (a file's), or else from the automatic guess. A guess is
        clipped to the bounds of a user's guess; with `warm`, it is the solution of a neighbouring problem (a
        solve with a slightly different spacecraft or orbit) and the solve starts from it exactly, falling back to the
        automatic guess when that start fails. Returns a Transfer; one that did not converge says why in `reason`.
        `verbose` prints the solver's progress."""
        if guess is None:
            if warm:
                raise ValueError("guess: a warm start needs the solution of a neighbouring problem")
            guess = self.guess
        else:
            guess = _costates("guess", guess)
        context = self._prepare(guess, self.trajectory_file, self.report_file, verbose)
        solution = _main.LtProblemSolution()
        try:
            if warm:
                code, samples = _main.solveFromStart(self._definition, context, solution, list(guess), bool(verbose))
            else:
                code, samples = _main.solveTrajectory(self._definition, context, solution, bool(verbose))
        except RuntimeError as error:
            return Transfer.failed(guess is None, (str(error).strip().splitlines() or ["the solve raised"])[0])
        if code != 0 or samples is None:
            return Transfer.failed(guess is None, _reason(solution.res), solution.res, solution.evaluations)
        trajectory = trajectory_from_samples(samples)
        return Transfer.solved(guess is None, trajectory, tuple(solution.solution), solution.dvcost, solution.duration,
                               solution.nbRevolutions, solution.evaluations, solution.shadowDuration,
                               solution.eclipseRevolutions)

    def propagate(self, costates):
        """The trajectory (a NumPy structured array, see Transfer.trajectory) of the given seven values λa, λex, λey,
        λhx, λhy, λm, θ, in physical units. Writes no file. Raises RuntimeError when the propagation fails."""
        costates = _costates("costates", costates)
        context = self._prepare(costates, None, None, False)
        code, samples = _main.propagateTrajectory(self._definition, context, False)
        if samples is None:
            raise RuntimeError("costates: the propagation failed (code %d)" % code)
        return trajectory_from_samples(samples)

    def __repr__(self):
        return "Problem(%r, initial=%r, target=%r, target_elements=%r, j2=%r, body=%r, epoch=%r, eclipses=%r)" % (
            self.spacecraft, self.initial, self.target, self.target_elements, self.j2, self.body, self.epoch,
            self.eclipses)


# What the result codes of a solve (those of drivers/ResultCodes.hpp) mean to the user.
_REASONS = {
    2: "the solver used up its iterations",
    3: "the Newton steps stopped reducing the residuals",
    82: "the shooting residuals could not be evaluated (a propagation failed)",
    90: "the solver converged to a point that is no transfer (no positive flight time and propellant)",
    91: "the propagation of the converged solution did not reach its end",
    92: "the trajectory file, the report or the samples could not be produced",
}


def _reason(code):
    return _REASONS.get(code, "the solver stopped with code %d" % code)

