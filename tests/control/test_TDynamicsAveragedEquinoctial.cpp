#include "control/TDynamicsAveragedEquinoctial.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "dynamics/CentralBodyShadow.hpp"
#include "dynamics/ZonalPerturbation.hpp"
#include "orbit/SunDirection.hpp"
#include "problem/LtException.hpp"
#include "tests/support/OrbitTruth.hpp"
#include "tests/support/Tolerance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

namespace {

using truth::near;
using StateVector = std::array<double, STATE_SIZE>;

constexpr double exhaustVelocity = 4.0;

StateVector state(double a, double ex, double ey, double hx, double hy, double m, const std::array<double, 7>& lambda,
                  double theta) {
    StateVector y{a, ex, ey, hx, hy, 0.0, m};
    for (int k = 0; k < 7; ++k)
        y[LAMBDA_SMA + k] = lambda[k];
    y[THETA] = theta;
    y[TIME] = 0.0;
    y[LAMBDA_TIME] = -1.0;
    return y;
}

std::unique_ptr<TOptimalControlBase> minTime() {
    return std::make_unique<MinTimeOptimalControl>();
}

// The effects list of one effect.
template <class Effect, class... Arguments> AveragedEffects only(Arguments... arguments) {
    AveragedEffects effects;
    effects.push_back(std::make_unique<Effect>(arguments...));
    return effects;
}

template <class Dynamics> StateVector rates(Dynamics& dynamics, const StateVector& y, double L = 0.0) {
    EvaluationRecord record;
    dynamics.evaluateState(0.3, y.data(), record);
    record.setLongitude(L);
    StateVector out;
    dynamics.computeRates(L, record, out.data());
    return out;
}

// Canonical units (μ = 1, ε = 1), no zonal term.
class AveragedDynamicsTest : public ::testing::Test {
protected:
    TDynamicsAveragedEquinoctial averaged{1.0, ThrusterData(0.1, exhaustVelocity), minTime()};
    TDynamicsEquinoctial instantaneous{1.0, ThrusterData(0.1, exhaustVelocity), minTime()};

