#pragma once

#include <array>

// Units of a solve or a propagation: the five canonical units of the dynamics (DU, muUnit, massUnit, thrustAccel = ε,
// VU), then timeScale, the seconds per unit of the ε-scaled time (√(DU³/μ)/ε, which is massUnit·VU/Fth).
using UnitRecord = std::array<double, 6>;
enum UnitIndex : int {
    UNIT_LENGTH = 0,
    UNIT_MU = 1,
    UNIT_MASS = 2,
    UNIT_THRUST_ACCEL = 3,
    UNIT_VELOCITY = 4,
    UNIT_TIME_SCALE = 5,
};
