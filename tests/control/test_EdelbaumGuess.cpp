/*
 * Tests the Edelbaum estimate in two ways. First, edelbaumDeltaV must reproduce its closed forms:
 * the plain velocity difference for coplanar transfers, and the spread plane change for transfers
 * between equal velocities. Second, for four transfers between circular orbits, the unknowns from
 * edelbaumGuess are compared with the solution that a Powell hybrid solve reaches when started
 * from that same guess. The four transfers are one coplanar raise, two inclined raises and one
 * inclined descent. Each guessed unknown has to fall within a tolerance of its solved value. The
 * tolerance is relative, plus a small floor that scales with the largest unknown.
 */
#include "control/EdelbaumGuess.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "control/TerminalConstraints.hpp"
#include "dynamics/StateLayout.hpp"
#include "problem/State.hpp"
#include "solvers/PowellHybrid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double mu = 3.986004418e14;
constexpr double degree = 3.141592653589793 / 180.0;

} // namespace

TEST(EdelbaumGuess, DeltaVHasTheClosedFormsOfItsLimits) {
    // Coplanar: the velocity difference. Between equal velocities: the plane change spread over the spiral,
    // 2·v·sin(π·Δi/4).
    EXPECT_NEAR(edelbaumDeltaV(7.5, 3.1, 0.0), 4.4, 1e-14);
    // Swapping the two velocities gives the same result, because only their difference counts.
    EXPECT_NEAR(edelbaumDeltaV(3.1, 7.5, 0.0), 4.4, 1e-14);
    // Worked example: 10° is 0.1745 rad, π·0.1745/4 ≈ 0.137, sin ≈ 0.137, so the expected value is
    // about 6 × 0.137 ≈ 0.82.
    EXPECT_NEAR(edelbaumDeltaV(3.0, 3.0, 10.0 * degree), 2.0 * 3.0 * std::sin(3.141592653589793 * 10.0 * degree / 4.0),
                1e-14);
}

TEST(EdelbaumGuess, LandsNearTheSolvedCostatesOfCircularTransfers) {
    const struct {
        double a0, a1, inclination; // m, m, deg
    } cases[] = {{7000e3, 9000e3, 0.0}, {7000e3, 42164e3, 28.5}, {24000e3, 42164e3, 10.0}, {42164e3, 26560e3, 55.0}};
    for (const auto& c : cases) {
        TDynamicsAveragedEquinoctial dynamics(mu, ThrusterData(0.5, 3000.0 * 9.80665),
                                              std::make_unique<MinTimeOptimalControl>());
        dynamics.setUnits(transferUnits(c.a1, mu, 1000.0, 0.5));
        ConstraintOrbit constraint;
        AveragedProblemNlp problem(dynamics, &constraint);
        // Only the start orbit is inclined; the target is equatorial. The inclination reaches the
        // guess only through the HX and HY elements.
        const State initial(c.a0, 0.0, c.inclination * degree, 0.0, 0.0, 0.0, nullptr, mu);
        problem.setInitialState(initial.equinoctialA.data(), 1000.0);
        problem.setTarget(State(c.a1, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, mu));
        const double DU = dynamics.getUnits().DU;
        const CircularTransferEnds ends{c.a0 / DU, initial.equinoctialA[HX], initial.equinoctialA[HY], c.a1 / DU, 0.0,
                                        0.0};
        // The guess is kept apart from x because the solver overwrites x in place.
        const AveragedProblemNlp::Unknowns guess = edelbaumGuess(dynamics, ends);
        AveragedProblemNlp::Unknowns x = guess;
        ASSERT_EQ(solvePowellHybrid(problem, AveragedProblemNlp::unknownCount, x.data(), PowellHybridOptions()).status,
                  PowellHybridResult::converged);
        // Each variable within 5 % of its solved value, and those that vanish within 1e-3 of the largest.
        double largest = 0.0;
        for (double v : x)
            largest = std::max(largest, std::fabs(v));
        // For an unknown that solves to 0, the tolerance reduces to 1e-3 of the largest solved
        // unknown. For example, a largest unknown of 2 gives a tolerance of 0.002.
        for (int i = 0; i < AveragedProblemNlp::unknownCount; ++i)
            EXPECT_NEAR(guess[i], x[i], 0.05 * std::fabs(x[i]) + 1e-3 * largest)
                << "variable " << i << " of " << c.a0 << " m -> " << c.a1 << " m, " << c.inclination << " deg";
    }
}
