#pragma once

// The units in which the dynamics work. With them the gravitational parameter is 1.
struct CanonicalUnits {
    double DU = 1.0;          // distance unit
    double muUnit = 1.0;      // gravitational-parameter unit
    double massUnit = 1.0;    // mass unit
    double thrustAccel = 1.0; // thrust acceleration in canonical units (ε)
    double VU = 1.0;          // velocity unit, sqrt(muUnit / DU)
};
