#pragma once

// The units in which the dynamics work. With them the gravitational parameter is 1.
struct CanonicalUnits {
    double DU = 1.0;          // distance unit
    double muUnit = 1.0;      // gravitational-parameter unit
    double massUnit = 1.0;    // mass unit
    double thrustAccel = 1.0; // thrust acceleration in canonical units (ε)
    double VU = 1.0;          // velocity unit, sqrt(muUnit / DU)
};

// The units of a transfer: the distance unit (the target's semi-major axis), μ as the gravitational-parameter unit,
// the mass unit (the initial mass), and ε = DU²/μ · thrust/massUnit, all physical (SI).
CanonicalUnits transferUnits(double distanceUnit, double mu, double massUnit, double thrust);

// Days per unit of the ε-scaled time of the averaged system: the canonical time unit √(DU³/μ) over ε. The one place
// the scaled time is converted: the Sun's motion in the dynamics, the times of samples and solutions.
double daysPerTimeUnit(const CanonicalUnits& units);

// The mass-flow factor E of the averaged equations, the inverse of the exhaust velocity (m/s) in the velocity unit:
// the switching function is ψ = Φ/m − λm·E.
double massFlowFactor(const CanonicalUnits& units, double exhaustVelocity);
