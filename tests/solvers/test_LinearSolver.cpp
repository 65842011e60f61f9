/*
 * Exercises LinearSolver, which scales a full or band matrix in place (prepare), factors it
 * (factor) and solves with the factors (solve), keeping its pivots in the caller's integer
 * workspace. The calls come in that order on the same array a. The right-hand side must be
 * multiplied by the row scales from prepare before solve. Results are checked against Eigen's
 * dense LU. Further tests cover a zero row under row scaling, an integer workspace one entry too
 * short, and singular matrices in both storage modes.
 */
#include "solvers/LinearSolver.hpp"

#include "tests/support/CapturedMessages.hpp"
#include <Eigen/Dense>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Integer positions in use before the pivots. A workspace of reservedInts + n entries holds n
// pivots, and one entry fewer makes factor fail.
constexpr int reservedInts = 50;

// Integer workspace as the Newton entry leaves it before the first factorisation.
std::vector<int> integerWorkspace(int length) {
    std::vector<int> intWork(length, 0);
    intWork[17] = reservedInts; // position 18: last integer position used
    return intWork;
}

struct Shape {
    int n, ml, mu;
};

// The scaled system (R A (-S)) t = R b has the solution t = -S^-1 A^-1 b for any row and column scaling.
TEST(LinearSolver, ScaledFullAndBandSystemsGiveTheUnscaledSolution) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    // The shapes are a 1x1 system, a tridiagonal one, an unsymmetric band and a purely upper band
    // (ml = 0). Adding 3 to each diagonal entry puts it in [2, 4].
    for (const Shape shape : {Shape{1, 0, 0}, Shape{4, 1, 1}, Shape{8, 2, 1}, Shape{6, 0, 2}}) {
        const int n = shape.n;
        Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
        for (int i = 0; i < n; ++i) {
            for (int j = std::max(0, i - shape.ml); j <= std::min(n - 1, i + shape.mu); ++j) {
                m(i, j) = value(rng) + (i == j ? 3.0 : 0.0);
            }
        }
        std::vector<double> scal(n), rhs(n);
        for (int i = 0; i < n; ++i) {
            scal[i] = std::pow(10.0, i % 3); // 1, 10, 100: scaling changes the numbers, not the solution
            rhs[i] = value(rng) * 1e3;
        }
        // The reference is the unscaled system solved by Eigen, before any band storage or scaling
        // is applied.
        const Eigen::VectorXd expected = m.partialPivLu().solve(Eigen::Map<Eigen::VectorXd>(rhs.data(), n));

        for (bool banded : {false, true}) {
            for (bool rowScaling : {false, true}) {
                // Band storage needs 2 ml + mu + 1 entries per row, e.g. 6 for n = 8, ml = 2, mu =
                // 1, while full storage uses n. Entries outside the band stay 0.
                const int m1 = banded ? 2 * shape.ml + shape.mu + 1 : n;
                std::vector<double> a(n * m1, 0.0);
                for (int i = 0; i < n; ++i) {
                    for (int j = 0; j < n; ++j) {
                        if (!banded) {
                            a[i * m1 + j] = m(i, j);
                        } else if (i - j <= shape.ml && j - i <= shape.mu) {
                            a[LinearSolver::generatorBandIndex(i, j, m1, shape.mu)] = m(i, j);
                        }
                    }
                }
                // Exactly enough integer workspace for n pivots.
                std::vector<int> intWork = integerWorkspace(reservedInts + n);
                // The 123 turns up at index 18 of the workspace after factor. The final 1 lets the
                // solver print messages, while 0 in IntegerWorkspaceMustHoldThePivots keeps it
                // silent.
                LinearSolver solver(n, m1, shape.ml, shape.mu, banded, intWork.data(), static_cast<int>(intWork.size()),
                                    123, 1);
                // Filled with -1 so that an unwritten entry is noticed: without row scaling,
                // prepare must set every entry to 1.
                std::vector<double> rowScale(n, -1.0);
                solver.prepare(a.data(), scal.data(), rowScale.data(), rowScaling);
                ASSERT_EQ(solver.factor(a.data()), 0);
                std::vector<double> t(n);
                for (int i = 0; i < n; ++i) {
                    // prepare scales only the rows of a, so the right-hand side takes the same row
                    // factors here before solve.
                    t[i] = rhs[i] * rowScale[i];
                    if (!rowScaling) {
                        EXPECT_EQ(rowScale[i], 1.0);
                    }
                }
                ASSERT_EQ(solver.solve(a.data(), t.data()), 0);
                for (int i = 0; i < n; ++i) {
                    // solve returns t for the column-scaled unknowns, and multiplying by -scal
                    // recovers x; e.g. scal = 100 turns t = -0.01 into x = 1.
                    EXPECT_NEAR(-scal[i] * t[i], expected(i), 1e-9 * (1.0 + std::fabs(expected(i))))
                        << "n " << n << " banded " << banded << " rowScaling " << rowScaling;
                }
                EXPECT_EQ(intWork[17], reservedInts + n); // the pivots are claimed
                EXPECT_EQ(intWork[18], 123);
            }
        }
    }
}

