#include "control/AveragedProblemNlp.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "control/TerminalConstraints.hpp"
#include "dynamics/StateLayout.hpp"
#include "problem/State.hpp"
#include "solvers/PowellHybrid.hpp"
#include "tests/support/QuietSolverOptions.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

constexpr double mu = 3.986004418e14;
constexpr double thrust = 0.5;
constexpr double exhaustVelocity = 3000.0 * 9.80665;
constexpr double initialMass = 1000.0;
constexpr double initialSma = 7000e3;
constexpr double targetSma = 9000e3;
constexpr int unknownCount = AveragedProblemNlp::unknownCount;
using Unknowns = AveragedProblemNlp::Unknowns;

// A coplanar raise between circular orbits without J2: about 900 m/s, 3 % of the mass.
struct Raise {
    Raise()
        : dynamics(mu, ThrusterData(thrust, exhaustVelocity), std::make_unique<MinTimeOptimalControl>()),
          problem((dynamics.setUnits(transferUnits(targetSma, mu, initialMass, thrust)), dynamics), &constraint) {
        problem.setInitialState(startElements, initialMass);
        problem.setTarget(State(targetSma, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, mu));
        problem.setBounds({-1, -1, -1, -1, -1, -1, 1e-6}, {1, 1, 1, 1, 1, 1, fullBurnTime});
    }

    static constexpr double startElements[5] = {initialSma, 0.0, 0.0, 0.0, 0.0};

    static constexpr double fullBurnTime = initialMass * exhaustVelocity / thrust;

    TDynamicsAveragedEquinoctial dynamics;
    ConstraintOrbit constraint;
    AveragedProblemNlp problem;
};

// Tangential thrust on the right number of revolutions: a guess near this raise's solution.
constexpr Unknowns nearSolution{0.7, 0.0, 0.0, 0.0, 0.0, -0.13, 0.16};

} // namespace

