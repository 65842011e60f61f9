/*
 * Builds a unit rotation quaternion from an axis of any length and an angle, and rejects axes too
 * short to give a direction.
 */
#include "orbit/RotationQuaternion.hpp"

#include "orbit/OrvaneException.hpp"

#include <cmath>
#include <cstdio>

namespace {
// Axes shorter than the double epsilon (2⁻⁵²) have no usable direction.
constexpr double minimumAxisNorm = 2.220446049250313e-16;
constexpr int messageBound = 255;
} // namespace

RotationQuaternion::RotationQuaternion(const Vector3& axis, double angle) {
    const double norm = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (norm < minimumAxisNorm) {
        char text[messageBound];
        std::snprintf(text, sizeof text, "RotationQuaternion: ZERO_NORM_FOR_ROTATION_AXIS, angle=%f, axis=[%f, %f, %f]",
                      angle, axis[0], axis[1], axis[2]);
        throw OrvaneException(text);
    }
    const double halfAngle = -0.5 * angle;
    // Dividing by the norm makes the vector part sin(half-angle) times the unit axis, so the
    // quaternion has unit length; for example, axis (0,0,2) and angle π give q0 = 0 and q3 = −1.
    const double k = std::sin(halfAngle) / norm;
    q0_ = std::cos(halfAngle);
    q1_ = k * axis[0];
    q2_ = k * axis[1];
    q3_ = k * axis[2];
}
