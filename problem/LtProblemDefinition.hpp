#pragma once

#include "problem/Enumerations.hpp"
#include "problem/SpacecraftData.hpp"
#include "problem/State.hpp"

// What is to be solved: the spacecraft, the central body, the initial and the target orbit, and which elements of the
// target are imposed.
struct LtProblemDefinition {
    OBJECTIVE_TYPE objtype = MIN_TIME;
    TerminalConstraintType constraintType = C_ENERGY;
    DYNAMICALMODEL_TYPE dynamicalFormulation = static_cast<DYNAMICALMODEL_TYPE>(0); // carried, not read
    SpacecraftData spacecraft;
    double mu = 0.0;     // gravitational parameter of the central body, m³/s²
    double cj2 = 0.0;    // J2 zonal coefficient
    double radius = 0.0; // equatorial radius of the central body, m
    State state0;        // initial orbit and initial mass
    State statef;        // target orbit
    // Julian date (UTC) of the start, which places the Sun; 0 when the problem has none.
    double epoch = 0.0;
    // Thrust off in the central body's shadow; needs the start epoch.
    bool eclipses = false;
    // Time of flight of a minimum-propellant transfer, days; 0 when the problem has none.
    double transferDuration = 0.0;
};
