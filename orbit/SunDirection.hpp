#pragma once

#include "orbit/PVRecord.hpp"

// Direction of the Sun from the low-precision formula of the Astronomical Almanac (mean equator and equinox, the
// inertial frame of the elements), and its rate. Good to about 0.01° between 1950 and 2050.
struct SunDirection {
    Vector3 direction;  // unit vector towards the Sun
    Vector3 ratePerDay; // d(direction)/d(days), exact derivative of the formula
};

// UTC taken as the almanac's time scale.
SunDirection sunDirection(double julianDate);
// The same at n days after J2000.0 (Julian date 2451545.0). A Julian date carries only about 2.7e-10 days (23 µs);
// n of a few decades carries a million times finer, and a shadow's edge placed by the Sun moves with it.
SunDirection sunDirectionAfterJ2000(double n);
// n of a Julian date.
double daysAfterJ2000(double julianDate);
