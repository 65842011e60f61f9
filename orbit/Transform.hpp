#pragma once

#include "orbit/EpochRecord.hpp"
#include "orbit/PVRecord.hpp"
#include "orbit/RotationQuaternion.hpp"

#include <string>

// The change of coordinates from a frame to its parent at an epoch: a translation (with its rates), a rotation and
// the rotation's rate and acceleration. The frames of this system are all aligned, so every transform is the
// identity.
struct Transform {
    EpochRecord epoch;
    std::string name;
    PVRecord translation;
    RotationQuaternion rotation;
    RotationQuaternion rotationCopy; // always holds the same values as `rotation`
    Vector3 rotationRate{};
    Vector3 rotationAcceleration{};
};

// The process-wide identity transform "Identity" at J2000 (2000-01-01 12:00:00, Julian day 2451545.0).
const Transform& identityTransform();
