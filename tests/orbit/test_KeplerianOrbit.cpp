/*
 * Checks the Kepler-equation solvers by their residuals: the elliptic starter solver, the Newton
 * solver on Orbit and the hyperbolic solver. It also checks that anomaly conversions agree, that
 * the Cartesian state has the energy, angular momentum, plane and conic distance of its elements,
 * and that the equinoctial accessors follow their definitions. Further checks cover Lagrange
 * propagation against orbits placed at later mean anomalies and the exact texts of refused inputs.
 * Every orbit is built with no frame, a default epoch and Earth's μ.
 */
#include "orbit/KeplerianOrbit.hpp"
#include "orbit/OrvaneException.hpp"
#include "orbit/PositionAngle.hpp"
#include "tests/support/Tolerance.hpp"

#include "tests/support/CapturedMessages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double muEarth = 3.986004418e14;

double dot(const Vector3& a, const Vector3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const Vector3& a) {
    return std::sqrt(dot(a, a));
}

KeplerianOrbit makeOrbit(double a, double e, double i, double w, double raan, double anomaly, int type) {
    return KeplerianOrbit(a, e, i, w, raan, anomaly, type, nullptr, EpochRecord{}, muEarth);
}

// Returns the text of the OrvaneException thrown while building the orbit, or an empty string if
// nothing is thrown. what() is read between captureMessages and capturedMessages, so anything it
// reported would be collected instead of printed.
std::string thrownText(double a, double e, double anomaly, int type) {
    try {
        makeOrbit(a, e, 0.3, 0.2, 0.1, anomaly, type);
    } catch (const OrvaneException& error) {
        captureMessages();
        const std::string text = error.what();
        capturedMessages();
        return text;
    }
    return "";
}

} // namespace

// e runs over 0, 0.01, … 0.99; the 1e-12 keeps accumulated rounding from skipping 0.99. M runs
// over ±10, more than a turn and a half either way, in steps of 0.0137. The Newton solver gets a
// looser tolerance than the starter solver.
TEST(KeplerEquation, EllipticSolversMeetTheEquationOverAGrid) {
    for (double e = 0.0; e <= 0.99 + 1e-12; e += 0.01) {
        for (double M = -10.0; M <= 10.0; M += 0.0137) {
            const double E = KeplerianOrbit::meanToEllipticEccentric(M, e);
            EXPECT_TRUE(nearMixed(E - e * std::sin(E), M, 1e-13, 1e-15)) << "starter solver, e=" << e << " M=" << M;
            const double En = Orbit::Mean2EccentricAnomaly(M, e);
            EXPECT_TRUE(nearMixed(En - e * std::sin(En), M, 1e-12, 1e-15)) << "Newton solver, e=" << e << " M=" << M;
        }
    }
}

TEST(KeplerEquation, EllipticSolverEdgeCases) {
    // Circular: the corrector passes leave the reduced anomaly unchanged.
    EXPECT_NEAR(KeplerianOrbit::meanToEllipticEccentric(1.2, 0.0), 1.2, 1e-15);
    // Reduction by 2π and back.
    const double E = KeplerianOrbit::meanToEllipticEccentric(7.0, 0.3);
    // 7.0 is above 2π, so the residual is taken against the unreduced M. This shows that the
    // reduction is undone in the result.
    EXPECT_NEAR(E - 0.3 * std::sin(E), 7.0, 2e-15);
    // Cube-root starter just below |M| = 1/6, and the series branch (small M, e = 0.95): both keep relative accuracy.
    for (double M : {1.0 / 6.0 - 1e-9, -1.0 / 6.0 + 1e-9, 1e-3, -1e-6, 1e-10}) {
        for (double e : {0.5, 0.95, 0.99}) {
            const double Es = KeplerianOrbit::meanToEllipticEccentric(M, e);
            // This residual equals E − e·sin E − M, rearranged so that the small difference E −
            // sin E is not lost to cancellation near E = 0. That lets the bound scale with |M|
            // even for M = 1e-10.
            const double residual = (1.0 - e) * std::sin(Es) + (Es - std::sin(Es)) - M;
            EXPECT_LE(std::fabs(residual), 1e-14 * std::fabs(M)) << "M=" << M << " e=" << e;
        }
    }
}

TEST(KeplerEquation, HyperbolicSolverMeetsTheEquation) {
    // e runs over 1.05, 1.30, … 5.80, and M over −30 to 30 in steps of 0.77.
    for (double e = 1.05; e <= 6.0; e += 0.25)
        for (double M = -30.0; M <= 30.0; M += 0.77) {
            const double H = KeplerianOrbit::meanToHyperbolicEccentric(M, e);
            EXPECT_TRUE(nearMixed(e * std::sinh(H) - H, M, 1e-11, 1e-12)) << "e=" << e << " M=" << M;
        }
}

