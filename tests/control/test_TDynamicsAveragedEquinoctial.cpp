#include "control/TDynamicsAveragedEquinoctial.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "dynamics/ZonalPerturbation.hpp"
#include "problem/LtException.hpp"
#include "tests/support/OrbitTruth.hpp"

#include <array>
#include <cmath>
#include <random>
#include <string>

namespace {

using truth::near;
using Vector16 = std::array<double, STATE_SIZE>;

constexpr double exhaustVelocity = 4.0;

Vector16 state(double a, double ex, double ey, double hx, double hy, double m, const std::array<double, 7>& lambda,
               double theta) {
    Vector16 y{a, ex, ey, hx, hy, 0.0, m};
    for (int k = 0; k < 7; ++k)
        y[LAMBDA_SMA + k] = lambda[k];
    y[THETA] = theta;
    y[TIME] = 0.0;
    return y;
}

template <class Dynamics> Vector16 rates(Dynamics& dynamics, const Vector16& y, double L = 0.0) {
    EvaluationRecord record;
    dynamics.evaluateState(0.3, y.data(), record);
    record.setLongitude(L);
    Vector16 out;
    dynamics.computeRates(L, record, out.data());
    return out;
}

// Canonical units (μ = 1, ε = 1), no zonal term.
class AveragedDynamicsTest : public ::testing::Test {
protected:
    TDynamicsAveragedEquinoctial averaged{1.0, 0.0, 1.0, ThrusterData(0.1, exhaustVelocity)};
    TDynamicsEquinoctial instantaneous{1.0, 0.0, 1.0, ThrusterData(0.1, exhaustVelocity)};

