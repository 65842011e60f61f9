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
