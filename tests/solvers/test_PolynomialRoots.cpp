#include "solvers/PolynomialRoots.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// Coefficients (lowest first) of lead·Π(t − root) times the quadratic factors t² + q (q > 0, no real root).
std::vector<double> fromRoots(double lead, std::initializer_list<double> roots, std::initializer_list<double> q = {}) {
    std::vector<double> c{lead};
    const auto multiply = [&c](std::initializer_list<double> factor) { // factor lowest first
        std::vector<double> product(c.size() + factor.size() - 1, 0.0);
        for (std::size_t i = 0; i < c.size(); ++i) {
            std::size_t j = 0;
            for (double f : factor)
                product[i + j++] += c[i] * f;
        }
        c = product;
    };
    for (double r : roots)
        multiply({-r, 1.0});
    for (double v : q)
        multiply({v, 0.0, 1.0});
    return c;
}

// The sign changes of a polynomial on [lo, hi], the way a caller combines the two functions.
std::vector<double> signChanges(const std::vector<double>& c, double lo, double hi) {
    const int degree = static_cast<int>(c.size()) - 1;
    double points[maxPolynomialDegree + 1];
    const int count = monotoneBreakpoints(c.data(), degree, lo, hi, points);
    std::vector<double> roots;
    for (int k = 1; k < count; ++k) {
        EXPECT_LT(points[k - 1], points[k]);
        if ((polynomialValue(c.data(), degree, points[k - 1]) < 0.0) !=
            (polynomialValue(c.data(), degree, points[k]) < 0.0))
            roots.push_back(rootInMonotoneBracket(c.data(), degree, points[k - 1], points[k]));
    }
    return roots;
}

TEST(PolynomialRoots, SignChangesOfPolynomialsWithKnownRoots) {
    struct Case {
        const char* what;
        std::vector<double> coefficients;
        std::vector<double> expected; // in [−1, 1]
        double tolerance;             // the conditioning of the roots of the rounded coefficients
    };
    const Case cases[] = {
        {"linear", fromRoots(2.0, {0.25}), {0.25}, 1e-15},
        {"quadratic without real roots", fromRoots(1.0, {}, {0.5}), {}, 0.0},
        {"cubic", fromRoots(1.0, {-0.6, 0.2, 0.7}), {-0.6, 0.2, 0.7}, 1e-15},
        {"cubic with vanishing leading coefficient", {-0.25, 0.0, 1.0, 0.0}, {-0.5, 0.5}, 1e-15},
        {"quartic, two roots outside", fromRoots(-3.0, {-0.9, 0.1, 1.5, 7.0}), {-0.9, 0.1}, 1e-15},
        {"close pair", fromRoots(1.0, {0.3, 0.3 + 1e-7}, {1.0}), {0.3, 0.3 + 1e-7}, 1e-8},
        {"double root touches zero", fromRoots(1.0, {0.3, 0.3, -0.5}, {2.0}), {-0.5}, 1e-15},
        {"triple root crosses zero (known to the cube root of the rounding)",
         fromRoots(1.0, {0.2, 0.2, 0.2, 0.9}),
         {0.2, 0.9},
         1e-5},
        {"sextic, five roots inside",
         fromRoots(0.5, {-0.95, -0.5, 0.0, 0.4, 0.8, 3.0}),
         {-0.95, -0.5, 0.0, 0.4, 0.8},
         1e-14},
        {"octic, six roots inside and a close pair",
         fromRoots(-2.0, {-0.9, -0.3, 0.1, 0.1 + 1e-6, 0.5, 0.85}, {0.2}),
         {-0.9, -0.3, 0.1, 0.1 + 1e-6, 0.5, 0.85},
         1e-10},
        {"tiny coefficients", fromRoots(1e-30, {-0.7, 0.6}, {0.1}), {-0.7, 0.6}, 1e-15},
        {"vanishing leading coefficient", {0.5, -1.0, 0.0, 0.0, 0.0}, {0.5}, 1e-15},
    };
    for (const Case& c : cases) {
        const std::vector<double> roots = signChanges(c.coefficients, -1.0, 1.0);
        ASSERT_EQ(roots.size(), c.expected.size()) << c.what;
        for (std::size_t k = 0; k < roots.size(); ++k)
            EXPECT_NEAR(roots[k], c.expected[k], c.tolerance) << c.what << " root " << k;
    }
}

// The values at the breakpoints bound the polynomial between them: a dense scan finds no value below the least of
// two neighbours nor above the greatest.
TEST(PolynomialRoots, MonotoneBetweenBreakpoints) {
    const std::vector<double> c = fromRoots(1.0, {-0.9, -0.5, -0.1, 0.3, 0.6, 0.65});
    double points[maxPolynomialDegree + 1];
    const int count = monotoneBreakpoints(c.data(), 6, -1.0, 1.0, points);
    EXPECT_EQ(count, 7); // the sextic turns five times inside
    for (int k = 1; k < count; ++k) {
        const double a = polynomialValue(c.data(), 6, points[k - 1]), b = polynomialValue(c.data(), 6, points[k]);
        for (int j = 1; j < 100; ++j) {
            const double t = points[k - 1] + (points[k] - points[k - 1]) * j / 100.0;
            const double v = polynomialValue(c.data(), 6, t);
            EXPECT_LE(v, std::fmax(a, b) + 1e-15);
            EXPECT_GE(v, std::fmin(a, b) - 1e-15);
        }
    }
}

// Zero counts as positive: a root at the end of the bracket is found there, and a polynomial that touches zero
// from above without crossing has no sign change.
TEST(PolynomialRoots, ZeroAtTheEndOfTheBracket) {
    const std::vector<double> c = fromRoots(1.0, {0.5});
    EXPECT_NEAR(rootInMonotoneBracket(c.data(), 1, -1.0, 0.5), 0.5, 1e-15);
    EXPECT_TRUE(signChanges(fromRoots(1.0, {-1.0, -1.0}), -1.0, 1.0).empty());
}

} // namespace
