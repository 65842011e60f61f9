// Minimum-propellant transfers at a fixed time, solved without a guess, against what optimality says of them: the
// sensitivity of the final mass to the imposed duration, the constant averaged Hamiltonian, and the end of the front at
// the minimum time.
#include "control/ArcEventDetector.hpp"
#include "control/MinTimeOptimalControl.hpp"
#include "control/TransferModel.hpp"
#include "drivers/Objective.hpp"
#include "drivers/ResultCodes.hpp"
#include "drivers/ShootingSetup.hpp"
#include "drivers/SolveDriver.hpp"
#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/PrimerVector.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "propagation/StateNumericalPropagator.hpp"
#include "tests/support/Tolerance.hpp"

#include "tests/support/CapturedMessages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double earthMu = 3.986004418e14;
constexpr double g0 = 9.80665;
constexpr double pi = 3.141592653589793;
using StateVector = AveragedProblemNlp::StateVector;

// GTO (250 x 35786 km, 6 deg) to GEO without J2: 1800 kg, 0.35 N, Isp 1800 s, the whole orbit imposed.
LtProblemDefinition gtoToGeo(int objective, double days) {
    LtProblemDefinition definition;
    definition.mu = earthMu;
    definition.radius = 6378137.0;
    definition.spacecraft = SpacecraftData("test", ThrusterData(0.35, 1800.0 * g0), 1800.0);
    const double perigee = 6378137.0 + 250e3, apogee = 6378137.0 + 35786e3;
    definition.state0 = State(0.5 * (perigee + apogee), (apogee - perigee) / (apogee + perigee), 6.0 * pi / 180.0,
                              178.0 * pi / 180.0, 0.0, 0.0, nullptr, earthMu);
    definition.state0.mass = 1800.0;
    definition.statef = State(42164137.0, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
    definition.constraintType = C_ORBIT;
    definition.objtype = static_cast<OBJECTIVE_TYPE>(objective);
    definition.transferDuration = days;
    return definition;
}

// From 7000 km at 28.5 deg to a circular equatorial orbit of 20000 km without J2: 1000 kg, 1 N, Isp 2000 s. Nearly
// circular all the way: the 24-point rule resolves its revolutions to the rounding.
LtProblemDefinition raiseWithPlaneChange(int objective, double days) {
    LtProblemDefinition definition = gtoToGeo(objective, days);
    definition.spacecraft = SpacecraftData("test", ThrusterData(1.0, 2000.0 * g0), 1000.0);
    definition.state0 = State(7000e3, 0.0, 28.5 * pi / 180.0, 0.0, 0.0, 0.0, nullptr, earthMu);
    definition.state0.mass = 1000.0;
    definition.statef = State(20000e3, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
    return definition;
}

LtProblemSolution solve(const LtProblemDefinition& definition,
                        const AveragedProblemNlp::Unknowns* warmStart = nullptr) {
    LtProblemContext context;
    context.automaticGuess = true;
    LtProblemSolution solution;
    captureMessages();
    const int result = solveTransfer(definition, context, solution, false, nullptr, warmStart);
    capturedMessages();
    EXPECT_EQ(result, 0) << "code " << solution.res;
    return solution;
}

// The final state–costate vector of a solution, from one more shooting propagation.
StateVector finalState(const LtProblemDefinition& definition, const LtProblemSolution& solution) {
    ShootingSetup setup = buildShooting(definition, false);
    AveragedProblemNlp::Unknowns x = solution.solution;
    double residuals[AveragedProblemNlp::unknownCount];
    EXPECT_EQ(setup.problem->computeFunction(AveragedProblemNlp::unknownCount, x.data(), residuals), 0);
    return setup.problem->lastFinalState();
}

class MinimumPropellantTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fastest_ = solve(gtoToGeo(MIN_TIME, 0.0));
        fastestRaise_ = solve(raiseWithPlaneChange(MIN_TIME, 0.0));
    }
    static LtProblemSolution fastest_, fastestRaise_;
};
LtProblemSolution MinimumPropellantTest::fastest_, MinimumPropellantTest::fastestRaise_;