    // Independent average over one revolution: the trapezoidal rule on many equally spaced longitudes, which
    // converges geometrically for these smooth periodic integrands.
    StateVector trapezoidAverage(const StateVector& y, int points) {
        StateVector mean{};
        for (int j = 0; j < points; ++j) {
            const StateVector f = rates(instantaneous, y, -truth::pi + truth::twoPi * j / points);
            for (int k = 0; k < STATE_SIZE; ++k)
                mean[k] += y[THETA] * f[k] / f[LONGITUDE] / points;
        }
        return mean;
    }
};

// Circular orbit with only λa (and λm): thrust is tangential everywhere, ȧ = 2a^(3/2)/m, dt/dL = a^(3/2), and every
// rate that varies as cos L or sin L averages to zero.
TEST_F(AveragedDynamicsTest, CircularOrbitWithOnlyTheSmaCostateHasClosedFormRates) {
    const double a = 1.3, m = 0.9, lambdaA = 0.6, lambdaM = -0.2, theta = 2.0, E = 1.0 / exhaustVelocity;
    const StateVector out = rates(averaged, state(a, 0, 0, 0, 0, m, {lambdaA, 0, 0, 0, 0, 0, lambdaM}, theta));
    const double period = std::pow(a, 1.5); // dt/dL
    const double aDot = 2.0 * std::pow(a, 1.5) / m;
    const double primerNorm = 2.0 * std::pow(a, 1.5) * lambdaA;
    const double D = 1.0 + lambdaM * E - primerNorm / m;

    EXPECT_TRUE(near(out[SMA], theta * period * aDot, 1e-14));
    EXPECT_TRUE(near(out[LONGITUDE], theta, 1e-15));
    EXPECT_TRUE(near(out[MASS], -theta * period * E, 1e-14));
    EXPECT_TRUE(near(out[LAMBDA_SMA], theta * period * (-1.5 * lambdaA * aDot / a + 1.5 * D / a), 1e-14));
    EXPECT_TRUE(near(out[LAMBDA_LONGITUDE], theta * period * D, 1e-14));
    EXPECT_TRUE(near(out[LAMBDA_MASS], theta * period * primerNorm / (m * m), 1e-14));
    EXPECT_EQ(out[THETA], 0.0);
    EXPECT_TRUE(near(out[TIME], theta * period, 1e-14));
    for (int k : {EX, EY, HX, HY, LAMBDA_EX, LAMBDA_EY, LAMBDA_HX, LAMBDA_HY})
        EXPECT_NEAR(out[k], 0.0, 1e-14) << "row " << k;
}

// The mean of dt/dL over a revolution is the period over 2π, a^(3/2), whatever the eccentricity.
TEST_F(AveragedDynamicsTest, TimeGrowsByThetaTimesTheMeanOfDtDl) {
    for (double e : {0.0, 0.05, 0.1, 0.2, 0.3}) {
        const double a = 2.0, theta = 0.7;
        const StateVector out = rates(averaged, state(a, e * std::cos(1.0), e * std::sin(1.0), 0.1, 0.2, 1.0,
                                                      {1, 0.5, -0.3, 0.2, 0.1, 0, 0}, theta));
        EXPECT_TRUE(near(out[TIME], theta * std::pow(a, 1.5), 1e-9)) << "e=" << e;
        EXPECT_TRUE(near(out[LONGITUDE], theta, 1e-15));
        EXPECT_EQ(out[THETA], 0.0);
    }
}

TEST_F(AveragedDynamicsTest, AgreesWithAFineTrapezoidalAverageOfTheInstantaneousRates) {
    std::mt19937 generator(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0), costate(-1.0, 1.0);
    for (int n = 0; n < 10; ++n) {
        const double e = 0.2 * unit(generator), varpi = truth::twoPi * unit(generator);
        const double t = std::tan(0.25 * unit(generator)), raan = truth::twoPi * unit(generator);
        std::array<double, 7> lambda;
        for (double& l : lambda)
            l = 0.3 * costate(generator);
        // λa dominant, as along a transfer: the direction then turns smoothly around the orbit. (Where the primer
        // vector comes close to zero the direction swings fast, and no 24-point rule resolves that.)
        lambda[0] = 2.0 + unit(generator);
        const StateVector y = state(0.5 + unit(generator), e * std::cos(varpi), e * std::sin(varpi), t * std::cos(raan),
                                    t * std::sin(raan), 0.5 + unit(generator), lambda, 1.0 + unit(generator));
        const StateVector out = rates(averaged, y);
        const StateVector expected = trapezoidAverage(y, 4096);
        double scale = 0.0;
        for (double v : expected)
            scale = std::fmax(scale, std::fabs(v));
        for (int k = 0; k < STATE_SIZE; ++k)
            EXPECT_NEAR(out[k], expected[k], 1e-7 * scale) << "row " << k << " sample " << n;
    }
}

TEST_F(AveragedDynamicsTest, IsTheAveragedModel) {
    EXPECT_EQ(averaged.dynamicsType(), TDynamicsBase::AVERAGED_EQUINOCTIAL);
    EXPECT_EQ(instantaneous.dynamicsType(), TDynamicsBase::EQUINOCTIAL);
}

std::string failure(TDynamicsAveragedEquinoctial& dynamics, const StateVector& y) {
    try {
        rates(dynamics, y);
    } catch (const LtException& error) {
        return error.what();
    }
    return "no error";
}

TEST_F(AveragedDynamicsTest, ACommandFailureAbortsTheAverage) {
    // Hyperbolic: the first node, L just below +π, already fails.
    char expected[255];
    std::snprintf(expected, sizeof expected,
                  "Command is not valid for hyperbolic orbit!.\n   sma = %f, ex=%f, ey=%f, hx=%f, hy=%f, L=%f\n", 1.0,
                  1.1, 0.0, 0.0, 0.0, 3.141592653589793 * GaussLegendreQuad24::ruleNodes()[0]);
    EXPECT_EQ(failure(averaged, state(1.0, 1.1, 0, 0, 0, 1.0, {1, 0, 0, 0, 0, 0, 0}, 1.0)), expected);
    // No costate: the direction is not a number at every node.
    EXPECT_EQ(
        failure(averaged, state(1.0, 0.1, 0, 0, 0, 1.0, {0, 0, 0, 0, 0, 0, 0}, 1.0)).rfind("Command contains NaN!", 0),
        0u);
}

// The J2 term of the averaged system, in the units of a transfer to GEO: the textbook secular rates per unit time times
// dt/ds = θ/(n·ε) in the state rows, and the costate rows and the θ condition's row of one Hamiltonian, the
// costate-weighted drifts per unit of s (by central differences). On an inclined orbit and an exactly equatorial one,
// where the pericentre still drifts.
TEST(AveragedDynamicsZonalTest, AddsTheRowsOfTheJ2HamiltonianPerUnitOfTheNormalisedLongitude) {
    const double mu = 3.986004418e14, J2 = 1.08262668e-3, R = 6378136.3, thrust = 0.5, g0Isp = 30000.0, DU = 42165e3;
    TDynamicsAveragedEquinoctial withJ2(mu, ThrusterData(thrust, g0Isp), minTime(),
                                        only<ZonalPerturbation>(J2, 2, R, mu));
    TDynamicsAveragedEquinoctial withoutJ2(mu, ThrusterData(thrust, g0Isp), minTime());
    const CanonicalUnits units = transferUnits(DU, mu, 1500.0, thrust);
    for (auto* dynamics : {&withJ2, &withoutJ2})
        dynamics->setUnits(units);
    const double epsilon = units.thrustAccel;

    // Textbook secular rates per unit time: ω̇ = ¾nJ2(R/p)²(5cos²i − 1), Ω̇ = −³⁄₂nJ2(R/p)²cos i; ϖ = ω + Ω.
    const auto drifts = [&](const StateVector& y) {
        const double a = y[SMA], ex = y[EX], ey = y[EY], hx = y[HX], hy = y[HY];
        const double n = std::pow(a, -1.5), p = a * (1.0 - ex * ex - ey * ey), r = R / DU / p;
        const double c = std::cos(2.0 * std::atan(std::hypot(hx, hy)));
        const double node = -1.5 * n * J2 * r * r * c, varpi = 0.75 * n * J2 * r * r * (5 * c * c - 1) + node;
        const double timePerS = y[THETA] / (n * epsilon);
        return std::array<double, 5>{0.0, -varpi * ey * timePerS, varpi * ex * timePerS, -node * hy * timePerS,
                                     node * hx * timePerS};
    };
    const auto hamiltonian = [&](const StateVector& y) {
        const auto d = drifts(y);
        double H = 0.0;
        for (int k = 0; k < 5; ++k)
            H += y[LAMBDA_SMA + k] * d[k];
        return H;
    };

    const std::array<double, 7> lambda{1.0, 0.2, 0.3, -0.1, 0.4, 0.5, -0.2};
    const double t = std::tan(0.25);
    for (const StateVector& y : {state(0.2, 0.3, 0.1, t * std::cos(0.4), t * std::sin(0.4), 1.0, lambda, 0.05),
                                 state(0.3, 0.5, -0.2, 0.0, 0.0, 1.0, lambda, 0.05)}) {
        const StateVector with = rates(withJ2, y), without = rates(withoutJ2, y);
        const auto expected = drifts(y);
        const double scale = std::fabs(expected[EX]) + std::fabs(expected[EY]);
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(nearMixed(with[k] - without[k], expected[k], 1e-11 * scale, 0.0)) << "row " << k;
        const double H = hamiltonian(y);
        EXPECT_TRUE(nearMixed(with[LAMBDA_LONGITUDE] - without[LAMBDA_LONGITUDE], -H, 1e-11 * std::fabs(H), 0.0));
        for (int k = 0; k < 5; ++k) {
            const double h = 1e-6 * (k == SMA ? y[SMA] : 1.0);
            StateVector up = y, down = y;
            up[k] += h;
            down[k] -= h;
            const double gradient = (hamiltonian(up) - hamiltonian(down)) / (2.0 * h);
            EXPECT_TRUE(nearMixed(with[LAMBDA_SMA + k] - without[LAMBDA_SMA + k], -gradient,
                                  1e-7 * (scale + std::fabs(H) / y[SMA]), 0.0))
                << "row " << LAMBDA_SMA + k;
        }
        for (int k : {LONGITUDE, MASS, LAMBDA_MASS, THETA, TIME, LAMBDA_TIME})
            EXPECT_EQ(with[k], without[k]) << "row " << k;
    }
}

// Thrust in sunlight only, around the Earth (no J2), for a 1 N, 1500 kg spacecraft with an Isp of 2000 s, in the
// units of a transfer to GEO, from the March equinox of 2026: the Sun is near +x and the shadow behind the Earth.
class EclipseAveragingTest : public ::testing::Test {
protected:
    static constexpr double mu = 3.986004418e14, bodyRadius = 6378137.0, geo = 42164e3;
    static constexpr double epoch = 2461120.1;

