// Minimum-time transfers with the Earth's J2, end to end: the solved costates are the sensitivities of the time of
// flight, the averaged Hamiltonian keeps its value along the solution, and an equatorial start feels J2.
#include "drivers/SolveDriver.hpp"

#include "control/AveragedProblemNlp.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "drivers/ShootingSetup.hpp"
#include "dynamics/EvaluationRecord.hpp"
#include "dynamics/StateLayout.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "propagation/StateNumericalPropagator.hpp"
#include "tests/support/Tolerance.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

constexpr double earthMu = 3.986004418e14;
constexpr double earthRadius = 6378137.0;
constexpr double earthJ2 = 1.08263e-3;
constexpr double geo = 42164137.0;
constexpr double g0 = 9.80665;
constexpr double degree = 3.141592653589793 / 180.0;

// A Keplerian orbit (m, rad) starting at the mean anomaly 0.
State orbit(double sma, double e, double inclination, double aop = 0.0, double raan = 0.0) {
    return State(sma, e, inclination, aop, raan, 0.0, nullptr, earthMu);
}

State gto(double inclination) {
    const double perigee = earthRadius + 250e3, apogee = earthRadius + 35786e3;
    return orbit(0.5 * (perigee + apogee), (apogee - perigee) / (apogee + perigee), inclination, 178.0 * degree);
}

struct Transfer {
    const char* name;
    State initial;
    State target;
    double mass, thrust, isp; // kg, N, s
};

// The examples' GTO to GEO and LEO at 28.5° to GEO; each also to a GEO tilted by 1° (an equatorial target gives its
// node nothing to rotate); and a GTO in the equator's plane, which J2 once left alone.
const Transfer transfers[] = {
    {"GTO to GEO", gto(6.0 * degree), orbit(geo, 0.0, 0.0), 1800.0, 0.35, 1800.0},
    {"GTO to tilted GEO", gto(6.0 * degree), orbit(geo, 0.0, 1.0 * degree, 0.0, 40.0 * degree), 1800.0, 0.35, 1800.0},
    {"equatorial GTO to GEO", gto(0.0), orbit(geo, 0.0, 0.0), 1800.0, 0.35, 1800.0},
    {"LEO to GEO", orbit(earthRadius + 500e3, 0.0005, 28.5 * degree, 90.0 * degree, 45.0 * degree),
     orbit(geo, 0.0, 0.0), 2000.0, 0.5, 3000.0},
    {"LEO to tilted GEO", orbit(earthRadius + 500e3, 0.0005, 28.5 * degree, 90.0 * degree, 45.0 * degree),
     orbit(geo, 0.0, 1.0 * degree, 0.0, 40.0 * degree), 2000.0, 0.5, 3000.0},
};

LtProblemDefinition definitionOf(const Transfer& transfer, double j2) {
    LtProblemDefinition definition;
    definition.mu = earthMu;
    definition.radius = earthRadius;
    definition.cj2 = j2;
    definition.spacecraft = SpacecraftData("test", ThrusterData(transfer.thrust, transfer.isp * g0), transfer.mass);
    definition.state0 = transfer.initial;
    definition.state0.mass = transfer.mass;
    definition.statef = transfer.target;
    definition.constraintType = C_ORBIT;
    return definition;
}

// Solved from the automatic guess, or from a warm start.
LtProblemSolution solve(const LtProblemDefinition& definition, const AveragedProblemNlp::Unknowns* start = nullptr) {
    LtProblemContext context;
    context.automaticGuess = true;
    context.rTol = 1e-11;
    LtProblemSolution solution;
    EXPECT_EQ(solveTransfer(definition, context, solution, false, nullptr, start), 0);
    return solution;
}

// The final state–costate vector of a solution, from one more shooting propagation.
std::array<double, STATE_SIZE> finalVector(const LtProblemDefinition& definition, const LtProblemSolution& solution) {
    ShootingSetup setup = buildShooting(definition, false);
    double residuals[AveragedProblemNlp::unknownCount];
    AveragedProblemNlp::Unknowns unknowns = solution.solution;
    EXPECT_EQ(setup.problem->computeFunction(AveragedProblemNlp::unknownCount, unknowns.data(), residuals), 0);
    return setup.problem->lastFinalState();
}

// The time of flight (days) of the shooting's propagation, whose costates are compared. The solution's duration comes
// from another propagation, at other tolerances: on the equatorial GTO the two differ by 1e-8 of the time, and the
// difference changes with the target enough to move the sensitivity by 2e-5.
double timeOfFlight(const std::array<double, STATE_SIZE>& final, const LtProblemSolution& solution) {
    return final[TIME] * solution.scales[UNIT_TIME_SCALE] / 86400.0;
}