// The price of time: with the final time imposed, the best final mass m*(τf) changes with τf by −λt(1)/λm(1), in the
// scaled units (λt the time costate, −1 throughout without eclipses): in kilograms per day,
// massUnit/daysPerTimeUnit/λm(1). Against central differences of transfers solved anew at τf·(1 ± 1e-4). (The
// costate rates hold the ends of the thrust arcs fixed, exact in the continuous model: on nearly circular revolutions
// the 24-point rule makes that exact to the rounding; on a GTO's it leaves about 2e-5.)
TEST_F(MinimumPropellantTest, TheFinalMassCostateIsThePriceOfTheImposedDuration) {
    const double days = 1.2 * fastestRaise_.duration;
    const LtProblemDefinition definition = raiseWithPlaneChange(MIN_PROPELLANT, days);
    const LtProblemSolution solution = solve(definition);
    ASSERT_NEAR(solution.duration, days, 1e-6 * days);
    EXPECT_GT(solution.minimumTimePropellant, solution.dm);
    const StateVector final = finalState(definition, solution);
    ASSERT_GT(final[LAMBDA_MASS], 0.0);
    const CanonicalUnits units = transferUnits(definition);
    const double predicted = -final[LAMBDA_TIME] / final[LAMBDA_MASS] * units.massUnit / daysPerTimeUnit(units);
    // As the solve reports it, from its final propagation (integrated more finely than the shooting).
    EXPECT_NEAR(solution.savingPerDay, predicted, 1e-6 * predicted);

    const double step = 1e-4 * days;
    double finalMass[2];
    for (int side = 0; side < 2; ++side) {
        LtProblemDefinition neighbour = definition;
        neighbour.transferDuration = days + (side ? step : -step);
        finalMass[side] = 1000.0 - solve(neighbour, &solution.solution).dm;
    }
    EXPECT_TRUE(nearMixed((finalMass[1] - finalMass[0]) / (2.0 * step), predicted, 0.0, 1e-5))
        << (finalMass[1] - finalMass[0]) / (2.0 * step) << " kg/day against " << predicted;
}

// Nothing in the averaged equations depends on s: along a solution the averaged Hamiltonian keeps its value, zero at
// an extremal whose final longitude is free, while its coasts open, close and move. Where the rules of the average
// change (a first coast opening inside revolutions that thrust all round ends the whole revolution's rule) H steps by
// what the two rules differ, and keeps its new value after (see ArcEventDetector::crossed). The first part of the
// transfer is the transfer with θ scaled down; H (the negated rate of the θ costate slot) scales with θ. Nearly
// circular revolutions: the ends of the arcs, held fixed by the costate rates, move H only by what the 24-point rule
// leaves unresolved, 1e-5 of it on a GTO's revolutions.
TEST_F(MinimumPropellantTest, TheAveragedHamiltonianIsConstantAlongASolution) {
    const struct {
        double durationFactor;
        std::vector<double> ends; // of parts of the transfer over which H keeps one value
    } plateaus[] = {{2.0, {0.0, 0.25, 0.5, 0.75, 1.0}}, {1.05, {0.0, 0.25, 0.5, 0.7}}, {1.05, {0.9, 0.95, 1.0}}};
    double solvedFactor = 0.0;
    LtProblemSolution solution;
    for (const auto& plateau : plateaus) {
        const LtProblemDefinition definition =
            raiseWithPlaneChange(MIN_PROPELLANT, plateau.durationFactor * fastestRaise_.duration);
        if (plateau.durationFactor != solvedFactor) {
            solution = solve(definition);
            solvedFactor = plateau.durationFactor;
        }
        const CanonicalUnits units = transferUnits(definition);
        const auto dynamics =
            makeAveragedDynamics(definition, units, objectiveOf(definition).controlLaw(definition, units));
        const auto detector = ArcEventDetector::of(*dynamics);
        const State::Elements& start = definition.state0.equinoctialA;
        const double elements[5] = {start[0] / dynamics->getUnits().DU, start[1], start[2], start[3], start[4]};
        const StateVector y0 = AveragedProblemNlp::startVector(elements, 1.0, solution.solution);
        const auto perTheta = [&](const StateVector& y) {
            EvaluationRecord record;
            dynamics->evaluateState(0.0, y.data(), record);
            StateVector rates;
            dynamics->computeRates(0.0, record, rates.data());
            return std::array<double, 2>{-rates[LAMBDA_LONGITUDE] / y[THETA], rates[TIME] / y[THETA]};
        };
        const double scale = perTheta(y0)[1]; // the time per unit of θ
        std::vector<double> values;
        for (double end : plateau.ends) {
            StateVector y = y0;
            if (end > 0.0) {
                StateVector part = y0;
                part[THETA] *= end;
                StateNumericalPropagator propagator(*dynamics);
                propagator.setTolerances(1e-12, 1e-12);
                propagator.setBreakpointDetector(detector.get());
                ASSERT_EQ(propagator.propagate(0.0, part.data(), 1.0), 1);
                propagator.getFinalState(y.data());
            }
            values.push_back(perTheta(y)[0]);
        }
        for (double value : values)
            EXPECT_NEAR(value, values.front(), 1e-8 * scale) << plateau.durationFactor;
        if (plateau.durationFactor == 2.0) {
            EXPECT_NEAR(values.front(), 0.0, 1e-8 * scale); // no change of rules: zero all along
        }
    }
}