TEST(KeplerianOrbit, AnomalyConversionsAgree) {
    for (double e : {0.0, 0.1, 0.5, 0.9, 0.99}) {
        for (double E : {-3.0, -1.0, 0.0, 0.4, 2.5, 7.0}) {
            const KeplerianOrbit fromE = makeOrbit(7e6, e, 0.4, 0.3, 1.2, E, ECCENTRIC_ANOMALY);
            EXPECT_NEAR(fromE.meanAnomaly(), E - e * std::sin(E), 1e-12);
            // tan(v/2) = sqrt((1+e)/(1−e))·tan(E/2), on the same branch as E.
            const double v = fromE.trueAnomaly();
            // The check is taken modulo π so that v/2 and the atan value may sit a half turn
            // apart, as happens when E is beyond ±π.
            EXPECT_NEAR(std::remainder(v / 2.0 - std::atan(std::sqrt((1 + e) / (1 - e)) * std::tan(E / 2.0)), pi), 0.0,
                        1e-12);
            const KeplerianOrbit fromM = makeOrbit(7e6, e, 0.4, 0.3, 1.2, fromE.meanAnomaly(), MEAN_ANOMALY);
            EXPECT_NEAR(fromM.trueAnomaly(), v, 1e-10);
        }
    }
    for (double H : {-2.0, 0.0, 0.7, 3.0}) {
        const KeplerianOrbit hyperbola = makeOrbit(-2e7, 1.8, 0.4, 0.3, 1.2, H, ECCENTRIC_ANOMALY);
        EXPECT_NEAR(hyperbola.eccentricAnomaly(), H, 1e-12);
        EXPECT_NEAR(hyperbola.meanAnomaly(), 1.8 * std::sinh(H) - H, 1e-12);
    }
}

TEST(KeplerianOrbit, CartesianStateHasTheEnergyAndMomentumOfItsElements) {
    std::mt19937 generator(20261215);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int sample = 0; sample < 400; ++sample) {
        const bool hyperbolic = sample % 4 == 3;
        const double e = hyperbolic ? 1.05 + 3.0 * unit(generator) : 0.95 * unit(generator);
        const double a = hyperbolic ? -(7e6 + 4e7 * unit(generator)) : 7e6 + 4e7 * unit(generator);
        const double i = pi * unit(generator), w = 2 * pi * unit(generator), raan = 2 * pi * unit(generator);
        const double vMax = hyperbolic ? 0.95 * std::acos(-1.0 / e) : pi;
        const double v = vMax * (2.0 * unit(generator) - 1.0);
        KeplerianOrbit orbit = makeOrbit(a, e, i, w, raan, v, TRUE_ANOMALY);
        const PVRecord pv = orbit.pv();
        const Vector3& r = pv.position();
        const Vector3& vel = pv.velocity();
        const double energy = dot(vel, vel) / 2.0 - muEarth / norm(r);
        EXPECT_TRUE(nearMixed(energy, -muEarth / (2.0 * a), 0.0, 1e-12));
        const Vector3 h = cross(r, vel);
        // For a hyperbola, a < 0 and 1 − e² < 0, so their product under the root is still
        // positive.
        EXPECT_TRUE(nearMixed(norm(h), std::sqrt(muEarth * a * (1.0 - e * e)), 0.0, 1e-12));
        // The angular momentum points along the orbit normal (sin i·sin Ω, −sin i·cos Ω, cos i).
        const Vector3 normal{std::sin(i) * std::sin(raan), -std::sin(i) * std::cos(raan), std::cos(i)};
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(h[j] / norm(h), normal[j], 1e-12);
        // Distance from the conic equation.
        EXPECT_TRUE(nearMixed(norm(r), a * (1.0 - e * e) / (1.0 + e * std::cos(v)), 0.0, 1e-12));
        // A pure Keplerian state carries zero acceleration.
        EXPECT_EQ(pv.acceleration(), (Vector3{0.0, 0.0, 0.0}));
    }
}

TEST(KeplerianOrbit, EquinoctialAccessorsFollowTheirDefinitions) {
    const KeplerianOrbit circular = makeOrbit(7e6, 0.0, 0.0, 0.0, 0.0, 1.0, MEAN_ANOMALY);
    EXPECT_EQ(circular.ex(), 0.0);
    EXPECT_EQ(circular.ey(), 0.0);
    EXPECT_EQ(circular.hx(), 0.0);
    EXPECT_EQ(circular.hy(), 0.0);
    EXPECT_NEAR(circular.trueLongitude(), 1.0, 1e-15);

    // ω + Ω = 7, so ex = 0.3·cos 7 and ey = 0.3·sin 7. hx and hy use tan(i/2) = tan 0.25. The true
    // longitude is ω + Ω + v = 2 + 5 + 4 = 11, which is above 2π.
    const KeplerianOrbit orbit = makeOrbit(7e6, 0.3, 0.5, 2.0, 5.0, 4.0, TRUE_ANOMALY);
    EXPECT_NEAR(orbit.ex(), 0.3 * std::cos(7.0), 1e-15);
    EXPECT_NEAR(orbit.ey(), 0.3 * std::sin(7.0), 1e-15);
    EXPECT_NEAR(orbit.hx(), std::tan(0.25) * std::cos(5.0), 1e-15);
    EXPECT_NEAR(orbit.hy(), std::tan(0.25) * std::sin(5.0), 1e-15);
    EXPECT_NEAR(orbit.trueLongitude(), 11.0, 1e-14); // not reduced
    EXPECT_NEAR(orbit.meanMotion(), std::sqrt(muEarth / 7e6) / 7e6, 1e-18);
}

