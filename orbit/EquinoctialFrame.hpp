#pragma once

#include "orbit/PVRecord.hpp"

// The axes of the frame of the equinoctial elements, from the inclination vector (hx, hy) = tan(i/2)·(cos Ω, sin Ω):
// f from the centre towards true longitude 0, g a quarter turn ahead in the orbit plane, w = f × g along the angular
// momentum. With S = 1 + hx² + hy²: f = (1 + hx² − hy², 2hx·hy, −2hy)/S, g = (2hx·hy, 1 − hx² + hy², 2hx)/S and
// w = (2hy, −2hx, 1 − hx² − hy²)/S.
struct EquinoctialFrame {
    Vector3 f, g, w;
};

EquinoctialFrame equinoctialFrame(double hx, double hy);
