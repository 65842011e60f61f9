#include "orbit/EquinoctialOrbit.hpp"

#include "orbit/KeplerianOrbit.hpp"
#include "orbit/OrvaneException.hpp"
#include "orbit/PositionAngle.hpp"
#include "tests/support/OrbitTruth.hpp"

#include <cmath>
#include <random>
#include <string>

namespace {

using truth::near;

constexpr double mu = 3.986004418e14;
constexpr double deg = truth::pi / 180.0;

struct Case {
    double a, e, i, w, raan, M;
};

// Seeded sweep over 0 ≤ e < 0.95 and 0 ≤ i < 180° with every angle random, plus the corners of that range.
std::vector<Case> orbitGrid() {
    std::vector<Case> cases;
    for (double e : {0.0, 1e-9, 0.3, 0.7, 0.949})
        for (double i : {0.0, 1e-7, 28.5 * deg, 90.0 * deg, 150.0 * deg, 179.9 * deg})
            cases.push_back({7e6, e, i, 40.0 * deg, 300.0 * deg, 1.0});
    std::mt19937 generator(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 200; ++n)
        cases.push_back({6.6e6 + 4e7 * unit(generator), 0.95 * unit(generator), truth::pi * unit(generator),
                         truth::twoPi * unit(generator), truth::twoPi * unit(generator),
                         4.0 * truth::pi * (unit(generator) - 0.5)});
    return cases;
}

void expectSamePV(const PVRecord& actual, const PVRecord& expected, double tolerance) {
    const double r = truth::norm(expected.position()), v = truth::norm(expected.velocity());
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(actual.position()[j], expected.position()[j], tolerance * r);
        EXPECT_NEAR(actual.velocity()[j], expected.velocity()[j], tolerance * v);
    }
}

// Keplerian → equinoctial with each longitude type → Cartesian must reproduce the Keplerian orbit's own position and
// velocity, and the Cartesian state converted back by the classical route gives the elements again.
TEST(EquinoctialOrbit, RoundTripsWithKeplerianAndCartesianForEveryLongitudeType) {
    for (const Case& c : orbitGrid()) {
        SCOPED_TRACE(::testing::Message() << "a=" << c.a << " e=" << c.e << " i=" << c.i << " M=" << c.M);
        KeplerianOrbit kepler(c.a, c.e, c.i, c.w, c.raan, c.M, MEAN_ANOMALY, nullptr, EpochRecord{}, mu);
        const PVRecord expected = kepler.pv();
        const double varpi = c.w + c.raan;
        const double longitudes[3] = {varpi + kepler.meanAnomaly(), varpi + kepler.eccentricAnomaly(),
                                      kepler.trueLongitude()};
        const int types[3] = {MEAN_LONGITUDE, ECCENTRIC_LONGITUDE, TRUE_LONGITUDE};
        for (int k = 0; k < 3; ++k) {
            EquinoctialOrbit orbit(kepler.sma(), kepler.ex(), kepler.ey(), kepler.hx(), kepler.hy(), longitudes[k],
                                   types[k], nullptr, EpochRecord{}, mu);
            expectSamePV(orbit.pv(), expected, 1e-11);
            EXPECT_NEAR(truth::angleDifference(orbit.trueLongitude(), kepler.trueLongitude()), 0.0, 1e-10);
            EXPECT_TRUE(near(orbit.eccentricity(), c.e, 1e-14));
            EXPECT_TRUE(near(orbit.inclination(), c.i, 1e-12));

            const truth::Equinoctial back = truth::fromCartesian(orbit.pv().position(), orbit.pv().velocity(), mu);
            EXPECT_TRUE(near(back.a, c.a, 1e-11));
            EXPECT_NEAR(back.ex, kepler.ex(), 1e-10);
            EXPECT_NEAR(back.ey, kepler.ey(), 1e-10);
            // The node is undefined on equatorial orbits; hx and hy are ~0 there either way.
            EXPECT_NEAR(back.hx, kepler.hx(), 1e-9 * std::fmax(1.0, std::hypot(kepler.hx(), kepler.hy())));
            EXPECT_NEAR(back.hy, kepler.hy(), 1e-9 * std::fmax(1.0, std::hypot(kepler.hx(), kepler.hy())));
            EXPECT_NEAR(truth::angleDifference(back.L, kepler.trueLongitude()), 0.0, 1e-10);
        }
    }
}

