/*
 * Checks the LINPACK vector kernels against hand-worked results: unrolled loops, negative strides
 * walked from the far end, zero strides, nonpositive counts, and idamax's 1-based index with its
 * tie rule. The band LU pair is then checked against Eigen's dense LU for A x = b and A^T x = b on
 * random band matrices. randomBand and toBand build the same matrix in dense and in band form, and
 * dgbfa must factor before dgbsl solves with its factors and pivots. Zero pivots are expected to
 * be reported by their 1-based column.
 */
#include "solvers/Linpack.hpp"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

TEST(Linpack, DaxpyFollowsTheReferenceIncrements) {
    const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7};
    std::vector<double> y(7, 1.0);
    daxpy(7, 2.0, x.data(), 1, y.data(), 1); // seven elements: three in the clean-up, four unrolled
    // y = 2 x + 1 elementwise.
    EXPECT_EQ(y, (std::vector<double>{3, 5, 7, 9, 11, 13, 15}));

    // A negative increment walks its vector from the far end.
    std::vector<double> z(3, 0.0);
    // incx = -2 over three elements starts at x[4], so z takes 5, 3, 1.
    daxpy(3, 1.0, x.data(), -2, z.data(), 1);
    EXPECT_EQ(z, (std::vector<double>{5, 3, 1}));
    z.assign(3, 0.0);
    // A negative incy fills z from its end: z[2] = 1, z[1] = 2, z[0] = 3.
    daxpy(3, 1.0, x.data(), 1, z.data(), -1);
    EXPECT_EQ(z, (std::vector<double>{3, 2, 1}));

    // Count <= 0 or multiplier 0: nothing is touched, not even by 0 * inf.
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> infinite = {inf, inf};
    std::vector<double> w = {1, 2};
    daxpy(2, 0.0, infinite.data(), 1, w.data(), 1);
    daxpy(0, 1.0, infinite.data(), 1, w.data(), 1);
    daxpy(-1, 1.0, infinite.data(), 1, w.data(), 1);
    EXPECT_EQ(w, (std::vector<double>{1, 2}));
}

TEST(Linpack, DdotDscalIdamaxEdgeRules) {
    const std::vector<double> x = {1, -2, 3, -4, 5};
    const std::vector<double> y = {1, 1, 1, 1, 1};
    // 1 - 2 + 3 - 4 + 5 = 3, while zero and negative counts give 0.
    EXPECT_EQ(ddot(5, x.data(), 1, y.data(), 1), 3.0);
    EXPECT_EQ(ddot(0, x.data(), 1, y.data(), 1), 0.0);
    EXPECT_EQ(ddot(-3, x.data(), 1, y.data(), 1), 0.0);
    // Elements 1, 3, 5 meet the same elements in reverse order: 5 + 9 + 5 = 19.
    EXPECT_EQ(ddot(3, x.data(), 2, x.data(), -2), 1.0 * 5 + 3 * 3 + 5 * 1);

    std::vector<double> s = {1, 2, 3, 4, 5};
    // Stride 2 scales only s[0], s[2] and s[4].
    dscal(3, 2.0, s.data(), 2);
    EXPECT_EQ(s, (std::vector<double>{2, 2, 6, 4, 10}));
    // A zero stride, a negative stride and a zero count each leave s unchanged.
    dscal(3, 2.0, s.data(), 0);
    dscal(3, 2.0, s.data(), -1);
    dscal(0, 2.0, s.data(), 1);
    EXPECT_EQ(s, (std::vector<double>{2, 2, 6, 4, 10}));
    dscal(5, -1.0, s.data(), 1);
    EXPECT_EQ(s, (std::vector<double>{-2, -2, -6, -4, -10}));

    // idamax returns a 1-based position, and 0 when the count is below 1 or the stride is not
    // positive.
    EXPECT_EQ(idamax(0, x.data(), 1), 0);
    EXPECT_EQ(idamax(3, x.data(), 0), 0);
    EXPECT_EQ(idamax(1, x.data(), 1), 1);
    // |5| is the largest magnitude, at position 5.
    EXPECT_EQ(idamax(5, x.data(), 1), 5);
    EXPECT_EQ(idamax(2, x.data(), 2), 2); // elements 1 and 3
    const std::vector<double> ties = {1, -3, 3, 2};
    EXPECT_EQ(idamax(4, ties.data(), 1), 2); // the first of equal magnitudes
}

