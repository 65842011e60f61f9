#pragma once

#include "orbit/PVRecord.hpp"

#include <string>

// Direction of the Sun in the frame of the orbital elements, the mean equator and equinox of J2000.0 (EME2000), and
// its rate. The low-precision formula of the Astronomical Almanac gives it in the mean equator and equinox of date
// (aberration included, nutation left out); the IAU 1976 precession carries it to J2000.
//
// Accuracy: within 0.01° of tabulated positions from 1950 to 2050 (the almanac's own claim; the tests check it at the
// equinoxes and solstices of 2000, 2024 and 2026 and at textbook examples), and within 0.015° of Meeus's solar
// formula with its secular terms from 1800 to 2200, so about 0.02° there: a shadow's edge a few seconds off on a
// geostationary orbit. The formula's terms are linear in time, so its error keeps growing beyond (the secular change
// of the equation of centre alone is 0.005° a century); eclipses are refused for start epochs outside that span (see
// sunDirectionCovers). A transfer that starts near its end may run a little past it, where the error grows slowly.
struct SunDirection {
    Vector3 direction;  // unit vector towards the Sun
    Vector3 ratePerDay; // d(direction)/d(days), exact derivative of the formula and the precession
};

// UTC taken as the almanac's time scale (TT − UTC, about a minute now, moves the Sun by 0.001°).
SunDirection sunDirection(double julianDate);
// The same at n days after J2000.0 (Julian date 2451545.0). A Julian date carries only about 2.7e-10 days (23 µs);
// n of a few decades carries a million times finer, and a shadow's edge placed by the Sun moves with it.
SunDirection sunDirectionAfterJ2000(double n);
// n of a Julian date.
double daysAfterJ2000(double julianDate);

// The start epochs whose Sun the formula gives to the accuracy above: 1800-01-01 0h to 2200-01-01 0h UTC, as Julian
// dates.
constexpr double sunFirstJulianDate = 2378496.5;
constexpr double sunLastJulianDate = 2524593.5;
// Whether a Julian date lies in that span (false for NaN).
bool sunDirectionCovers(double julianDate);
// The span in words, for messages: "1800-01-01 to 2200-01-01 (Julian dates 2378496.5 to 2524593.5)".
std::string sunDirectionSpan();
