#pragma once

#include "orbit/PVRecord.hpp"

// A direction and its rate, d(direction)/d(days).
struct MovingDirection {
    Vector3 direction;
    Vector3 ratePerDay;
};

// Carries a direction given in the mean equator and equinox of a date, n days after J2000.0 (Julian date 2451545.0,
// TT; UTC serves at the accuracy of the solar formulae), to the mean equator and equinox of J2000.0 (the frame of
// EME2000), by the IAU 1976 precession (Lieske et al. 1977, the angles ζ, z, θ of the fixed epoch J2000.0). Its
// polynomials hold to well under an arcsecond for several centuries either side of 2000.
//
// The rate is the derivative of the carried direction: the direction's own rate carried along, plus the turning of
// the frame (the general precession, 50.3″ a year or 6.7e-7 rad a day: 4e-5 of the Sun's apparent motion, kept so that
// the rate stays the exact derivative).
MovingDirection precessToJ2000(double n, const MovingDirection& ofDate);