TEST(LinearSolver, RowScalingLeavesAZeroRowAlone) {
    // Rows of [[2, -4], [0, 0]] with scal = (1, 0.5): scaled rows (-2, 2) and (0, 0).
    std::vector<double> a = {2.0, -4.0, 0.0, 0.0};
    std::vector<int> intWork = integerWorkspace(60);
    LinearSolver solver(2, 2, 0, 0, false, intWork.data(), 60, 0, 1);
    const double scal[2] = {1.0, 0.5};
    double rowScale[2];
    solver.prepare(a.data(), scal, rowScale, true);
    // After column scaling row 0 is (-2, 2), so its scale is 1 / 2 = 0.5, which makes it (-1, 1).
    EXPECT_EQ(rowScale[0], 0.5);
    // The zero row has no nonzero entry to divide by and keeps scale 1.
    EXPECT_EQ(rowScale[1], 1.0);
    EXPECT_EQ(a, (std::vector<double>{-1.0, 1.0, 0.0, 0.0}));
}

TEST(LinearSolver, IntegerWorkspaceMustHoldThePivots) {
    for (int n : {1, 5}) {
        std::vector<double> a(n * n, 0.0);
        for (int i = 0; i < n; ++i) {
            a[i * n + i] = 1.0;
        }
        // With reservedInts + n entries, factor succeeds on the identity matrix.
        std::vector<int> enough = integerWorkspace(reservedInts + n);
        LinearSolver fits(n, n, 0, 0, false, enough.data(), reservedInts + n, 0, 1);
        EXPECT_EQ(fits.factor(a.data()), 0);

        std::vector<int> shortWork = integerWorkspace(reservedInts + n - 1);
        // With one entry short, factor fails and reports the one missing entry. It still records
        // reservedInts + n at index 17 and the constructor's 77 at index 18.
        LinearSolver tooShort(n, n, 0, 0, false, shortWork.data(), reservedInts + n - 1, 77, 1);
        captureMessages();
        EXPECT_EQ(tooShort.factor(a.data()), LinearSolver::integerWorkspaceTooShort);
        EXPECT_EQ(capturedMessages(),
                  " Insuffient workspace for linear solver. at least needed more needed :  Integer workspace :    1\n");
        EXPECT_EQ(shortWork[17], reservedInts + n);
        EXPECT_EQ(shortWork[18], 77);

        std::vector<int> noRoom = integerWorkspace(reservedInts);
        // With the message flag 0 the same shortfall fails without output.
        LinearSolver quiet(n, n, 0, 0, false, noRoom.data(), reservedInts, 0, 0);
        captureMessages();
        EXPECT_EQ(quiet.factor(a.data()), LinearSolver::integerWorkspaceTooShort);
        EXPECT_EQ(capturedMessages(), "");
    }
}

TEST(LinearSolver, SingularMatrices) {
    // Full storage has no singularity test: a zero column yields non-finite values, not a failure.
    std::vector<double> full = {1.0, 0.0, 2.0, 0.0};
    std::vector<int> intWork = integerWorkspace(60);
    LinearSolver dense(2, 2, 0, 0, false, intWork.data(), 60, 0, 1);
    EXPECT_EQ(dense.factor(full.data()), 0);
    double b[2] = {1.0, 1.0};
    EXPECT_EQ(dense.solve(full.data(), b), 0);
    EXPECT_FALSE(std::isfinite(b[0]) && std::isfinite(b[1]));

    // Band storage reports the zero pivot.
    const int n = 3, ml = 1, mu = 1, m1 = 2 * ml + mu + 1;
    std::vector<double> band(n * m1, 0.0);
    // Only (0, 0) and (2, 2) are set, so column 1 is zero and the band factorisation meets a zero
    // pivot.
    band[LinearSolver::generatorBandIndex(0, 0, m1, mu)] = 1.0;
    band[LinearSolver::generatorBandIndex(2, 2, m1, mu)] = 1.0;
    std::vector<int> bandWork = integerWorkspace(60);
    LinearSolver banded(n, m1, ml, mu, true, bandWork.data(), 60, 0, 1);
    const double scal[3] = {1.0, 1.0, 1.0};
    double rowScale[3];
    banded.prepare(band.data(), scal, rowScale, true);
    EXPECT_EQ(banded.factor(band.data()), LinearSolver::singularMatrix);
}

} // namespace
