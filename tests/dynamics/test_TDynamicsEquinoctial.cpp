/*
 * Tests the equinoctial low-thrust dynamics in canonical units. It checks the state rates on
 * orbits with known answers, the element rates against Cartesian truth and the costate rates
 * against central differences of the Hamiltonian. It also checks the record that evaluateState
 * fills, the zero-mass refusals, thruster resets and errors, and the canonical unit scaling. Each
 * rate evaluation first fills an EvaluationRecord with evaluateState, and computeRates or
 * ratesForCommand then reads the state from that record. OpenDynamics exposes both paths, so a
 * test can let the control law choose the thrust direction or impose one.
 */
#include "dynamics/TDynamicsEquinoctial.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/PrimerVector.hpp"
#include "problem/LtException.hpp"
#include "tests/support/OrbitTruth.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace {

using truth::near;
using StateVector = std::array<double, STATE_SIZE>;

// Canonical dynamics: μ = 1 and every unit 1, so E = invExhaustVelocity = 1/g0Isp.
constexpr double exhaustVelocity = 4.0;

// Gives the tests the rates for a chosen direction and primer norm, so that partial derivatives can be taken with the
// command held fixed.
class OpenDynamics : public TDynamicsEquinoctial {
public:
    // μ = 1, a thrust of 0.1 and the exhaust value 4 with the minimum-time control law. With all
    // units 1, mass falls at 1/4 per unit of longitude in the tangential test below.
    OpenDynamics()
        : TDynamicsEquinoctial(1.0, ThrusterData(0.1, exhaustVelocity), std::make_unique<MinTimeOptimalControl>()) {}

    // Unlike rates, this passes the caller's u and primerNorm instead of the control law's choice.
    // Perturbing y therefore changes g but not the command, as the Hamiltonian gradient test
    // requires. The shape is rebuilt from the record's elements, not from y directly.
    StateVector ratesFor(const StateVector& y, const Vector3& u, double primerNorm) {
        EvaluationRecord record;
        evaluateState(0.0, y.data(), record);
        const EquinoctialShape shape(record.elements());
        StateVector out;
        ratesForCommand(shape, EquinoctialLongitudeTerms(shape, y[LONGITUDE]), record, u, primerNorm, 1.0, out.data());
        return out;
    }

    // The record must be filled by evaluateState before computeRates reads it; the longitude is
    // passed separately.
    StateVector rates(const StateVector& y) {
        EvaluationRecord record;
        evaluateState(0.0, y.data(), record);
        StateVector out;
        computeRates(y[LONGITUDE], record, out.data());
        return out;
    }
};

// The primer command at the longitude of y.
ThrustCommand command(const StateVector& y) {
    // The elements are read from the start of y and the seven costates from LAMBDA_SMA onward, so
    // y must have the full state layout.
    const EquinoctialShape shape(y.data());
    return primerCommand(shape, EquinoctialLongitudeTerms(shape, y[LONGITUDE]), y.data() + LAMBDA_SMA);
}

// Writes seven elements and seven costates, then fixes θ = 3, time = 0.25 and λtime = −1 for every
// test state. The remaining positions keep the array's uninitialised values.
StateVector state(double a, double ex, double ey, double hx, double hy, double L, double m,
                  const std::array<double, 7>& lambda) {
    StateVector y{a, ex, ey, hx, hy, L, m};
    for (int k = 0; k < 7; ++k)
        y[LAMBDA_SMA + k] = lambda[k];
    y[THETA] = 3.0;
    y[TIME] = 0.25;
    y[LAMBDA_TIME] = -1.0;
    return y;
}

// Seeded states with e < 0.9 and 5° ≤ i ≤ 175° and random costates.
std::vector<StateVector> randomStates(int count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0), costate(-1.0, 1.0);
    std::vector<StateVector> states;
    for (int n = 0; n < count; ++n) {
        const auto x = truth::randomElements(generator, 0.3, 3.0, 5.0, 175.0);
        std::array<double, 7> lambda;
        for (double& l : lambda)
            l = costate(generator);
        // L is uniform in [−π, π).
        const double L = truth::twoPi * (unit(generator) - 0.5);
        // Masses fall in [0.3, 1.3), well above the zero-mass threshold that evaluateState
        // enforces.
        states.push_back(state(x[0], x[1], x[2], x[3], x[4], L, 0.3 + unit(generator), lambda));
    }
    return states;
}