// Dense matrix with the given bandwidths and random band entries.
Eigen::MatrixXd randomBand(int n, int ml, int mu, std::mt19937& rng) {
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    Eigen::MatrixXd m = Eigen::MatrixXd::Zero(n, n);
    // Only entries with -ml <= j - i <= mu are drawn; the rest stay 0.
    for (int i = 0; i < n; ++i) {
        for (int j = std::max(0, i - ml); j <= std::min(n - 1, i + mu); ++j) {
            m(i, j) = value(rng);
        }
    }
    return m;
}

// Column-major band form: column j starts at abd[j * lda] and entry (i, j) sits in row ml + mu + i
// - j, so the diagonal is row ml + mu. For example, ml = mu = 1 gives lda = 4 with the diagonal in
// row 2. The top ml rows are left for the fill-in the factorisation writes.
std::vector<double> toBand(const Eigen::MatrixXd& m, int ml, int mu) {
    const int n = static_cast<int>(m.rows());
    const int lda = 2 * ml + mu + 1;
    std::vector<double> abd(lda * n, std::nan("")); // entries outside the band must not be read
    for (int j = 0; j < n; ++j) {
        for (int i = std::max(0, j - mu); i <= std::min(n - 1, j + ml); ++i) {
            abd[j * lda + ml + mu + i - j] = m(i, j);
        }
    }
    return abd;
}

TEST(Linpack, BandFactorisationSolvesLikeDenseLu) {
    std::mt19937 rng(20240917);
    struct Shape {
        int n, ml, mu;
    };
    // The shapes include 1x1, a pure lower band, a pure upper band and a full band (ml = mu = n -
    // 1 for n = 7).
    for (const Shape shape : {Shape{1, 0, 0}, Shape{2, 1, 0}, Shape{5, 1, 1}, Shape{12, 2, 1}, Shape{12, 0, 3},
                              Shape{9, 3, 0}, Shape{7, 6, 6}}) {
        const Eigen::MatrixXd m = randomBand(shape.n, shape.ml, shape.mu, rng);
        const Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(shape.n, 1.0, 2.0);
        std::vector<double> abd = toBand(m, shape.ml, shape.mu);
        std::vector<int> pivots(shape.n);
        // dgbfa returns 0 when no pivot is zero and overwrites abd with the factors that both
        // solves below use.
        ASSERT_EQ(dgbfa(abd.data(), 2 * shape.ml + shape.mu + 1, shape.n, shape.ml, shape.mu, pivots.data()), 0);
        // job 0 solves with the matrix and job 1 with its transpose, as the expected systems show.
        for (int job : {0, 1}) {
            const Eigen::MatrixXd system = job == 0 ? Eigen::MatrixXd(m) : Eigen::MatrixXd(m.transpose());
            const Eigen::VectorXd expected = system.partialPivLu().solve(b);
            std::vector<double> x(b.data(), b.data() + shape.n);
            // x enters as b and leaves as the solution.
            dgbsl(abd.data(), 2 * shape.ml + shape.mu + 1, shape.n, shape.ml, shape.mu, pivots.data(), x.data(), job);
            for (int i = 0; i < shape.n; ++i) {
                EXPECT_NEAR(x[i], expected(i), 1e-10 * (1.0 + std::fabs(expected(i))))
                    << "n " << shape.n << " ml " << shape.ml << " mu " << shape.mu << " job " << job << " i " << i;
            }
        }
    }
}

TEST(Linpack, ZeroPivotIsReported) {
    // Column 2 (1-based) is zero: the second pivot vanishes.
    Eigen::MatrixXd m(3, 3);
    // The rows are (2, 0, 0), (1, 0, 1) and (0, 0, 3).
    m << 2, 0, 0, 1, 0, 1, 0, 0, 3;
    std::vector<double> abd = toBand(m, 1, 1);
    // The NaN padding becomes 0, so the zero column, not a NaN, is what dgbfa meets.
    for (double& v : abd) {
        v = std::isnan(v) ? 0.0 : v;
    }
    std::vector<int> pivots(3);
    // The result is the 1-based column of the vanishing pivot.
    EXPECT_EQ(dgbfa(abd.data(), 4, 3, 1, 1, pivots.data()), 2);

    // A zero last diagonal element is found by the final test.
    Eigen::MatrixXd last(2, 2);
    last << 1, 0, 0, 0;
    std::vector<double> band = toBand(last, 0, 0);
    std::vector<int> two(2);
    // With ml = mu = 0 the band is one row holding the diagonal (1, 0), and the result names
    // column 2.
    EXPECT_EQ(dgbfa(band.data(), 1, 2, 0, 0, two.data()), 2);
}

} // namespace
