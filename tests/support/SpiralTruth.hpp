#pragma once
// Closed form of the coplanar circular spiral: a circular orbit under constant tangential thrust F with exhaust
// velocity c stays circular in the orbit-averaged limit, its speed v = √(μ/a) drops as d(v)/dt = −F/m, so that with
// the rocket equation v(m) = v0 − c·ln(m0/m), and dm/dt = −F/c. The longitude swept follows from dL/dt = v³/μ.

#include <cmath>

namespace spiral {

struct CircularSpiral {
    double mu; // gravitational parameter
    double a0; // initial radius
    double m0; // initial mass
    double F;  // thrust
    double c;  // exhaust velocity

    double v0() const { return std::sqrt(mu / a0); }
    double speed(double m) const { return v0() - c * std::log(m0 / m); }
    double sma(double m) const { return mu / (speed(m) * speed(m)); }
    double mass(double t) const { return m0 - F / c * t; }
    double time(double m) const { return (m0 - m) * c / F; }
    // True longitude swept until the mass is m: (c/(F·μ))·∫_m^m0 v³ dm, whose antiderivative is m·P(v) with
    // P(q) = q³ − 3c·q² + 6c²·q − 6c³ (d/dm [m·P(v)] = P + c·P' = v³ since dv/dm = c/m).
    double longitude(double m) const { return c / (F * mu) * (m0 * P(v0()) - m * P(speed(m))); }

private:
    double P(double q) const { return q * q * q - 3.0 * c * q * q + 6.0 * c * c * q - 6.0 * c * c * c; }
};

} // namespace spiral