TEST(KeplerianOrbit, LagrangePropagationFollowsTheOrbit) {
    for (double e : {0.0, 0.2, 0.7, 0.95}) {
        KeplerianOrbit orbit = makeOrbit(2.4e7, e, 0.5, 1.0, 2.0, 0.3, MEAN_ANOMALY);
        const PVRecord start = orbit.pv();
        // The period is 2π divided by the mean motion.
        const double period = 2.0 * pi / orbit.meanMotion();
        // A full period returns to the start.
        const PVRecord back = orbit.PropageKepLagr(period);
        const PVRecord same = orbit.PropageKepLagr(0.0);
        for (int j = 0; j < 3; ++j) {
            EXPECT_TRUE(nearMixed(back.position()[j], start.position()[j], 1e-12 * norm(start.position()), 0.0));
            EXPECT_TRUE(nearMixed(back.velocity()[j], start.velocity()[j], 1e-12 * norm(start.velocity()), 0.0));
            EXPECT_TRUE(nearMixed(same.position()[j], start.position()[j], 1e-14 * norm(start.position()), 0.0));
            EXPECT_TRUE(nearMixed(same.velocity()[j], start.velocity()[j], 1e-14 * norm(start.velocity()), 0.0));
        }
        // Part of a period lands where an orbit placed at the later mean anomaly is.
        for (double fraction : {0.1, 0.45, 0.8}) {
            const double dt = fraction * period;
            const PVRecord moved = orbit.PropageKepLagr(dt);
            // The expected state comes from a fresh orbit whose mean anomaly is advanced by n·dt,
            // with every other element kept.
            KeplerianOrbit later = makeOrbit(2.4e7, e, 0.5, 1.0, 2.0, 0.3 + orbit.meanMotion() * dt, MEAN_ANOMALY);
            const PVRecord expected = later.pv();
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(moved.position()[j], expected.position()[j], 1e-9 * norm(expected.position()));
                EXPECT_NEAR(moved.velocity()[j], expected.velocity()[j], 1e-9 * norm(expected.velocity()));
            }
        }
    }
}

TEST(KeplerianOrbit, LagrangePropagationOfAnOpenOrbitReturnsItsOwnState) {
    KeplerianOrbit hyperbola = makeOrbit(-2e7, 1.5, 0.2, 0.1, 0.3, 0.4, TRUE_ANOMALY);
    const PVRecord own = hyperbola.pv();
    captureMessages();
    // For e > 1 the propagation only reports the message and returns the orbit's unpropagated
    // state.
    const PVRecord result = hyperbola.PropageKepLagr(0.0);
    EXPECT_EQ(capturedMessages(), "KeplerianOrbit::PropageKepLagr not implemented for ecc > 1!\n");
    EXPECT_EQ(result.position(), own.position());
    EXPECT_EQ(result.velocity(), own.velocity());
}

TEST(KeplerianOrbit, RefusesWhatIsNoConic) {
    // A positive semi-major axis with e = 1.2 is refused as no conic.
    EXPECT_EQ(thrownText(7.0, 1.2, 0.0, TRUE_ANOMALY),
              "** ERROR KeplerianOrbit ORBIT_A_E_MISMATCH_WITH_CONIC_TYPE sma=7.000000, e=1.200000\n"
              "   sma should be < 0 if e > 1.\n");
    // With e = 1.5 the asymptote is at acos(−1/1.5) ≈ 2.30052, so v = 2.5 is out of range.
    EXPECT_EQ(thrownText(-7.0, 1.5, 2.5, TRUE_ANOMALY),
              "**Error KeplerianOrbit ORBIT_ANOMALY_OUT_OF_HYPERBOLIC_RANGE v=   2.500, ecc=   1.500 but v should be "
              "in [-2.30052  2.30052]\n");
    // An unknown number and a longitude type are refused with the same text.
    EXPECT_EQ(thrownText(7e6, 0.1, 0.0, 99), "Unknown anomaly type\n");
    EXPECT_EQ(thrownText(7e6, 0.1, 0.0, MEAN_LONGITUDE), "Unknown anomaly type\n");
}

// A 300-character text is cut to its first 256 characters, and the copy keeps that same text.
TEST(OrvaneException, KeepsTheFirst256CharactersAndSaysNothing) {
    const std::string longText(300, 'x');
    const OrvaneException error(longText.c_str());
    const OrvaneException copy = error;
    captureMessages();
    const std::string message = copy.what();
    EXPECT_EQ(capturedMessages(), ""); // asking an error its text reports nothing
    EXPECT_EQ(message, longText.substr(0, 256));
}