    EclipseAveragingTest() {
        const CanonicalUnits units = transferUnits(geo, mu, 1500.0, 1.0);
        for (auto* model : {&dynamics, &noEclipses})
            model->setUnits(units);
        instantaneous.setUnits(units);
    }

    TDynamicsAveragedEquinoctial dynamics{mu, ThrusterData(1.0, 2000.0 * 9.80665), minTime(),
                                          only<CentralBodyShadow>(bodyRadius, epoch)};
    TDynamicsAveragedEquinoctial noEclipses{mu, ThrusterData(1.0, 2000.0 * 9.80665), minTime()};
    TDynamicsEquinoctial instantaneous{mu, ThrusterData(1.0, 2000.0 * 9.80665), minTime()};
    AveragedEffect& shadow = *dynamics.effect("shadow");

    static StateVector withTime(StateVector y, double t, double lambdaT) {
        y[TIME] = t;
        y[LAMBDA_TIME] = lambdaT;
        return y;
    }
    // The discrete averaged Hamiltonian (per unit s) is what the rate of the θ costate slot integrates, negated.
    double hamiltonian(const StateVector& y) { return -rates(dynamics, y)[LAMBDA_LONGITUDE]; }
    // The Sun at time component t of the state.
    Vector3 sunAt(double t) const {
        const CanonicalUnits units = dynamics.getUnits();
        const double timeUnit = std::sqrt(units.DU * units.DU * units.DU / units.muUnit);
        return sunDirection(epoch + t * timeUnit / (units.thrustAccel * 86400.0)).direction;
    }
    double radius() const { return bodyRadius / dynamics.getUnits().DU; }
    // A circular orbit of radius a whose plane is tilted by β from the Sun line at time t: its least distance from
    // the shadow's axis is a·sin β.
    StateVector circularOrbitAtSunElevation(double a, double beta, double t) const {
        const Vector3 sun = sunAt(t);
        truth::Vec3 k{-sun[2] * sun[0], -sun[2] * sun[1], 1.0 - sun[2] * sun[2]}; // ẑ without its ŝ part
        k = truth::scaled(k, 1.0 / truth::norm(k));
        const truth::Vec3 normal = truth::plus(truth::scaled(sun, std::sin(beta)), truth::scaled(k, std::cos(beta)));
        const double i = std::acos(normal[2]), node = std::atan2(normal[0], -normal[1]);
        const double tanHalf = std::tan(i / 2.0);
        return withTime(state(a, 0.0, 0.0, tanHalf * std::cos(node), tanHalf * std::sin(node), 0.9,
                              {1.2, 0.3, -0.2, 0.4, 0.1, 0.0, -0.3}, 40.0),
                        t, -1.05);
    }
    // Whether the point of the orbit of y at true longitude L is in the cylinder's shadow, from its position.
    bool inShadow(const StateVector& y, double L, const Vector3& sun) const {
        const truth::Vec3 r = truth::toCartesian({y[SMA], y[EX], y[EY], y[HX], y[HY], L}, 1.0).position();
        const double along = truth::dot(r, sun);
        const truth::Vec3 across = truth::plus(r, truth::scaled(sun, -along));
        return along < 0.0 && truth::norm(across) < radius();
    }
};

// Eclipsing orbits: a GTO with its apogee behind the Earth, a slightly eccentric inclined GEO-like orbit, and a
// circular orbit whose shadow arc is about to appear (least distance from the axis 1e-4 below the radius).
TEST_F(EclipseAveragingTest, CostateRatesAreTheExactGradientOfTheDiscreteAveragedHamiltonian) {
    const StateVector gto = withTime(
        state(24505.9e3 / geo, 0.725, 0.0, 0.06, 0.0, 0.9, {1.2, 0.3, -0.2, 0.4, 0.1, 0.0, -0.3}, 50.0), 0.3, -1.1);
    const StateVector geoLike =
        withTime(state(1.0, 0.01, -0.02, 0.02, 0.03, 0.8, {0.7, -0.4, 0.5, 0.9, -0.3, 0.0, -0.1}, 20.0), 0.1, -0.9);
    const double critical = std::asin(radius() / 1.0);
    const StateVector grazing = circularOrbitAtSunElevation(1.0, std::asin(std::sin(critical) * (1.0 - 1e-4)), 0.2);
    struct Case {
        const char* name;
        StateVector y;
        double step; // relative finite-difference step
        double tolerance;
    };
    for (const Case& c :
         {Case{"GTO", gto, 1e-6, 1e-6}, Case{"GEO-like", geoLike, 1e-6, 1e-6}, Case{"grazing", grazing, 1e-9, 1e-4}}) {
        BlockedArc arc;
        ASSERT_TRUE(shadow.blockedArc(c.y.data(), c.y[TIME], arc)) << c.name;
        const StateVector out = rates(dynamics, c.y);
        const std::pair<int, int> rows[] = {{SMA, LAMBDA_SMA}, {EX, LAMBDA_EX},     {EY, LAMBDA_EY},    {HX, LAMBDA_HX},
                                            {HY, LAMBDA_HY},   {MASS, LAMBDA_MASS}, {TIME, LAMBDA_TIME}};
        for (const auto& [component, costate] : rows) {
            // The Sun moves slowly: H changes little with t, and a longer step keeps its rounding out of the
            // difference.
            const double h = c.step * std::max(std::fabs(c.y[component]), 0.1) * (component == TIME ? 100.0 : 1.0);
            StateVector up = c.y, down = c.y;
            up[component] += h;
            down[component] -= h;
            const double gradient = (hamiltonian(up) - hamiltonian(down)) / (2.0 * h);
            EXPECT_TRUE(
                near(out[costate], -gradient, c.tolerance * (std::fabs(gradient) + std::fabs(out[LAMBDA_LONGITUDE]))))
                << c.name << " row " << costate;
        }
    }
}

// Thrust and mass flow off in the shadow, time and longitude on: the averaged rates against a trapezoidal average of
// the instantaneous rates over many longitudes, each point's shadow told from its position.
// The orbit is moderately eccentric: on a GTO the 24-point rule itself, part of the model, is good to only about 1e-5.
TEST_F(EclipseAveragingTest, RatesAreTheAverageOfTheInstantaneousRatesWithTheThrustOffInTheShadow) {
    const StateVector gto =
        withTime(state(0.7, 0.3, 0.0, 0.06, 0.0, 0.9, {1.2, 0.3, -0.2, 0.4, 0.1, 0.0, -0.3}, 50.0), 0.0, -1.0);
    const Vector3 sun = sunAt(0.0);
    // The midpoint rule, with the few cells that the shadow's edge crosses cut much finer: the indicator's jump would
    // otherwise cost half a cell at each edge.
    constexpr int cells = 20000, finerCells = 2000;
    StateVector mean{};
    const auto addMidpoint = [&](double L, double share) {
        const StateVector f = rates(instantaneous, gto, L);
        const double g = gto[THETA] / f[LONGITUDE] * share;
        const bool shadow = inShadow(gto, L, sun);
        for (int k : {SMA, EX, EY, HX, HY, MASS})
            mean[k] += shadow ? 0.0 : g * f[k];
        mean[TIME] += g;
        mean[LONGITUDE] += g * f[LONGITUDE];
        mean[SHADOW_TIME] += shadow ? g : 0.0;
    };
    const double width = truth::twoPi / cells;
    for (int j = 0; j < cells; ++j) {
        const double start = -truth::pi + j * width;
        if (inShadow(gto, start, sun) == inShadow(gto, start + width, sun)) {
            addMidpoint(start + 0.5 * width, 1.0 / cells);
            continue;
        }
        for (int i = 0; i < finerCells; ++i)
            addMidpoint(start + (i + 0.5) * width / finerCells, 1.0 / cells / finerCells);
    }
    const StateVector out = rates(dynamics, gto);
    ASSERT_GT(mean[SHADOW_TIME], 0.01 * mean[TIME]);
    for (int k : {SMA, EX, EY, HX, HY, MASS, TIME, LONGITUDE, SHADOW_TIME})
        EXPECT_TRUE(near(out[k], mean[k], 1e-6 * (std::fabs(mean[k]) + 1e-2 * std::fabs(mean[TIME])))) << "row " << k;
    EXPECT_EQ(out[SHADOW_LONGITUDE], gto[THETA]);
}

// An orbit out of the shadow has today's rates exactly, the time costate constant; so has any orbit with the shadow
// shrunk to nothing.
TEST_F(EclipseAveragingTest, WithoutShadowTheRatesAreThoseWithoutEclipses) {
    const StateVector sunlit = withTime(circularOrbitAtSunElevation(1.0, 0.5, 0.2), 0.2, -1.0);
    const StateVector gto = withTime(
        state(24505.9e3 / geo, 0.725, 0.0, 0.06, 0.0, 0.9, {1.2, 0.3, -0.2, 0.4, 0.1, 0.0, -0.3}, 50.0), 0.3, -1.0);
    EXPECT_EQ(rates(dynamics, sunlit), rates(noEclipses, sunlit));
    shadow.setStrength(0.0);
    EXPECT_EQ(rates(dynamics, gto), rates(noEclipses, gto));
    EXPECT_EQ(rates(dynamics, gto)[LAMBDA_TIME], 0.0);
}

} // namespace