// Energy and angular momentum identities of the Cartesian state: v²/2 − μ/r = −μ/2a, |r × v| = sqrt(μ·a·(1 − e²)).
TEST(EquinoctialOrbit, CartesianStateHasTheEnergyAndAngularMomentumOfItsElements) {
    for (const Case& c : orbitGrid()) {
        const double ex = c.e * std::cos(c.w + c.raan), ey = c.e * std::sin(c.w + c.raan);
        const double t = std::tan(c.i / 2.0);
        EquinoctialOrbit orbit(c.a, ex, ey, t * std::cos(c.raan), t * std::sin(c.raan), c.M, MEAN_LONGITUDE, nullptr,
                               EpochRecord{}, mu);
        const PVRecord pv = orbit.pv();
        const double r = truth::norm(pv.position()), v = truth::norm(pv.velocity());
        EXPECT_TRUE(near(0.5 * v * v - mu / r, -mu / (2.0 * c.a), 1e-12));
        const truth::Vec3 h = truth::cross(pv.position(), pv.velocity());
        EXPECT_TRUE(near(truth::norm(h), std::sqrt(mu * c.a * (1.0 - c.e * c.e)), 1e-12));
        // The plane is the one of the inclination vector: h along (sin i sin Ω, −sin i cos Ω, cos i).
        const double hn = truth::norm(h);
        EXPECT_NEAR(h[2] / hn, std::cos(c.i), 1e-12);
        EXPECT_NEAR(h[0] / hn, std::sin(c.i) * std::sin(c.raan), 1e-12);
        EXPECT_NEAR(h[1] / hn, -std::sin(c.i) * std::cos(c.raan), 1e-12);
    }
}

// Kepler's equation in longitude form, lM = F + ey·cos F − ex·sin F, holds for the eccentric longitude of the stored
// true longitude, whatever the input form.
TEST(EquinoctialOrbit, MeanLongitudeSatisfiesKeplersEquation) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 500; ++n) {
        const double e = 0.95 * unit(generator), varpi = truth::twoPi * unit(generator);
        const double ex = e * std::cos(varpi), ey = e * std::sin(varpi);
        const double lM = 20.0 * (unit(generator) - 0.5);
        EquinoctialOrbit orbit(1.0, ex, ey, 0.1, 0.2, lM, MEAN_LONGITUDE, nullptr, EpochRecord{}, 1.0);
        const double F = orbit.eccentricLongitude();
        EXPECT_NEAR(F + ey * std::cos(F) - ex * std::sin(F), lM, 1e-12) << "e=" << e << " lM=" << lM;
        // The direct solver agrees, and the result is not reduced to any interval.
        EXPECT_NEAR(orbit.meanToEccentric(lM), F, 1e-12);
        EXPECT_NEAR(orbit.trueLongitude() - lM, 0.0, 2.0 * truth::pi);
    }
}

TEST(EquinoctialOrbit, CircularOrbitHasEqualLongitudes) {
    for (int type : {MEAN_LONGITUDE, ECCENTRIC_LONGITUDE, TRUE_LONGITUDE}) {
        EquinoctialOrbit orbit(2.0, 0.0, 0.0, 0.0, 0.0, 0.7, type, nullptr, EpochRecord{}, 1.0);
        EXPECT_DOUBLE_EQ(orbit.trueLongitude(), 0.7);
        // Reference plane: U = x, V = y.
        const PVRecord pv = orbit.pv();
        EXPECT_NEAR(pv.position()[0], 2.0 * std::cos(0.7), 1e-15);
        EXPECT_NEAR(pv.position()[1], 2.0 * std::sin(0.7), 1e-15);
        EXPECT_EQ(pv.position()[2], 0.0);
        EXPECT_EQ(orbit.inclination(), 0.0);
    }
}

