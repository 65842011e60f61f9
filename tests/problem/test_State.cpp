/*
 * Checks the State constructors and setters against formulas written out here, with Earth's
 * gravitational parameter. A state built from Keplerian or equinoctial elements must fill its
 * other blocks with the same orbit: equinoctial elements, the semi-latus rectum in
 * equinoctialP[0], the mean anomaly, and a Cartesian point at the right distance. The setters must
 * rewrite only the elements they name.
 */
#include "orbit/KeplerianOrbit.hpp"
#include "orbit/PositionAngle.hpp"
#include "problem/State.hpp"
#include "tests/support/Tolerance.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr double muEarth = 3.986004418e14;
constexpr double pi = 3.141592653589793;

double radius(const State::Elements& cartesian) {
    return std::sqrt(cartesian[0] * cartesian[0] + cartesian[1] * cartesian[1] + cartesian[2] * cartesian[2]);
}
} // namespace

TEST(State, KeplerianConstructorFillsEveryBlockWithTheSameOrbit) {
    const double a = 2.4e7, e = 0.7, i = 0.5, w = 1.1, raan = 2.3, M = 0.4;
    // Built with a null pointer and no mass given; the state then reports mass 0.
    const State state(a, e, i, w, raan, M, nullptr, muEarth);
    EXPECT_EQ(state.type, D_ALL_REPRESENTATIONS);
    EXPECT_EQ(state.mass, 0.0);
    EXPECT_EQ(state.keplerian, (State::Elements{a, e, i, w, raan, M}));
    EXPECT_NEAR(state.equinoctialA[1], e * std::cos(w + raan), 1e-15);
    EXPECT_NEAR(state.equinoctialA[2], e * std::sin(w + raan), 1e-15);
    EXPECT_NEAR(state.equinoctialA[3], std::tan(i / 2) * std::cos(raan), 1e-15);
    EXPECT_NEAR(state.equinoctialA[4], std::tan(i / 2) * std::sin(raan), 1e-15);
    // The semi-latus rectum a(1 − e²): 2.4e7 · 0.51 = 1.224e7 m here.
    EXPECT_NEAR(state.equinoctialP[0], a * (1 - e * e), 1e-6);
    // True longitude: Kepler's equation and the eccentric-to-true relation, written out independently.
    const double v = state.equinoctialA[5] - w - raan;
    // Half-angle form of the true-to-eccentric relation. Its atan gives E in (−π, π), which is
    // enough because M = 0.4 lies there.
    const double E = 2.0 * std::atan(std::sqrt((1 - e) / (1 + e)) * std::tan(v / 2));
    EXPECT_NEAR(E - e * std::sin(E), M, 1e-12);
    // The Cartesian block is the same point: the conic equation gives its distance.
    EXPECT_TRUE(nearMixed(radius(state.cartesian), a * (1 - e * e) / (1 + e * std::cos(v)), 0.0, 1e-12));
}

TEST(State, EquinoctialConstructorKeepsItsElementsAndAgreesWithTheKeplerianOne) {
    // With e = 0 the pericentre is undefined, so keplerian[3] is never compared. L = 9.0 exceeds
    // 2π, so angles are compared modulo 2π.
    for (double e : {0.0, 0.2, 0.8}) {
        for (double L : {-1.0, 0.5, 9.0}) {
            const double w = 0.7, raan = 1.9, i = 0.3, a = 4.2e7;
            const double ex = e * std::cos(w + raan), ey = e * std::sin(w + raan);
            const double hx = std::tan(i / 2) * std::cos(raan), hy = std::tan(i / 2) * std::sin(raan);
            const State state = State::fromEquinoctial(a, ex, ey, hx, hy, L, 1200.0, muEarth);
            EXPECT_EQ(state.type, D_EQUINOCTIAL);
            EXPECT_EQ(state.mass, 1200.0);
            EXPECT_EQ(state.equinoctialA, (State::Elements{a, ex, ey, hx, hy, L}));
            EXPECT_NEAR(state.equinoctialP[0], a * (1 - ex * ex - ey * ey), 1e-6);
            EXPECT_NEAR(state.keplerian[1], e, 1e-15);
            EXPECT_NEAR(state.keplerian[2], i, 1e-15);
            // With i = 0.3 the node stays defined even when e = 0.
            EXPECT_NEAR(std::remainder(state.keplerian[4] - raan, 2 * pi), 0.0, 1e-14);
            // The Keplerian block holds the mean anomaly of that position: rebuilding from it gives the same point.
            const State rebuilt(a, state.keplerian[1], state.keplerian[2], state.keplerian[3], state.keplerian[4],
                                state.keplerian[5], nullptr, muEarth);
            // Mean anomaly back to true longitude must return L within 1e-10 rad, modulo 2π.
            EXPECT_NEAR(std::remainder(rebuilt.equinoctialA[5] - L, 2 * pi), 0.0, 1e-10);
            for (int k = 0; k < 6; ++k)
                EXPECT_TRUE(nearMixed(state.cartesian[k], rebuilt.cartesian[k], 1e-6, 1e-10)) << k;
        }
    }
}

TEST(State, SettersChangeOnlyTheElementsTheyName) {
    State state(2.4e7, 0.3, 0.5, 1.0, 2.0, 0.4, nullptr, muEarth);
    const State before = state;

    state.setSma(3e7);
    EXPECT_EQ(state.getSma(), 3e7);
    EXPECT_EQ(state.equinoctialA[0], 3e7);
    // p uses the unchanged e = 0.3: 3e7 · (1 − 0.09).
    EXPECT_NEAR(state.equinoctialP[0], 3e7 * (1 - 0.09), 1e-6);

    state.setEccentricity(0.1);
    EXPECT_NEAR(state.equinoctialA[1], 0.1 * std::cos(3.0), 1e-15);
    // w + raan is 1 + 2 = 3; the new eccentricity also reaches equinoctialP[2].
    EXPECT_NEAR(state.equinoctialP[2], 0.1 * std::sin(3.0), 1e-15);
    EXPECT_NEAR(state.equinoctialP[0], 3e7 * (1 - 0.09), 1e-6); // p is left as it was

    state.setArgumentOfPericenter(0.5);
    EXPECT_NEAR(state.equinoctialA[1], 0.1 * std::cos(2.5), 1e-15);

    state.setInclination(1.0);
    // tan(1/2) with raan still 2.
    EXPECT_NEAR(state.equinoctialA[3], std::tan(0.5) * std::cos(2.0), 1e-15);

    state.setRightAscensionOfAscendingNode(-1.0);
    // w + raan is now 0.5 − 1 = −0.5.
    EXPECT_NEAR(state.equinoctialA[2], 0.1 * std::sin(-0.5), 1e-15);
    EXPECT_NEAR(state.equinoctialP[4], std::tan(0.5) * std::sin(-1.0), 1e-15);

    // No setter recomputes the anomalies or the Cartesian block; they keep the constructor's
    // values.
    EXPECT_EQ(state.type, before.type);
    EXPECT_EQ(state.keplerian[5], before.keplerian[5]);
    EXPECT_EQ(state.equinoctialA[5], before.equinoctialA[5]);
    EXPECT_EQ(state.cartesian, before.cartesian);
}
