#include "control/ArcEventDetector.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "dynamics/CentralBodyShadow.hpp"
#include "dynamics/EvaluationRecord.hpp"
#include "orbit/SunDirection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using StateVector = std::array<double, STATE_SIZE>;

constexpr double mu = 3.986004418e14, bodyRadius = 6378137.0, geo = 42164e3;
constexpr double epoch = 2461120.1; // the March equinox of 2026

// The costates a crossing may move: those of a, ex, ey, hx, hy and the time.
constexpr int jumpingCostates[] = {LAMBDA_SMA, LAMBDA_EX, LAMBDA_EY, LAMBDA_HX, LAMBDA_HY, LAMBDA_TIME};

double costateNorm(const StateVector& y) {
    double sum = 0.0;
    for (int k : jumpingCostates)
        sum += y[k] * y[k];
    return std::sqrt(sum);
}

// A slightly eccentric orbit of GEO's size whose plane the Sun's motion tilts into the shadow, placed where a shadow
// arc appears on it, 1 N of thrust raising it out again: the margin's rate along the flow is the sum of the two, and
// with the mass the thrust's share changes until they cancel, where the trajectory grazes the shadow.
class GrazingCrossingTest : public ::testing::Test {
protected:
    GrazingCrossingTest() { dynamics.setUnits(transferUnits(geo, mu, 1500.0, 1.0)); }

    static AveragedEffects shadowOnly() {
        AveragedEffects effects;
        effects.push_back(std::make_unique<CentralBodyShadow>(bodyRadius, epoch));
        return effects;
    }

    // The orbit's normal turned by β from the Sun line towards the north, its node placed accordingly; the costates
    // turn the thrust along the orbit, so that the two sides' quadratures differ.
    StateVector orbitAtTilt(double beta, double mass) const {
        const Vector3 sun = sunDirection(epoch).direction;
        std::array<double, 3> k{-sun[2] * sun[0], -sun[2] * sun[1], 1.0 - sun[2] * sun[2]}; // ẑ without its ŝ part
        const double kNorm = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
        std::array<double, 3> normal;
        for (int c = 0; c < 3; ++c)
            normal[c] = std::sin(beta) * sun[c] + std::cos(beta) * k[c] / kNorm;
        const double i = std::acos(normal[2]), node = std::atan2(normal[0], -normal[1]);
        const double tanHalf = std::tan(i / 2.0);
        StateVector y{1.0, 0.04, -0.03, tanHalf * std::cos(node), tanHalf * std::sin(node), 0.0, mass};
        const double costates[7] = {1.2, 0.3, -0.2, 0.4, 0.1, 0.0, -0.3};
        std::copy(costates, costates + 7, y.begin() + LAMBDA_SMA);
        y[THETA] = 40.0;
        y[LAMBDA_TIME] = -1.05;
        return y;
    }

    double margin(const StateVector& y) const { return shadow.blockedArcMargin(y.data(), y[TIME]); }

    // The tilt at which the shadow arc appears, just on its side (margin ≤ 0), by bisection from one side to the other.
    double appearingTilt() const {
        double open = -0.3, blocked = -0.05; // below the Sun line: the least distance from the axis grows with |β|
        EXPECT_GT(margin(orbitAtTilt(open, 1.0)), 0.0);
        EXPECT_LT(margin(orbitAtTilt(blocked, 1.0)), 0.0);
        for (int n = 0; n < 200 && std::fabs(open - blocked) > 1e-16; ++n) {
            const double middle = 0.5 * (open + blocked);
            (margin(orbitAtTilt(middle, 1.0)) > 0.0 ? open : blocked) = middle;
        }
        return blocked;
    }

    StateVector rates(const StateVector& y, bool open) {
        dynamics.setBlockedArcIgnored(open);
        EvaluationRecord record;
        dynamics.evaluateState(0.0, y.data(), record);
        StateVector out;
        dynamics.computeRates(0.0, record, out.data());
        return out;
    }
    double hamiltonian(const StateVector& y, bool open) { return -rates(y, open)[LAMBDA_LONGITUDE]; }