TEST(EquinoctialOrbit, HighEccentricityConvergesWithinTheStepLimit) {
    EquinoctialOrbit orbit(1.0, 0.9, 0.0, 0.0, 0.0, 0.1, MEAN_LONGITUDE, nullptr, EpochRecord{}, 1.0);
    const double F = orbit.eccentricLongitude();
    EXPECT_NEAR(F - 0.9 * std::sin(F), 0.1, 1e-13);
}

// A mean longitude cumulated over a long transfer (a thousand revolutions) gives the eccentric longitude of the same
// point, the turns kept: its few fractional digits once kept the iteration from meeting its tolerance.
TEST(EquinoctialOrbit, LongitudesOfManyRevolutionsKeepTheirTurns) {
    const double turns = 1000.0 * truth::twoPi;
    for (double lM : {-2.5, 0.3, 3.0}) {
        EquinoctialOrbit orbit(1.0, 0.6, -0.3, 0.1, 0.2, lM, MEAN_LONGITUDE, nullptr, EpochRecord{}, 1.0);
        EXPECT_NEAR(orbit.meanToEccentric(lM + turns) - turns, orbit.meanToEccentric(lM), 1e-10) << lM;
        EquinoctialOrbit far(1.0, 0.6, -0.3, 0.1, 0.2, lM + turns, MEAN_LONGITUDE, nullptr, EpochRecord{}, 1.0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(far.pv().position()[k], orbit.pv().position()[k], 1e-9) << lM;
    }
}

std::string messageOf(const OrvaneException& error) {
    return error.what();
}

TEST(EquinoctialOrbit, RefusesHyperbolicOrbitsAndUnknownLongitudeTypes) {
    try {
        EquinoctialOrbit(7000.0, 0.6, 0.8, 0.1, 0.2, 0.0, TRUE_LONGITUDE, nullptr, EpochRecord{}, 1.0);
        FAIL() << "no exception";
    } catch (const OrvaneException& error) {
        EXPECT_EQ(messageOf(error), "*** ERROR: EquinoctialOrbit : Hyperbolic orbit not handled!\nOE: sma=7000.000000, "
                                    "ex=0.600000, ey=0.800000, hx=0.100000, hy=0.200000\n");
    }
    for (int type : {int(TRUE_ANOMALY), int(MEAN_ANOMALY), 106}) {
        try {
            EquinoctialOrbit(1.0, 0.1, 0.0, 0.0, 0.0, 0.0, type, nullptr, EpochRecord{}, 1.0);
            FAIL() << "no exception for type " << type;
        } catch (const OrvaneException& error) {
            EXPECT_EQ(messageOf(error), "EquinoctialOrbit::EquinoctialOrbit  PositionAngle type not supported! Must be "
                                        "one of {MEAN_LONGITUDE, ECCENTRIC_LONGITUDE, TRUE_LONGITUDE}\n");
        }
    }
}

TEST(EquinoctialOrbit, CarriesFrameEpochAndOrbitType) {
    EpochRecord epoch;
    epoch.julianDay = 2451545.0;
    EquinoctialOrbit orbit(1.0, 0.1, 0.0, 0.0, 0.0, 0.0, TRUE_LONGITUDE, nullptr, epoch, 3.0);
    EXPECT_EQ(orbit.orbitType(), Orbit::EQUINOCTIAL_ORBIT);
    EXPECT_EQ(orbit.epoch().julianDay, 2451545.0);
    EXPECT_EQ(orbit.mu(), 3.0);
}

} // namespace