// Only the five slow elements a, ex, ey, hx, hy enter; the longitude and mass rows are left out,
// matching how D and λ̇m are formed.
double costateWeightedRate(const StateVector& y, const StateVector& rates) {
    double sum = 0.0;
    for (int k = 0; k < 5; ++k)
        sum += y[LAMBDA_SMA + k] * rates[k];
    return sum;
}

// With only λa nonzero on a circular equatorial orbit, the primer vector, and so the thrust, is
// tangential. Rates are per unit of longitude (row L is 1), so ȧ = 2 at a = 1 for every L, and ė
// turns with L as 2·(cos L, sin L).
TEST(TDynamicsEquinoctial, TangentialThrustOnACircularEquatorialOrbit) {
    OpenDynamics dynamics;
    for (double L : {0.0, 0.4, 1.7, -2.9}) {
        const StateVector out = dynamics.rates(state(1.0, 0, 0, 0, 0, L, 1.0, {0.8, 0, 0, 0, 0, 0, 0}));
        EXPECT_DOUBLE_EQ(out[SMA], 2.0);
        EXPECT_NEAR(out[EX], 2.0 * std::cos(L), 1e-15);
        EXPECT_NEAR(out[EY], 2.0 * std::sin(L), 1e-15);
        EXPECT_EQ(out[HX], 0.0);
        EXPECT_EQ(out[HY], 0.0);
        EXPECT_DOUBLE_EQ(out[LONGITUDE], 1.0);
        EXPECT_DOUBLE_EQ(out[MASS], -1.0 / exhaustVelocity);
        EXPECT_EQ(out[THETA], 0.0);
        EXPECT_EQ(out[TIME], 1.0);
    }
}

TEST(TDynamicsEquinoctial, OutOfPlaneThrustMovesOnlyTheInclinationVector) {
    OpenDynamics dynamics;
    for (double L : {0.0, 0.4, 1.7, -2.9}) {
        // λh along (cos L, sin L) puts the whole primer vector along W.
        const StateVector out =
            dynamics.rates(state(1.0, 0, 0, 0, 0, L, 1.0, {0, 0, 0, std::cos(L), std::sin(L), 0, 0}));
        EXPECT_EQ(out[SMA], 0.0);
        EXPECT_NEAR(out[EX], 0.0, 1e-16);
        EXPECT_NEAR(out[EY], 0.0, 1e-16);
        EXPECT_DOUBLE_EQ(out[HX], 0.5 * std::cos(L));
        EXPECT_DOUBLE_EQ(out[HY], 0.5 * std::sin(L));
    }
}

// Rows 0–5 against the element rates of a Cartesian thrust acceleration (finite differences of a classical
// conversion), for the direction that the control law chose.
TEST(TDynamicsEquinoctial, ElementRatesMatchCartesianThrustAcceleration) {
    OpenDynamics dynamics;
    // Seed 11 keeps the 100 states reproducible.
    for (const StateVector& y : randomStates(100, 11)) {
        const StateVector out = dynamics.rates(y);
        const Vector3 u = command(y).direction;
        const auto expected =
            truth::gaussRates({y[SMA], y[EX], y[EY], y[HX], y[HY], y[LONGITUDE]}, y[MASS], {u[0], u[1], u[2]});
        for (int k = 0; k < 6; ++k)
            EXPECT_TRUE(near(out[k], expected[k], 1e-7 * (1.0 + std::fabs(expected[SMA])))) << "row " << k;
    }
}

// Rows 7–11 are −∂(λ·g + D·ln L̇)/∂x with u, m and D held fixed: compared with central differences of the rates
// themselves (rows 0–5, checked against Cartesian truth above).
TEST(TDynamicsEquinoctial, CostateRatesAreFiniteDifferencesOfTheHamiltonian) {
    OpenDynamics dynamics;
    for (const StateVector& y : randomStates(200, 12)) {
        const StateVector out = dynamics.rates(y);
        const Vector3 u = command(y).direction;
        const double primerNorm = command(y).primerNorm;
        // D is the computed λL rate, held fixed in minusH so the difference isolates ∂/∂x with u,
        // m and D constant.
        const double D = out[LAMBDA_LONGITUDE];
        const auto minusH = [&](const StateVector& x) {
            const StateVector g = dynamics.ratesFor(x, u, primerNorm);
            return -(costateWeightedRate(x, g) + D * std::log(g[LONGITUDE]));
        };
        // Only the element rows a…hy are differenced; the longitude and mass costate rows are
        // checked separately.
        for (int k = SMA; k <= HY; ++k) {
            const double h = 1e-6;
            StateVector up = y, down = y;
            up[k] += h;
            down[k] -= h;
            const double expected = (minusH(up) - minusH(down)) / (2 * h);
            // The tolerance widens as e approaches 1. With e < 0.9 the factor 1/(1 − e) is at most
            // 10, so |H| = 2 gives a scale below 30.
            const double scale = (std::fabs(minusH(y)) + 1.0) / (1.0 - std::hypot(y[EX], y[EY]));
            EXPECT_NEAR(out[LAMBDA_SMA + k], expected, 1e-7 * scale) << "row " << LAMBDA_SMA + k;
        }
    }
}