    // Independent average over one revolution: the trapezoidal rule on many equally spaced longitudes, which
    // converges geometrically for these smooth periodic integrands.
    Vector16 trapezoidAverage(const Vector16& y, int points) {
        Vector16 mean{};
        for (int j = 0; j < points; ++j) {
            const Vector16 f = rates(instantaneous, y, -truth::pi + truth::twoPi * j / points);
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
    const Vector16 out = rates(averaged, state(a, 0, 0, 0, 0, m, {lambdaA, 0, 0, 0, 0, 0, lambdaM}, theta));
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
        const Vector16 out = rates(averaged, state(a, e * std::cos(1.0), e * std::sin(1.0), 0.1, 0.2, 1.0,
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
        const Vector16 y = state(0.5 + unit(generator), e * std::cos(varpi), e * std::sin(varpi), t * std::cos(raan),
                                 t * std::sin(raan), 0.5 + unit(generator), lambda, 1.0 + unit(generator));
        const Vector16 out = rates(averaged, y);
        const Vector16 expected = trapezoidAverage(y, 4096);
        double scale = 0.0;
        for (double v : expected)
            scale = std::fmax(scale, std::fabs(v));
        for (int k = 0; k < STATE_SIZE; ++k)
            EXPECT_NEAR(out[k], expected[k], 1e-7 * scale) << "row " << k << " sample " << n;
    }
}

// The integrand at L is θ·f/f₅ of the instantaneous rates at L, on the record of the last averaged evaluation.
TEST_F(AveragedDynamicsTest, IntegrandIsTheInstantaneousRateOverTheLongitudeRate) {
    const Vector16 y = state(1.2, 0.3, -0.1, 0.2, 0.05, 0.8, {1.5, 0.2, -0.4, 0.3, 0.6, 0.1, -0.5}, 1.7);
    rates(averaged, y);
    for (double L : {-3.0, -0.2, 0.0, 1.0, 2.9}) {
        Vector16 values;
        averaged.evaluateIntegrand(L, values.data());
        const Vector16 f = rates(instantaneous, y, L);
        for (int k = 0; k < STATE_SIZE; ++k)
            EXPECT_DOUBLE_EQ(values[k], y[THETA] * f[k] / f[LONGITUDE]) << "row " << k << " L=" << L;
    }
}

TEST_F(AveragedDynamicsTest, IsTheAveragedModel) {
    EXPECT_EQ(averaged.dynamicsType(), TDynamicsBase::AVERAGED_EQUINOCTIAL);
    EXPECT_EQ(instantaneous.dynamicsType(), TDynamicsBase::EQUINOCTIAL);
}

std::string failure(TDynamicsAveragedEquinoctial& dynamics, const Vector16& y) {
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
                  1.1, 0.0, 0.0, 0.0, 3.141592653589793 * averaged.nodes()[0]);
    EXPECT_EQ(failure(averaged, state(1.0, 1.1, 0, 0, 0, 1.0, {1, 0, 0, 0, 0, 0, 0}, 1.0)), expected);
    // No costate: the direction is not a number at every node.
    EXPECT_EQ(
        failure(averaged, state(1.0, 0.1, 0, 0, 0, 1.0, {0, 0, 0, 0, 0, 0, 0}, 1.0)).rfind("Command contains NaN!", 0),
        0u);
}

// The J2 term adds the secular rates per unit time, times dt/ds = θ/(n·ε).
TEST(AveragedDynamicsZonalTest, AddsTheSecularJ2RatesScaledToTheNormalisedLongitude) {
    const double mu = 3.986004418e14, J2 = 1.08262668e-3, R = 6378136.3, thrust = 0.5, g0Isp = 30000.0;
    TDynamicsAveragedEquinoctial withJ2(mu, J2, R, ThrusterData(thrust, g0Isp));
    TDynamicsAveragedEquinoctial withoutJ2(mu, 0.0, R, ThrusterData(thrust, g0Isp));
    for (auto* dynamics : {&withJ2, &withoutJ2})
        dynamics->computeUnits(42165e3, 42165e3, 1500.0);
    const double epsilon = withJ2.getUnits().thrustAccel;

    const double a = 0.2, ex = 0.3, ey = 0.1, t = std::tan(0.25), hx = t * std::cos(0.4), hy = t * std::sin(0.4);
    const double theta = 0.05;
    const Vector16 y = state(a, ex, ey, hx, hy, 1.0, {1.0, 0.2, 0.3, -0.1, 0.4, 0.5, -0.2}, theta);
    const Vector16 with = rates(withJ2, y), without = rates(withoutJ2, y);

    // Textbook secular rates: ω̇ = ¾nJ2(R/p)²(5cos²i − 1), Ω̇ = −³⁄₂nJ2(R/p)²cos i.
    const double n = std::pow(a, -1.5), p = a * (1.0 - ex * ex - ey * ey), r = R / 42165e3 / p, c = std::cos(0.5);
    const double nodeRate = -1.5 * n * J2 * r * r * c, varpiRate = 0.75 * n * J2 * r * r * (5 * c * c - 1) + nodeRate;
    const double timePerS = theta / (n * epsilon);
    const double expected[5] = {0.0, -varpiRate * ey, varpiRate * ex, -nodeRate * hy, nodeRate * hx};
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(near(with[k] - without[k], expected[k] * timePerS, 1e-11 * std::fabs(varpiRate * timePerS)))
            << "row " << k;

    std::array<double, STATE_SIZE> secular;
    ASSERT_TRUE(withJ2.zonal().secularRates(y.data(), y.data() + LAMBDA_SMA, secular.data()));
    for (int k = LAMBDA_SMA; k < STATE_SIZE; ++k)
        EXPECT_TRUE(near(with[k] - without[k], secular[k] * timePerS, 1e-10 * (std::fabs(with[k]) + 1e-12)))
            << "row " << k;
}

TEST(AveragedDynamicsZonalTest, EquatorialOrbitsGetNoZonalTerm) {
    TDynamicsAveragedEquinoctial withJ2(1.0, 1e-3, 0.5, ThrusterData(0.1, 4.0));
    TDynamicsAveragedEquinoctial withoutJ2(1.0, 0.0, 0.5, ThrusterData(0.1, 4.0));
    const Vector16 y = state(1.1, 0.2, 0.1, 0.0, 0.0, 1.0, {1.0, 0.2, 0.3, -0.1, 0.4, 0.5, -0.2}, 1.0);
    EXPECT_EQ(rates(withJ2, y), rates(withoutJ2, y));
}

} // namespace
