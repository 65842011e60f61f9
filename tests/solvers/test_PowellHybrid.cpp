#include "solvers/PowellHybrid.hpp"

#include "tests/solvers/Nleq1TestProblems.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

PowellHybridOptions options(int maxEvaluations = 200) {
    PowellHybridOptions o;
    o.maxEvaluations = maxEvaluations;
    return o;
}

} // namespace

TEST(PowellHybrid, FindsTheRootsOfClassicSystems) {
    const struct {
        std::string name;
        FunctionSystem system;
        std::vector<double> start;
        std::vector<double> root; // empty: only the residual is checked
    } cases[] = {
        {"Rosenbrock", rosenbrock(), {-1.2, 1.0}, {1.0, 1.0}},
        {"Powell badly scaled", powellBadlyScaled(), {0.0, 1.0}, {1.098159329699759e-5, 9.106146739866915}},
        {"Broyden tridiagonal", broydenTridiagonalBand(10), std::vector<double>(10, -1.0), {}},
    };
    for (auto c : cases) {
        std::vector<double> x = c.start;
        const PowellHybridResult result = solvePowellHybrid(c.system, c.system.n, x.data(), options());
        EXPECT_EQ(result.status, PowellHybridResult::converged) << c.name;
        EXPECT_LT(residualNorm(c.system, x), 1e-9) << c.name;
        EXPECT_LT(result.residualNorm, 1e-9) << c.name;
        EXPECT_EQ(result.evaluations, static_cast<int>(c.system.points.size())) << c.name;
        for (std::size_t i = 0; i < c.root.size(); ++i)
            EXPECT_NEAR(x[i], c.root[i], 1e-8 * std::max(1.0, std::fabs(c.root[i]))) << c.name;
    }
}

TEST(PowellHybrid, AFailedTrialEvaluationOnlyShortensTheStep) {
    // tanh(x) − 0.5 = 0 from a start where the slope is tiny: the first steps are huge and land where the residual
    // cannot be evaluated (x > 2); the solve still reaches the root atanh(0.5).
    FunctionSystem system(1, [](const double* x, double* f) {
        if (x[0] > 2.0)
            return 1;
        f[0] = std::tanh(x[0]) - 0.5;
        return 0;
    });
    double x = -1.5;
    const PowellHybridResult result = solvePowellHybrid(system, 1, &x, options());
    EXPECT_EQ(result.status, PowellHybridResult::converged);
    EXPECT_NEAR(x, std::atanh(0.5), 1e-10);
}

TEST(PowellHybrid, ReportsWhyItStopped) {
    FunctionSystem failsEverywhere(2, [](const double*, double*) { return 1; });
    std::vector<double> x{0.0, 0.0};
    EXPECT_EQ(solvePowellHybrid(failsEverywhere, 2, x.data(), options()).status, PowellHybridResult::evaluationFailure);

    FunctionSystem system = rosenbrock();
    x = {-1.2, 1.0};
    const PowellHybridResult limited = solvePowellHybrid(system, 2, x.data(), options(4));
    EXPECT_EQ(limited.status, PowellHybridResult::evaluationLimit);
    EXPECT_LE(limited.evaluations, 4 + 2); // the limit is checked between steps of at most one Jacobian

    // x² + 1 = 0 has no real root: the iteration ends at the minimum of the residual, not at a false root.
    FunctionSystem noRoot(1, [](const double* x, double* f) {
        f[0] = x[0] * x[0] + 1.0;
        return 0;
    });
    double y = 3.0;
    const PowellHybridResult stalled = solvePowellHybrid(noRoot, 1, &y, options());
    EXPECT_EQ(stalled.status, PowellHybridResult::noProgress);
    EXPECT_NEAR(stalled.residualNorm, 1.0, 1e-6);
}

// Residuals of a propagation carry its integration error, which changes from one point to the next without order: the
// solver comes to a root only to that accuracy and then stops making progress. Below acceptTolerance that stop is a
// root, whichever of the solver's tests ends the iteration. Here a linear system whose residuals carry 1e-8 of noise,
// a function of the bits of x, on which the iteration stops for want of progress at 1e-9 (not by the size of its
// steps): the solution is the linear one (100, 100) to the noise over the smallest singular value.
TEST(PowellHybrid, ARootKnownOnlyToTheAccuracyOfItsResidualsIsConverged) {
    const auto noise = [](const double* x) {
        std::uint64_t bits[2];
        std::memcpy(bits, x, sizeof bits);
        std::uint64_t h = bits[0] * 0x9E3779B97F4A7C15u ^ (bits[1] + 0x7F4A7C159E3779B9u);
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9u;
        h ^= h >> 29;
        return 1e-8 * (static_cast<double>(h >> 11) / 9007199254740992.0 * 2.0 - 1.0); // in [-1e-8, 1e-8)
    };
    FunctionSystem noisy(2, [&](const double* x, double* f) {
        f[0] = (2.0 * x[0] + x[1]) / 100.0 - 3.0 + noise(x);
        f[1] = (x[0] - x[1]) / 100.0 + 0.7 * noise(x);
        return 0;
    });
    std::vector<double> x{500.0, -400.0};
    const PowellHybridResult result = solvePowellHybrid(noisy, 2, x.data(), options());
    EXPECT_EQ(result.status, PowellHybridResult::converged);
    EXPECT_GT(result.residualNorm, PowellHybridOptions().residualTolerance);
    EXPECT_LE(result.residualNorm, PowellHybridOptions().acceptTolerance);
    EXPECT_NEAR(x[0], 100.0, 1e-5);
    EXPECT_NEAR(x[1], 100.0, 1e-5);
}
