#include "control/MinPropellantOptimalControl.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "control/SwitchingFunction.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/PrimerVector.hpp"
#include "tests/support/OrbitTruth.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

using StateVector = std::array<double, STATE_SIZE>;
constexpr double pi = 3.141592653589793;
constexpr double exhaustVelocity = 4.0; // E = 1/4 in these canonical units

StateVector rates(TDynamicsAveragedEquinoctial& dynamics, const StateVector& y) {
    EvaluationRecord record;
    dynamics.evaluateState(0.0, y.data(), record);
    StateVector out;
    dynamics.computeRates(0.0, record, out.data());
    return out;
}

// A revolution of moderate eccentricity with a dominant λa, and a mass costate placed where the switching function
// ψ = Φ/m − λm·E sits between its extremes by `share` of their distance (0: at its least, a coast about to open; 1: at
// its greatest, a thrust arc about to appear).
StateVector revolution(double share) {
    StateVector y{1.1, 0.2, -0.1, 0.15, -0.05, 0.0, 0.8};
    const std::array<double, 6> lambda{1.3, 0.4, -0.3, 0.5, 0.2, 0.0};
    std::copy(lambda.begin(), lambda.end(), y.begin() + LAMBDA_SMA);
    y[THETA] = 2.0;
    y[LAMBDA_TIME] = -1.0;
    const EquinoctialShape shape(y.data());
    double low = 1e300, high = 0.0;
    for (int j = 0; j < 3600; ++j) {
        const double phi =
            primerCommand(shape, EquinoctialLongitudeTerms(shape, -pi + j * pi / 1800.0), y.data() + LAMBDA_SMA)
                .primerNorm;
        low = std::min(low, phi);
        high = std::max(high, phi);
    }
    const double phiAtThreshold = low + share * (high - low);
    y[LAMBDA_MASS] = phiAtThreshold / y[MASS] * exhaustVelocity; // ψ = 0 where Φ = phiAtThreshold
    return y;
}

class MinPropellantDynamicsTest : public ::testing::Test {
protected:
    TDynamicsAveragedEquinoctial dynamics{
        1.0, ThrusterData(0.1, exhaustVelocity),
        std::make_unique<MinPropellantOptimalControl>(MinPropellantOptimalControl::Fixed::duration, 1.0)};
};

// The costate rates are −∂H/∂x of the discrete averaged Hamiltonian H (the negated rate of the θ costate slot), the
// ends of the thrust arcs held where ψ vanishes: there the integrand is zero, so that letting them move as the
// differences do changes H only by what the 24-point rule leaves unresolved. Revolutions with arcs of both kinds, a
// coast about to open in a revolution thrusting all round, and a thrust arc about to appear in one coasting all round.
TEST_F(MinPropellantDynamicsTest, CostateRatesAreTheGradientOfTheAveragedHamiltonian) {
    const struct {
        const char* what;
        double share;
        double tolerance; // relative to the Hamiltonian's scale
    } cases[] = {{"arcs of both kinds", 0.5, 2e-6},
                 {"a coast about to open", -1e-4, 1e-8},
                 {"a thrust arc about to appear", 1.0 + 1e-4, 1e-8}};
    for (const auto& c : cases) {
        const StateVector y = revolution(c.share);
        const StateVector out = rates(dynamics, y);
        const double scale = std::fabs(out[TIME]) + std::fabs(out[LAMBDA_LONGITUDE]);
        const std::pair<int, int> rows[] = {{SMA, LAMBDA_SMA}, {EX, LAMBDA_EX}, {EY, LAMBDA_EY},
                                            {HX, LAMBDA_HX},   {HY, LAMBDA_HY}, {MASS, LAMBDA_MASS}};
        for (const auto& [component, costate] : rows) {
            const double h = 1e-6;
            StateVector up = y, down = y;
            up[component] += h;
            down[component] -= h;
            const double gradient =
                -(rates(dynamics, up)[LAMBDA_LONGITUDE] - rates(dynamics, down)[LAMBDA_LONGITUDE]) / (2.0 * h);
            EXPECT_NEAR(out[costate], -gradient, c.tolerance * scale) << c.what << " row " << costate;
        }
    }
}

// The state rates are ∂H/∂λ: the thrust terms only where ψ > 0, the time over the whole revolution.
TEST_F(MinPropellantDynamicsTest, StateRatesAreTheCostateGradientOfTheAveragedHamiltonian) {
    const StateVector y = revolution(0.5);
    const StateVector out = rates(dynamics, y);
    const double scale = std::fabs(out[TIME]) + std::fabs(out[LAMBDA_LONGITUDE]);
    for (int k : {SMA, EX, EY, HX, HY, MASS}) {
        const double h = 1e-6;
        StateVector up = y, down = y;
        up[LAMBDA_SMA + k] += h;
        down[LAMBDA_SMA + k] -= h;
        const double gradient =
            -(rates(dynamics, up)[LAMBDA_LONGITUDE] - rates(dynamics, down)[LAMBDA_LONGITUDE]) / (2.0 * h);
        EXPECT_NEAR(out[k], gradient, 2e-6 * scale) << "row " << k;
    }
}

// Where ψ > 0 all round the law is the minimum-time law: the same rates exactly.
TEST_F(MinPropellantDynamicsTest, ThrustingAllRoundGivesTheMinimumTimeRates) {
    TDynamicsAveragedEquinoctial minimumTime{1.0, ThrusterData(0.1, exhaustVelocity),
                                             std::make_unique<MinTimeOptimalControl>()};
    StateVector y = revolution(-0.5);
    EXPECT_EQ(rates(dynamics, y), rates(minimumTime, y));
    // And a negative mass costate (propellant of no price) fires all round too.
    y[LAMBDA_MASS] = -0.3;
    const StateVector out = rates(dynamics, y);
    EXPECT_NEAR(out[MASS], -0.25 * out[TIME], 1e-12 * std::fabs(out[TIME]));
}

// The margin of the law's arcs changes sign exactly where an arc appears or vanishes.
TEST(SwitchingFunctionMargin, ChangesSignWhereAnArcAppearsOrVanishes) {
    for (double share : {0.0, 1.0}) {
        for (double side : {-1.0, 1.0}) {
            StateVector y = revolution(share + side * 1e-6);
            const EquinoctialShape shape(y.data());
            const FrozenRevolution r{shape, y.data() + LAMBDA_SMA, y[MASS], 1.0 / exhaustVelocity};
            const double margin = SwitchingFunction(r).arcMargin();
            StateVector beyond = revolution(share - side * 1e-6);
            const EquinoctialShape beyondShape(beyond.data());
            const FrozenRevolution b{beyondShape, beyond.data() + LAMBDA_SMA, beyond[MASS], 1.0 / exhaustVelocity};
            EXPECT_LT(margin * SwitchingFunction(b).arcMargin(), 0.0) << share << " " << side;
            EXPECT_LT(std::fabs(margin), 1e-5);
        }
    }
}

} // namespace