// Just above the minimum time the transfer is the minimum-time one with a first, short coast: the propellant is the
// minimum-time propellant, less what the front's finite slope saves, and λm(1) is κ* = ψ_min/(E·(1 − ψ_min)), where
// the family of the minimum-time extremal, λx = (1 + κE)·λx_mt and λm = κ + (1 + κE)·λm_mt, first opens a coast
// (ψ_min the least of ψ = Φ/m − λm·E along the minimum-time transfer, looked for here on a grid in s and L).
TEST_F(MinimumPropellantTest, JustAboveTheMinimumTimeItIsTheMinimumTimeTransferWithAShortCoast) {
    const LtProblemDefinition definition = gtoToGeo(MIN_PROPELLANT, fastest_.duration * (1.0 + 1e-6));
    const LtProblemSolution solution = solve(definition);
    EXPECT_TRUE(nearMixed(solution.dm, fastest_.dm, 0.0, 1e-5)) << solution.dm << " kg against " << fastest_.dm;
    EXPECT_TRUE(nearMixed(solution.minimumDuration, fastest_.duration, 0.0, 1e-9));

    const LtProblemDefinition timeDefinition = gtoToGeo(MIN_TIME, 0.0);
    const auto dynamics =
        makeAveragedDynamics(timeDefinition, transferUnits(timeDefinition), std::make_unique<MinTimeOptimalControl>());
    const State::Elements& start = timeDefinition.state0.equinoctialA;
    const double elements[5] = {start[0] / dynamics->getUnits().DU, start[1], start[2], start[3], start[4]};
    StateVector y = AveragedProblemNlp::startVector(elements, 1.0, fastest_.solution);
    const double E = dynamics->invExhaustVelocity();
    double least = std::numeric_limits<double>::infinity();
    StateNumericalPropagator propagator(*dynamics);
    propagator.setTolerances(1e-11, 1e-11);
    constexpr int steps = 400, longitudes = 720;
    for (int k = 0; k <= steps; ++k) {
        if (k > 0) {
            propagator.propagate((k - 1.0) / steps, y.data(), static_cast<double>(k) / steps);
            propagator.getFinalState(y.data());
        }
        const EquinoctialShape shape(y.data());
        for (int j = 0; j < longitudes; ++j) {
            const double L = -pi + 2.0 * pi * j / longitudes;
            const double phi =
                primerCommand(shape, EquinoctialLongitudeTerms(shape, L), y.data() + LAMBDA_SMA).primerNorm;
            least = std::min(least, phi / y[MASS] - y[LAMBDA_MASS] * E);
        }
    }
    const double kappa = least / (E * (1.0 - least));
    EXPECT_NEAR(finalState(definition, solution)[LAMBDA_MASS], kappa, 1e-2 * kappa);
}

// A duration shorter than the minimum time is no transfer: the solve says so, and how long the shortest one takes.
TEST_F(MinimumPropellantTest, ADurationShorterThanTheMinimumTimeIsRefusedWithTheMinimumTime) {
    LtProblemContext context;
    context.automaticGuess = true;
    LtProblemSolution solution;
    captureMessages();
    EXPECT_EQ(solveTransfer(gtoToGeo(MIN_PROPELLANT, 0.9 * fastest_.duration), context, solution, false), -1);
    capturedMessages();
    EXPECT_EQ(solution.res, resultcode::durationTooShort);
    EXPECT_TRUE(nearMixed(solution.minimumDuration, fastest_.duration, 0.0, 1e-9));
}

} // namespace