    // The margin's rate along the flow of the blocked side, by central differences along it.
    double marginRate(const StateVector& y) {
        const StateVector f = rates(y, false);
        constexpr double h = 1e-7;
        StateVector up = y, down = y;
        for (int k = 0; k < STATE_SIZE; ++k) {
            up[k] += h * f[k];
            down[k] -= h * f[k];
        }
        return (margin(up) - margin(down)) / (2.0 * h);
    }

    TDynamicsAveragedEquinoctial dynamics{mu, ThrusterData(1.0, 2000.0 * 9.80665),
                                          std::make_unique<MinTimeOptimalControl>(), shadowOnly()};
    const AveragedEffect& shadow = *dynamics.effect("shadow");
};

// The costate jump that keeps the Hamiltonian continuous grows like the inverse of the margin's rate. On crossings
// that are not grazing it is taken whole: the Hamiltonian after it, on the new side's rule, equals the one before on
// the old side's but for the second order of the jump (about the whole step where the jump reaches 3e-4 of the
// costates here). Grazing, where the exact jump would exceed the bound, it never moves the costates by more than the
// bound, it falls with the rate towards nothing at tangency, and the Hamiltonian keeps at most the step of the two
// rules.
TEST_F(GrazingCrossingTest, TheCostateJumpIsExactOnCleanCrossingsAndBoundedWhenGrazing) {
    const double beta = appearingTilt();
    // The thrust's rates scale with 1/m, the time's do not: ġ(m) = A/m + B, zero at m = −A/B.
    const double rate1 = marginRate(orbitAtTilt(beta, 1.0)), rate2 = marginRate(orbitAtTilt(beta, 2.0));
    const double A = 2.0 * (rate1 - rate2), B = rate1 - A;
    const double grazingMass = -A / B;
    ASSERT_GT(grazingMass, 0.2);
    ASSERT_LT(grazingMass, 5.0);

    ArcEventDetector detector(dynamics, &shadow, false);
    const double bound = ArcEventDetector::maxRelativeCostateJump;
    struct Case {
        double offset;    // of the mass from the grazing one, relative: the margin's rate is about proportional
        double remaining; // the largest share of the Hamiltonian's step left after the jump
        bool grazing;
        // The share below 3 % of the last grazing case's, whose rate is 100 times larger. (Below 1e-5 the rate the
        // detector takes by differences of the margin is not resolved.)
        bool falls;
    };
    double exactShare = 0.0, exactRate = 0.0; // of the last crossing taken whole
    double grazingShare = 0.0;
    for (const Case& c : {Case{1.0, 1e-6, false, false}, Case{0.1, 1e-4, false, false}, Case{1e-2, 1e-3, false, false},
                          Case{1e-3, 0.05, false, false}, Case{1e-4, 1.0, true, false}, Case{1e-6, 1.0, true, true},
                          Case{1e-8, 1.0, true, false}}) {
        const StateVector before = orbitAtTilt(beta, grazingMass * (1.0 + c.offset));
        const double rate = marginRate(before);
        const double newSign = rate > 0.0 ? 1.0 : -1.0; // the side the flow enters
        const bool oldOpen = newSign < 0.0, newOpen = !oldOpen;
        StateVector after = before;
        detector.crossed(0.0, newSign, after.data());

        double moved = 0.0;
        for (int k : jumpingCostates)
            moved += (after[k] - before[k]) * (after[k] - before[k]);
        const double share = std::sqrt(moved) / costateNorm(before);
        const double step = hamiltonian(before, oldOpen) - hamiltonian(before, newOpen); // without a jump
        const double left = hamiltonian(before, oldOpen) - hamiltonian(after, newOpen);
        ASSERT_GT(std::fabs(step), 0.0) << c.offset;
        EXPECT_LE(share, bound * (1.0 + 1e-12)) << c.offset;
        EXPECT_LE(std::fabs(left), c.remaining * std::fabs(step)) << c.offset;
        if (!c.grazing) {
            exactShare = share;
            exactRate = rate;
            continue;
        }
        // The exact jump, inversely proportional to the rate, would be beyond the bound; the one taken falls with it.
        EXPECT_GT(exactShare * std::fabs(exactRate / rate), bound) << c.offset;
        if (c.falls) {
            EXPECT_LT(share, 0.03 * grazingShare) << c.offset;
        }
        grazingShare = share;
    }
}

} // namespace