// The time of flight's sensitivities to the target's semi-major axis (days per m), to the initial mass (days per kg)
// and to a rotation of the target's node (days per rad), by central differences of transfers solved anew from the
// solution, against the costates: the final λa, the initial λm with its sign changed, and the final costates' weight
// on the rotation of the eccentricity and inclination vectors, each taken with the time costate at −1 and in the
// days and SI units of the time of flight.
TEST(SolveDriverWithJ2, CostatesAreTheSensitivitiesOfTheTimeOfFlight) {
    for (const Transfer& transfer : transfers) {
        SCOPED_TRACE(transfer.name);
        const LtProblemDefinition definition = definitionOf(transfer, earthJ2);
        const LtProblemSolution solution = solve(definition);
        const auto final = finalVector(definition, solution);
        const double daysPerTime = -solution.scales[UNIT_TIME_SCALE] / 86400.0 / final[LAMBDA_TIME];
        const double bySma = daysPerTime * final[LAMBDA_SMA] / solution.scales[UNIT_LENGTH];
        const double byMass = -daysPerTime * solution.solution[5] / solution.scales[UNIT_MASS];
        const double byNode = daysPerTime * (-final[EY] * final[LAMBDA_EX] + final[EX] * final[LAMBDA_EY] -
                                             final[HY] * final[LAMBDA_HX] + final[HX] * final[LAMBDA_HY]);

        const auto perturbed = [&](double da, double dm, double dNode) {
            LtProblemDefinition changed = definition;
            const State& target = definition.statef;
            changed.statef = orbit(target.getSma() + da, target.getEccentricity(), target.getInclination(),
                                   target.getArgumentOfPericenter(), target.getRightAscensionOfAscendingNode() + dNode);
            changed.state0.mass += dm;
            changed.spacecraft.mass += dm;
            const LtProblemSolution neighbour = solve(changed, &solution.solution);
            return timeOfFlight(finalVector(changed, neighbour), neighbour);
        };
        const auto difference = [&](double da, double dm, double dNode) {
            return (perturbed(da, dm, dNode) - perturbed(-da, -dm, -dNode)) / (2.0 * (da + dm + dNode));
        };
        EXPECT_TRUE(nearMixed(difference(2e3, 0.0, 0.0), bySma, 0.0, 1e-6));
        EXPECT_TRUE(nearMixed(difference(0.0, 0.5, 0.0), byMass, 0.0, 1e-6));
        // Nothing to rotate on an equatorial target: both are zero to rounding.
        EXPECT_TRUE(nearMixed(difference(0.0, 0.0, 1e-3), byNode, 1e-9 * solution.duration, 1e-6));
    }
}

// The averaged Hamiltonian per unit of s does not depend on s: along the solution it keeps its value when the costate
// rows of the thrust and of J2 are its exact gradient, and the rate of the θ costate slot is −H, J2's part included.
// On a solution H is zero (the θ condition): its drift is measured against its time term λt·dt/ds. The first `end` of
// the transfer is propagated as a whole transfer with θ·end (H scales with θ).
TEST(SolveDriverWithJ2, TheAveragedHamiltonianIsConstantAlongTheSolution) {
    for (const Transfer& transfer : transfers) {
        SCOPED_TRACE(transfer.name);
        const LtProblemDefinition definition = definitionOf(transfer, earthJ2);
        const LtProblemSolution solution = solve(definition);
        ShootingSetup setup = buildShooting(definition, false);
        TDynamicsAveragedEquinoctial& dynamics = *setup.dynamics;
        std::array<double, 5> elements;
        for (int k = 0; k < 5; ++k)
            elements[k] = definition.state0.equinoctialA[k] / (k == SMA ? solution.scales[UNIT_LENGTH] : 1.0);
        const auto y0 = AveragedProblemNlp::startVector(elements.data(), 1.0, solution.solution);
        const auto rates = [&](const std::array<double, STATE_SIZE>& y) {
            EvaluationRecord record;
            dynamics.evaluateState(0.0, y.data(), record);
            std::array<double, STATE_SIZE> out;
            dynamics.computeRates(0.0, record, out.data());
            return out;
        };
        const double initial = -rates(y0)[LAMBDA_LONGITUDE];
        const double timeTerm = std::fabs(y0[LAMBDA_TIME]) * rates(y0)[TIME];
        for (double end : {0.25, 0.5, 0.75, 1.0}) {
            auto part = y0;
            part[THETA] *= end;
            StateNumericalPropagator propagator(dynamics);
            propagator.setTolerances(1e-12, 1e-12);
            ASSERT_EQ(propagator.propagate(0.0, part.data(), 1.0), 1);
            std::array<double, STATE_SIZE> y;
            propagator.getFinalState(y.data());
            EXPECT_TRUE(nearMixed(-rates(y)[LAMBDA_LONGITUDE] / end, initial, 1e-8 * timeTerm, 0.0)) << "at " << end;
        }
    }
}

// An equatorial GTO feels J2 as one inclined by a thousandth of a degree does: its pericentre drifts, and the transfer
// to GEO is shorter than without J2 by what J2 takes off the nearly equatorial one (J2 once left equatorial orbits
// alone: the transfer was the one without J2).
TEST(SolveDriverWithJ2, AnEquatorialStartFeelsJ2AsANearlyEquatorialOneDoes) {
    Transfer equatorial = transfers[2], nearlyEquatorial = transfers[2];
    nearlyEquatorial.initial = gto(1e-3 * degree);
    const double with = solve(definitionOf(equatorial, earthJ2)).duration;
    const double without = solve(definitionOf(equatorial, 0.0)).duration;
    const double nearly = solve(definitionOf(nearlyEquatorial, earthJ2)).duration;
    const double nearlyWithout = solve(definitionOf(nearlyEquatorial, 0.0)).duration;
    EXPECT_GT(std::fabs(with - without), 1e-7 * without);
    EXPECT_TRUE(nearMixed(with - without, nearly - nearlyWithout, 0.0, 1e-2));
}

} // namespace
