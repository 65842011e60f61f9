#pragma once

#include "orbit/PVRecord.hpp"

// A rotation as a unit quaternion: q0 is the scalar part, (q1, q2, q3) the vector part.
class RotationQuaternion {
public:
    // The rotation by `angle` (rad) about `axis`, which need not be a unit vector. The half-angle is taken with a
    // negative sign, so the quaternion describes the rotation of the frame rather than of the vector. Throws
    // OrvaneException for an axis of (near) zero length.
    RotationQuaternion(const Vector3& axis, double angle);

    double q0() const { return q0_; }
    double q1() const { return q1_; }
    double q2() const { return q2_; }
    double q3() const { return q3_; }

private:
    double q0_;
    double q1_;
    double q2_;
    double q3_;
};