// With the optimal direction λ·g = Φ/m, so D = 1 + λm·E − λ·g and λ̇m = λ·g/m.
TEST(TDynamicsEquinoctial, LongitudeAndMassCostateRatesUseThePrimerNorm) {
    OpenDynamics dynamics;
    for (const StateVector& y : randomStates(50, 13)) {
        const StateVector out = dynamics.rates(y);
        // The weighted sum uses the computed rates, so these checks tie λL, λm and the primer norm
        // to the same λ·g.
        const double weighted = costateWeightedRate(y, out);
        EXPECT_TRUE(near(out[LAMBDA_LONGITUDE], 1.0 + y[LAMBDA_MASS] / exhaustVelocity - weighted, 1e-12));
        EXPECT_TRUE(near(out[LAMBDA_MASS], weighted / y[MASS], 1e-12));
        EXPECT_TRUE(near(command(y).primerNorm, weighted * y[MASS], 1e-12));
    }
}

TEST(TDynamicsEquinoctial, EvaluateStateFillsTheRecord) {
    OpenDynamics dynamics;
    StateVector y;
    // Distinct values 1…STATE_SIZE make each copied position identifiable; the time of 16 shows
    // TIME is position 15.
    for (int k = 0; k < STATE_SIZE; ++k)
        y[k] = 1.0 + k;
    EvaluationRecord record;
    // Any slot still at −1 afterwards was never written, which the final loop checks.
    record.values.fill(-1.0);
    ASSERT_TRUE(dynamics.evaluateState(0.75, y.data(), record));
    EXPECT_EQ(record.time(), 16.0);
    EXPECT_EQ(record.independentVariable(), 0.75);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(record.elements()[k], y[k]);
        EXPECT_EQ(record.costates()[k], y[LAMBDA_SMA + k]);
    }
    EXPECT_EQ(record.mass(), y[MASS]);
    EXPECT_EQ(record.theta(), y[THETA]);
    EXPECT_EQ(record.timeCostate(), y[LAMBDA_TIME]);
    // Every position is written.
    for (double value : record.values)
        EXPECT_NE(value, -1.0);
}

// Returns the LtException message, or "no error". Exceptions of other types propagate to the test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const LtException& error) {
        return error.what();
    }
    return "no error";
}