TEST(AveragedProblemNlp, SolvesACircularRaiseWithTheVelocityDifference) {
    Raise raise;
    Unknowns x = nearSolution, scaling{1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(raise.problem.solve(unknownCount, x.data(), scaling.data(), 1e-10, quietOptions()), 0);
    // Burn at constant exhaust velocity: the final mass of the rocket equation for |v0 − v1|.
    std::array<double, unknownCount> residuals;
    ASSERT_EQ(raise.problem.computeFunction(unknownCount, x.data(), residuals.data()), 0);
    for (double r : residuals)
        EXPECT_NEAR(r, 0.0, 1e-9);
    const double dv = std::sqrt(mu / initialSma) - std::sqrt(mu / targetSma);
    // The mass costate starts at minus the scaled time of flight: time unit m0·VU/F (seconds per scaled unit).
    const double burnTime = initialMass * exhaustVelocity / thrust * (1.0 - std::exp(-dv / exhaustVelocity));
    const double timeUnit = initialMass * std::sqrt(mu / targetSma) / thrust;
    EXPECT_NEAR(x[5], -burnTime / timeUnit, 1e-7);
}

TEST(AveragedProblemNlp, ClampsTheGuessIntoItsBoundsBeforeTheFirstEvaluation) {
    // A dry mass just below the initial mass stops the first propagation at once, so the solver ends on its first
    // residual and hands back the point it was given: the clamped guess. θ is bounded by burn times, here between half
    // and all of the full burn time, which convert to θ through the seconds per unit of θ, m0·VU/F. Like every
    // unknown, θ is first clamped against the bounds as given: a θ below them is lifted to the lower burn time in
    // seconds, which the converted upper bound then brings back.
    const double timeUnit = initialMass * std::sqrt(mu / targetSma) / thrust;
    const double upperTheta = Raise::fullBurnTime / timeUnit;
    const struct {
        Unknowns guess;
        double lowerBurnTime;
        Unknowns clamped;
    } cases[] = {
        {{5, -5, 0.5, 2, -2, 3, 1e9}, 1e-6, {1, -1, 0.5, 1, -1, 1, upperTheta}},
        {{0.1, 0.2, -0.3, 0.4, -0.5, 0.6, 3.0}, 1e-6, {0.1, 0.2, -0.3, 0.4, -0.5, 0.6, 3.0}},
        {{0.1, 0.2, -0.3, 0.4, -0.5, 0.6, -1.0},
         0.5 * Raise::fullBurnTime,
         {0.1, 0.2, -0.3, 0.4, -0.5, 0.6, upperTheta}},
    };
    for (const auto& c : cases) {
        Raise raise;
        raise.problem.setBounds({-1, -1, -1, -1, -1, -1, c.lowerBurnTime}, {1, 1, 1, 1, 1, 1, Raise::fullBurnTime});
        raise.problem.enableDryMassEvent(0.999999 * initialMass);
        Unknowns x = c.guess, scaling{1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(raise.problem.solve(unknownCount, x.data(), scaling.data(), 1e-8, quietOptions()), 82);
        for (int k = 0; k < unknownCount; ++k)
            EXPECT_NEAR(x[k], c.clamped[k], 1e-12 * std::fabs(c.clamped[k])) << k;
    }
}

// Every shooting starts at zero longitude, longitude costate and time, with the time costate −1 and the costates and θ
// of the unknowns.
TEST(AveragedProblemNlp, StartsFromZeroLongitudeLongitudeCostateAndTime) {
    const double elements[5] = {1.1, 0.1, -0.2, 0.3, 0.05};
    const Unknowns x{0.5, 0.4, 0.3, 0.2, 0.1, -0.6, 2.5};
    const AveragedProblemNlp::StateVector start = AveragedProblemNlp::startVector(elements, 0.9, x);
    const AveragedProblemNlp::StateVector expected{1.1, 0.1, -0.2, 0.3,  0.05, 0.0, 0.9,  0.5, 0.4, 0.3,
                                                   0.2, 0.1, 0.0,  -0.6, 2.5,  0.0, -1.0, 0.0, 0.0};
    EXPECT_EQ(start, expected);
}

TEST(AveragedProblemNlp, DryMassIsComparedAsAFractionOfTheInitialMass) {
    // The raise burns about 3 % of the mass: a dry mass of 98 % of it stops the run, one of 96 % does not.
    for (const auto& [dryMass, status] : {std::pair<double, int>{0.98 * initialMass, 2}, {0.96 * initialMass, 0}}) {
        Raise raise;
        raise.problem.enableDryMassEvent(dryMass);
        std::array<double, unknownCount> residuals;
        EXPECT_EQ(raise.problem.computeFunction(unknownCount, nearSolution.data(), residuals.data()), status)
            << dryMass;
    }
}

// The raise flown backwards is a root too: θ < 0 runs the longitude backwards, λa and λm change sign, and the
// spacecraft arrives with more mass than it started with. It solves the equations but is no transfer.
TEST(AveragedProblemNlp, ARootThatRunsTheTransferBackwardsIsNotPhysical) {
    Raise raise;
    Unknowns forward = nearSolution, backward{};
    PowellHybridOptions options;
    ASSERT_EQ(solvePowellHybrid(raise.problem, unknownCount, forward.data(), options).status,
              PowellHybridResult::converged);
    for (int i = 0; i < unknownCount; ++i)
        backward[i] = -forward[i];
    const PowellHybridResult mirrored = solvePowellHybrid(raise.problem, unknownCount, backward.data(), options);
    ASSERT_EQ(mirrored.status, PowellHybridResult::converged);
    EXPECT_LT(backward[6], 0.0);
    EXPECT_TRUE(raise.problem.isPhysical(forward));
    EXPECT_LT(raise.problem.lastFinalState()[MASS], 1.0);
    EXPECT_FALSE(raise.problem.isPhysical(backward));
}

// The raise needs 29.8 kg of its 1000 kg. With 965 kg of dry mass, trial points far beyond the solution run dry.
TEST(AveragedProblemNlp, DryMassEventWorksWhateverTheOrderOfSetUp) {
    Raise raise;
    Raise early; // the event enabled before the initial state is set
    early.problem.enableDryMassEvent(965.0);
    early.problem.setInitialState(Raise::startElements, initialMass);
    raise.problem.enableDryMassEvent(965.0);
    for (Raise* r : {&raise, &early}) {
        Unknowns x = nearSolution;
        std::array<double, unknownCount> residuals;
        EXPECT_EQ(r->problem.computeFunction(unknownCount, x.data(), residuals.data()), 0);
        x[6] *= 2.0; // twice the longitude: twice the propellant
        EXPECT_EQ(r->problem.computeFunction(unknownCount, x.data(), residuals.data()), 2);
        EXPECT_LE(r->problem.lastFinalState()[MASS], 0.965);
        EXPECT_GT(residuals[0], 0.0);
        EXPECT_LT(residuals[0], 1.0);
    }
}

// With 969.5 kg of dry mass (0.4 kg more propellant than the raise needs), the full Newton steps from this start
// overshoot the propellant: they are damped, and the iteration reaches the raise.
TEST(AveragedProblemNlp, ANewtonStepThatRunsDryIsDampedNotFatal) {
    Raise raise;
    raise.problem.enableDryMassEvent(969.5);
    Unknowns x{0.9, 0.0, 0.0, 0.0, 0.0, -0.13, 0.02}, scaling{1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(raise.problem.solve(unknownCount, x.data(), scaling.data(), 1e-10, quietOptions()), 0);
    for (int i = 0; i < unknownCount; ++i)
        EXPECT_NEAR(x[i], nearSolution[i], 0.01) << i;
}
