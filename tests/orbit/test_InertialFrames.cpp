/*
 * Checks that GCRF, ICRF and EME2000 form a tree with GCRF as its root, and that each frame's step
 * to its parent is an identity transform at epoch JD 2451545.0. It also checks the
 * RotationQuaternion convention: the angle is halved, the axis is normalised and the vector part
 * is negated. An axis of near-zero length is refused with a fixed message.
 */
#include "orbit/InertialFrames.hpp"

#include "orbit/OrvaneException.hpp"
#include "orbit/RotationQuaternion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(InertialFrames, FormATreeRootedAtGcrf) {
    ASSERT_NE(gcrfFrame(), nullptr);
    EXPECT_EQ(gcrfFrame()->name(), "GCRF");
    EXPECT_EQ(gcrfFrame()->parent(), nullptr);
    EXPECT_EQ(gcrfFrame()->depth(), 0);
    // ICRF and EME2000 are siblings, both children of GCRF.
    for (const Frame* frame : {icrfFrame(), eme2000Frame()}) {
        EXPECT_EQ(frame->parent(), gcrfFrame());
        EXPECT_EQ(frame->depth(), 1);
    }
    EXPECT_EQ(icrfFrame()->name(), "ICRF");
    EXPECT_EQ(eme2000Frame()->name(), "EME2000");
    // One object each for the whole process.
    EXPECT_EQ(eme2000Frame(), eme2000Frame());
}

TEST(InertialFrames, EveryStepToTheParentIsTheIdentity) {
    for (const Frame* frame : {gcrfFrame(), icrfFrame(), eme2000Frame()}) {
        // GCRF has no parent, yet it still answers with the same identity transform.
        const Transform t = frame->transformToParent();
        EXPECT_EQ(t.name, "Identity");
        EXPECT_EQ(t.epoch.scaleTag, 0u);
        EXPECT_EQ(t.epoch.julianDay, 2451545.0);
        // Both rotation fields must hold the identity quaternion (1, 0, 0, 0).
        for (const RotationQuaternion& q : {t.rotation, t.rotationCopy}) {
            EXPECT_EQ(q.q0(), 1.0);
            EXPECT_EQ(q.q1(), 0.0);
            EXPECT_EQ(q.q2(), 0.0);
            EXPECT_EQ(q.q3(), 0.0);
        }
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(t.translation.position()[j], 0.0);
            EXPECT_EQ(t.translation.velocity()[j], 0.0);
            EXPECT_EQ(t.translation.acceleration()[j], 0.0);
            EXPECT_EQ(t.rotationRate[j], 0.0);
            EXPECT_EQ(t.rotationAcceleration[j], 0.0);
        }
    }
}

TEST(RotationQuaternion, HalfAngleAboutTheNormalisedAxisWithNegativeSign) {
    const double pi = 3.141592653589793;
    // The axis of length 2 is normalised to z. With half angle π/2, q0 = cos(π/2) is about 6e-17
    // rather than 0, hence the tolerance, and q3 = −sin(π/2) = −1.
    const RotationQuaternion halfTurn(Vector3{0.0, 0.0, 2.0}, pi);
    EXPECT_NEAR(halfTurn.q0(), 0.0, 1e-16);
    EXPECT_EQ(halfTurn.q1(), 0.0);
    EXPECT_EQ(halfTurn.q2(), 0.0);
    EXPECT_DOUBLE_EQ(halfTurn.q3(), -1.0);

    // The axis (1, 2, 2) has length 3, so its unit axis is (1/3, 2/3, 2/3) and the half angle is
    // 0.3. That gives q1 = −sin 0.3 / 3 and q2 = −2 sin 0.3 / 3.
    const RotationQuaternion q(Vector3{1.0, 2.0, 2.0}, 0.6);
    EXPECT_DOUBLE_EQ(q.q0(), std::cos(0.3));
    EXPECT_DOUBLE_EQ(q.q1(), -std::sin(0.3) / 3.0);
    EXPECT_DOUBLE_EQ(q.q2(), -2.0 * std::sin(0.3) / 3.0);
    // Unit norm.
    EXPECT_DOUBLE_EQ(q.q0() * q.q0() + q.q1() * q.q1() + q.q2() * q.q2() + q.q3() * q.q3(), 1.0);
}

TEST(RotationQuaternion, RefusesAZeroAxis) {
    // An axis of length 1e-17 is refused like a true zero. The message prints it with six
    // decimals, so it reads as all zeros.
    for (const Vector3& axis : {Vector3{1e-17, 0.0, 0.0}, Vector3{0.0, 0.0, 0.0}}) {
        try {
            RotationQuaternion(axis, 0.5);
            FAIL() << "no exception";
        } catch (const OrvaneException& error) {
            EXPECT_EQ(std::string(error.what()),
                      "RotationQuaternion: ZERO_NORM_FOR_ROTATION_AXIS, angle=0.500000, axis=[0.000000, 0.000000, "
                      "0.000000]");
        }
    }
}

} // namespace