TEST(TDynamicsEquinoctial, RefusesAZeroMass) {
    OpenDynamics dynamics;
    EvaluationRecord record;
    // A mass of 1e-15 is refused and 1e-14 accepted, so the zero-mass cut lies between them, for
    // both evaluateState and SetInitialConditions.
    StateVector y = state(1.0, 0, 0, 0, 0, 0.5, 1e-15, {1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(errorOf([&] { dynamics.evaluateState(0.0, y.data(), record); }), "TDynamicsEquinoctial: mass is zero!");
    EXPECT_EQ(errorOf([&] { dynamics.SetInitialConditions(y.data()); }),
              "TDynamicsEquinoctial: mass is zero in SetInitialConditions!");
    y[MASS] = 1e-14;
    EXPECT_NO_THROW(dynamics.evaluateState(0.0, y.data(), record));
    EXPECT_NO_THROW(dynamics.SetInitialConditions(y.data()));
}

TEST(TDynamicsEquinoctial, InitialConditionsWithAThrusterRecordResetTheThruster) {
    OpenDynamics dynamics;
    const StateVector y = state(1.5, 0.1, 0.2, 0.3, 0.4, 2.5, 0.9, {1, 2, 3, 4, 5, 6, 7});
    // The form with a thruster record reinitialises the thruster: canonical values become physical again.
    CanonicalUnits units;
    units.DU = 2.0;
    units.VU = 3.0;
    units.massUnit = 5.0;
    // Setting units first makes the canonical thrust differ from 0.2, so the reset below is
    // observable.
    dynamics.setUnits(units);
    EXPECT_NE(dynamics.thruster().thrustScaled(), 0.2);
    // The record's raw values, 0.2 and 8.0, replace the scaled ones without being rescaled by the
    // current units.
    dynamics.SetInitialConditions(y.data(), ThrusterData(0.2, 8.0));
    EXPECT_EQ(dynamics.thruster().thrustScaled(), 0.2);
    EXPECT_EQ(dynamics.thruster().exhaustVelocityScaled(), 8.0);
}

TEST(TDynamicsEquinoctial, CanonicalUnitsOfATransfer) {
    const double mu = 3.986004418e14, thrust = 0.5, g0Isp = 30000.0, mass = 1500.0;
    TDynamicsEquinoctial dynamics(mu, ThrusterData(thrust, g0Isp), std::make_unique<MinTimeOptimalControl>());
    EXPECT_EQ(dynamics.dynamicsType(), TDynamicsBase::EQUINOCTIAL);
    EXPECT_EQ(dynamics.muScaled(), mu);
    EXPECT_EQ(dynamics.getUnits().DU, 1.0);

    // transferUnits takes DU = 42165e3 m, μ, the mass and the thrust; the checks below trace each
    // derived unit from these inputs.
    dynamics.setUnits(transferUnits(42165e3, mu, mass, thrust));
    const CanonicalUnits units = dynamics.getUnits();
    EXPECT_EQ(units.DU, 42165e3);
    EXPECT_EQ(units.muUnit, mu);
    EXPECT_EQ(units.massUnit, mass);
    EXPECT_DOUBLE_EQ(units.VU, std::sqrt(mu / 42165e3));
    EXPECT_DOUBLE_EQ(units.thrustAccel, thrust / mass / (mu / (42165e3 * 42165e3)));
    EXPECT_DOUBLE_EQ(dynamics.muScaled(), 1.0);
    EXPECT_DOUBLE_EQ(dynamics.thruster().thrustScaled(), units.thrustAccel);
    EXPECT_DOUBLE_EQ(dynamics.thruster().exhaustVelocityScaled(), 1.0 / dynamics.invExhaustVelocity());
    // The canonical exhaust velocity is g0Isp/VU, and its inverse is the E that scales mass rates.
    EXPECT_DOUBLE_EQ(dynamics.invExhaustVelocity(), units.VU / g0Isp);
    // The ε-scaled time unit: √(DU³/μ)/ε, which is m0·VU/F.
    EXPECT_DOUBLE_EQ(daysPerTimeUnit(units) * 86400.0, mass * units.VU / thrust);
}

// A zero exhaust velocity and efficiency are accepted: only the mass-related values stop being finite.
TEST(TDynamicsEquinoctial, ZeroExhaustVelocityGivesAnInfiniteMassFlowWithoutError) {
    ThrusterData data(0.1, 0.0);
    // Both zero values reach the thruster without a constructor error.
    data.eff = 0.0;
    TDynamicsEquinoctial dynamics(1.0, data, std::make_unique<MinTimeOptimalControl>());
    dynamics.setUnits(transferUnits(1.0, 1.0, 1.0, 0.1));
    const StateVector y = state(1.0, 0.1, 0.0, 0.1, 0.0, 0.3, 1.0, {1, 0, 0, 0, 0, 0, 0});
    EvaluationRecord record;
    dynamics.evaluateState(0.0, y.data(), record);
    StateVector out;
    dynamics.computeRates(y[LONGITUDE], record, out.data());
    // Only the mass row diverges: the element and longitude rows stay finite.
    EXPECT_TRUE(std::isinf(out[MASS]));
    for (int k = SMA; k <= LONGITUDE; ++k)
        EXPECT_TRUE(std::isfinite(out[k])) << "row " << k;
}

TEST(TDynamicsEquinoctial, ThrusterErrorsEscapeTheConstructor) {
    ThrusterData data(0.5, 3000.0);
    data.propulsionType = ThrusterData::SOLAR_ELECTRIC_PROPULSION;
    // The thruster factory's LtException passes through the dynamics constructor unchanged.
    EXPECT_EQ(errorOf([&] { TDynamicsEquinoctial(1.0, data, std::make_unique<MinTimeOptimalControl>()); }),
              "SEP thruster is not implemented!\n");
}

} // namespace
