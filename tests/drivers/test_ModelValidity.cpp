// The averaged model's validity rule: Edelbaum's estimate against closed forms, and the verdicts on the mistakes of
// unit users make.
#include "drivers/ModelValidity.hpp"

#include "problem/LtProblemDefinition.hpp"
#include "tests/support/Tolerance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

constexpr double earthMu = 3.986004418e14;
constexpr double g0 = 9.80665;
constexpr double pi = 3.141592653589793;
constexpr double degree = pi / 180.0;

// GTO (250 x 35786 km, 6 deg) to GEO with the whole orbit imposed: 1800 kg, 0.35 N, Isp 1800 s.
LtProblemDefinition gtoToGeo() {
    LtProblemDefinition definition;
    definition.mu = earthMu;
    definition.radius = 6378137.0;
    definition.spacecraft = SpacecraftData("test", ThrusterData(0.35, 1800.0 * g0), 1800.0);
    const double perigee = 6378137.0 + 250e3, apogee = 6378137.0 + 35786e3;
    definition.state0 = State(0.5 * (perigee + apogee), (apogee - perigee) / (apogee + perigee), 6.0 * degree,
                              178.0 * degree, 0.0, 0.0, nullptr, earthMu);
    definition.state0.mass = 1800.0;
    definition.statef = State(42164137.0, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
    definition.constraintType = C_ORBIT;
    return definition;
}

// Between coplanar circular orbits Edelbaum's increment is the difference of the circular velocities, the burn time
// that of the rocket equation, and with the mass all but constant (a huge exhaust velocity) the revolutions are
// ∫ n dt / 2π = m0·(v0⁴ − v1⁴) / (8π·μ·F) along the velocity v = v0 − F·t/m0, n = v³/μ.
TEST(ModelValidity, EstimateOfACoplanarCircularRaiseIsTheClosedForm) {
    LtProblemDefinition definition;
    definition.mu = earthMu;
    const double mass = 1000.0, thrust = 0.5, a0 = 7000e3, a1 = 9000e3;
    for (const double exhaustVelocity : {3000.0 * g0, 1e12}) {
        definition.spacecraft = SpacecraftData("test", ThrusterData(thrust, exhaustVelocity), mass);
        definition.state0 = State(a0, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
        definition.state0.mass = mass;
        definition.statef = State(a1, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
        definition.constraintType = C_ORBIT;
        const TransferEstimate estimate = estimateTransfer(definition);
        const double v0 = std::sqrt(earthMu / a0), v1 = std::sqrt(earthMu / a1);
        EXPECT_NEAR(estimate.deltaV, v0 - v1, 1e-9 * v0);
        const double burnTime = -mass * exhaustVelocity * std::expm1(-(v0 - v1) / exhaustVelocity) / thrust;
        EXPECT_NEAR(estimate.burnTime, burnTime, 1e-9 * burnTime);
        EXPECT_NEAR(estimate.accelerationRatio, thrust / mass * a1 * a1 / earthMu, 1e-12);
        if (exhaustVelocity > 1e9) {
            const double revolutions = mass * (std::pow(v0, 4) - std::pow(v1, 4)) / (8.0 * pi * earthMu * thrust);
            EXPECT_NEAR(estimate.revolutions, revolutions, 1e-8 * revolutions);
        }
    }
}

// A pure eccentricity change at constant semi-major axis costs Δe·v/⟨√(1 + 3cos²L)⟩ on a near-circular orbit. Since
// √(1 + 3cos²L) = 2·√(1 − ¾·sin²L), the mean over a turn is (4/π)·E(m = ¾), E the complete elliptic integral of the
// second kind, here by the arithmetic–geometric mean.
TEST(ModelValidity, EstimateOfAnEccentricityChangeIsTheNearCircularOptimum) {
    LtProblemDefinition definition = gtoToGeo();
    definition.state0 = State(30000e3, 0.1, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
    definition.state0.mass = 1800.0;
    definition.statef = State(30000e3, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
    // E = K·(1 − Σ 2^(n−1)·c_n²) with K = π/(2·agm(1, √(1 − m))) and c_0² = m.
    double a = 1.0, b = std::sqrt(1.0 - 0.75), c2sum = 0.5 * 0.75, power = 0.5;
    for (int n = 0; n < 8; ++n) {
        const double c = 0.5 * (a - b);
        const double next = 0.5 * (a + b);
        b = std::sqrt(a * b);
        a = next;
        power *= 2.0;
        c2sum += power * c * c;
    }
    const double K = pi / (2.0 * a);
    const double mean = 4.0 / pi * K * (1.0 - c2sum);
    EXPECT_NEAR(estimateTransfer(definition).deltaV, 0.1 * std::sqrt(earthMu / 30000e3) / mean, 1e-9);
}

struct Verdict {
    const char* name;
    std::function<void(LtProblemDefinition&)> change;
    InputNames names;
    Validity validity;
    std::string message; // the whole message, or a part of it ending the message when it starts with "..."
};

// The mistakes of the users' reports: each refused with the unit most likely mistaken, or warned about.
TEST(ModelValidity, MistakesOfUnitAreRefusedNamingTheLikelyUnit) {
    const Verdict verdicts[] = {
        {"as given", [](LtProblemDefinition&) {}, InputNames::problemFile, Validity::valid, ""},
        {"mN typed as N", [](LtProblemDefinition& d) { d.spacecraft.propulsion.Fth = 350.0; }, InputNames::problemFile,
         Validity::refused, "thrust 350 N gives 0.2 revolutions: the averaged model needs many; is the thrust in mN?"},
        {"100 N from the API", [](LtProblemDefinition& d) { d.spacecraft.propulsion.Fth = 100.0; }, InputNames::api,
         Validity::refused, "...revolutions: the averaged model needs many; is the thrust in mN?"},
        {"km^3/s^2 typed for m^3/s^2", [](LtProblemDefinition& d) { d.mu = 398600.4418; }, InputNames::problemFile,
         Validity::refused, "...revolutions: the averaged model needs many; is mu in km^3/s^2?"},
        {"metres typed as km in the API", [](LtProblemDefinition& d) { d.state0.equinoctialA[0] *= 1e3; },
         InputNames::api, Validity::refused,
         "...times the local gravity: the averaged model needs it small; are the initial orbit's lengths in metres?"},
        {"1e-6 N: about 110,000 years", [](LtProblemDefinition& d) { d.spacecraft.propulsion.Fth = 1e-6; },
         InputNames::problemFile, Validity::refused, "...no mission lasts more than 100 years"},
        {"Isp 10 s", [](LtProblemDefinition& d) { d.spacecraft.propulsion.g0Isp = 10.0 * g0; }, InputNames::problemFile,
         Validity::refused, "Isp 10 s leaves less than 1 % of the mass after the..."},
        {"an imposed time of flight of 50,000 days",
         [](LtProblemDefinition& d) {
             d.objtype = MIN_PROPELLANT;
             d.transferDuration = 5e4;
         },
         InputNames::problemFile, Validity::refused,
         "duration 50000 days is about 137 years of flight: no mission lasts more than 100 years"},
        // Regression: an imposed duration of 1e308 days was "about inf years".
        {"an imposed time of flight beyond any",
         [](LtProblemDefinition& d) {
             d.objtype = MIN_PROPELLANT;
             d.transferDuration = 1e308;
         },
         InputNames::problemFile, Validity::refused,
         "duration 1e+308 days is about 2.74e+305 years of flight: no mission lasts more than 100 years"},
        // Regression: a radius in km was taken in metres, and a 250 km perigee placed 256 km from the centre. The
        // body's mean density from mu says it: 5.5e3 kg/m^3 for the Earth, a billion times more with the radius in km.
        {"km typed for m in the radius", [](LtProblemDefinition& d) { d.radius = 6378.137; }, InputNames::problemFile,
         Validity::refused,
         "radius 6378.14 m gives the central body a mean density of 5.5e+12 kg/m^3 (with mu 3.986e+14 m^3/s^2): no "
         "planet or moon is denser than 100000; is the radius in km?"},
        {"a body of no size", [](LtProblemDefinition& d) { d.radius = 0.0; }, InputNames::problemFile, Validity::valid,
         ""},
        {"10 N: a few revolutions", [](LtProblemDefinition& d) { d.spacecraft.propulsion.Fth = 10.0; },
         InputNames::problemFile, Validity::doubtful, "...revolutions: the averaged model is approximate below 10"},
    };
    for (const Verdict& v : verdicts) {
        LtProblemDefinition definition = gtoToGeo();
        v.change(definition);
        const ValidityVerdict verdict = assessProblem(definition, v.names);
        EXPECT_EQ(verdict.validity, v.validity) << v.name << ": " << verdict.message;
        const std::string& expected = v.message;
        if (expected.rfind("...", 0) == 0)
            EXPECT_EQ(
                verdict.message.substr(verdict.message.size() - std::min(verdict.message.size(), expected.size() - 3)),
                expected.substr(3))
                << v.name;
        else if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0)
            EXPECT_EQ(verdict.message.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3))
                << v.name;
        else
            EXPECT_EQ(verdict.message, expected) << v.name;
    }
}

TEST(ModelValidity, SolutionsOfFewRevolutionsAreRefusedOrWarnedAbout) {
    EXPECT_EQ(assessSolution(0.4).validity, Validity::refused);
    EXPECT_EQ(assessSolution(0.4).message, "the transfer found takes 0.4 revolutions: the averaged model needs many");
    EXPECT_EQ(assessSolution(modelvalidity::doubtfulRevolutions - 0.5).validity, Validity::doubtful);
    EXPECT_EQ(assessSolution(modelvalidity::doubtfulRevolutions).validity, Validity::valid);
    EXPECT_EQ(assessSolution(175.0).message, "");
}

} // namespace
