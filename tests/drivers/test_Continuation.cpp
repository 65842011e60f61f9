#include "drivers/Continuation.hpp"

#include "drivers/ResultCodes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Unknowns = AveragedProblemNlp::Unknowns;

constexpr int failed = resultcode::noProgress;

// A family whose solution at parameter p (the DURATION component) is x(p) = (sin 3p, p², 0, ...). A solve succeeds,
// writing x(p) exactly, when its start lies within `reach` of it (the basin of a Newton solver) and p is at most
// `fold` (past a fold of the family there is no solution); every call is recorded.
struct SyntheticFamily {
    explicit SyntheticFamily(double reach, double fold = INFINITY) : reach(reach), fold(fold) {}

    double reach;
    double fold;
    struct Call {
        double p;
        Unknowns start;
        int evaluations;
        bool solved;
    };
    std::vector<Call> calls;

    static Unknowns solution(double p) { return {std::sin(3.0 * p), p * p, 0.0, 0.0, 0.0, 0.0, 0.0}; }

    int operator()(const HomotopyPoint& point, Unknowns& x, int evaluations) {
        const double p = point[DURATION];
        const Unknowns truth = solution(p);
        double distance = 0.0;
        for (int i = 0; i < AveragedProblemNlp::unknownCount; ++i)
            distance = std::max(distance, std::fabs(x[i] - truth[i]));
        const bool solved = p <= fold && distance < reach;
        calls.push_back({p, x, evaluations, solved});
        if (!solved)
            return failed;
        x = truth;
        return resultcode::solved;
    }
};

HomotopyPoint durations(double days) {
    HomotopyPoint point{};
    point[DURATION] = days;
    return point;
}

TEST(Continuation, AFailedStepIsHalvedAndRetriedAndTheSecantPredictsTheNext) {
    SyntheticFamily family{0.05};
    Unknowns x = SyntheticFamily::solution(0.0);
    const int code = continueSolution(
        "test", durations(0.0), durations(1.0), x,
        [&](const HomotopyPoint& p, Unknowns& u, int n) { return family(p, u, n); }, false);
    ASSERT_EQ(code, resultcode::solved);
    EXPECT_EQ(x, SyntheticFamily::solution(1.0));
    // The whole way first, from the start's solution: too far, then the half way, and so on.
    ASSERT_GE(family.calls.size(), 3u);
    EXPECT_EQ(family.calls[0].p, 1.0);
    EXPECT_FALSE(family.calls[0].solved);
    EXPECT_EQ(family.calls[1].p, 0.5);
    double solvedP = 0.0, lastStep = 0.0, solvedBefore = -1.0;
    for (size_t k = 0; k < family.calls.size(); ++k) {
        const SyntheticFamily::Call& call = family.calls[k];
        const double step = call.p - solvedP;
        if (k > 0) {
            // A failed step is retried with half of it, one that succeeded is followed by one twice as long.
            const double expected = family.calls[k - 1].solved ? 2.0 * lastStep : 0.5 * lastStep;
            EXPECT_EQ(step, std::min(expected, 1.0 - solvedP)) << "call " << k;
        }
        // The start: the last solution, or once two are known, the secant through them.
        Unknowns predicted = SyntheticFamily::solution(solvedP);
        if (solvedBefore >= 0.0) {
            const Unknowns older = SyntheticFamily::solution(solvedBefore);
            for (int i = 0; i < AveragedProblemNlp::unknownCount; ++i)
                predicted[i] += step / (solvedP - solvedBefore) * (predicted[i] - older[i]);
        }
        EXPECT_EQ(call.start, predicted) << "call " << k;
        if (call.solved) {
            solvedBefore = solvedP;
            solvedP = call.p;
        }
        lastStep = step;
    }
}

TEST(Continuation, AFoldEndsTheWayAtTheLastSolutionBeforeIt) {
    constexpr double fold = 0.7;
    SyntheticFamily family{1.0, fold};
    Unknowns x = SyntheticFamily::solution(0.0);
    const int code = continueSolution(
        "test", durations(0.0), durations(1.0), x,
        [&](const HomotopyPoint& p, Unknowns& u, int n) { return family(p, u, n); }, false);
    EXPECT_EQ(code, failed);
    // x holds the last solution, within the smallest step (1/64 of the way) below the fold.
    double last = -1.0;
    for (const SyntheticFamily::Call& call : family.calls)
        if (call.solved)
            last = std::max(last, call.p);
    EXPECT_LE(last, fold);
    EXPECT_GT(last, fold - 1.0 / 64.0);
    EXPECT_EQ(x, SyntheticFamily::solution(last));
    EXPECT_FALSE(family.calls.back().solved);
}

// Regression: the last point was from + 1·(to − from), a rounding away from `to` for some ends (30.12 days after
// 63.91: a minimum-propellant transfer solved at a duration a rounding off the one asked for).
TEST(Continuation, EveryParameterReachesItsEndExactly) {
    const double ends[][2] = {{63.91, 30.12}, {67.14, 12.81}, {30.13, 6.2}, {0.0, 1.0}};
    for (const auto& end : ends) {
        SyntheticFamily family{1e9};
        HomotopyPoint from = durations(end[0]), to = durations(end[1]);
        from[NODE_TURN] = -end[1];
        to[NODE_TURN] = end[0] / 3.0;
        Unknowns x = SyntheticFamily::solution(end[0]);
        ASSERT_EQ(continueSolution(
                      "test", from, to, x,
                      [&](const HomotopyPoint& p, Unknowns& u, int n) {
                          EXPECT_GT(n, 0);
                          if (p[DURATION] == end[1]) {
                              EXPECT_EQ(p, to);
                          }
                          return family(p, u, n);
                      },
                      false),
                  resultcode::solved);
        EXPECT_EQ(family.calls.back().p, end[1]) << end[0] << " to " << end[1];
    }
}

} // namespace
