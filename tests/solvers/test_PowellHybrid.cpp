#include "solvers/PowellHybrid.hpp"

#include "tests/solvers/Nleq1TestProblems.hpp"

#include <gtest/gtest.h>

#include <cmath>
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
