/*
 * Checks the 24-point Gauss–Legendre rule against independent evaluation of P24. The nodes must be
 * its roots, in descending order and exactly symmetric. The weights must be the Gauss weights
 * halved, so they sum to 1. The rule must give the exact mean of x^k for every k up to 47.
 */
#include "control/GaussLegendreQuad24.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// P_n and P_n' by the three-term recurrence.
void legendre(int n, double x, double& p, double& dp) {
    double previous = 1.0;
    // The recurrence starts from P0 = 1 and P1 = x, so it is valid only for n ≥ 2.
    p = x;
    for (int k = 2; k <= n; ++k) {
        const double next = ((2 * k - 1) * x * p - (k - 1) * previous) / k;
        previous = p;
        p = next;
    }
    // Uses (x² − 1)·P_n' = n·(x·P_n − P_{n−1}). This is undefined at ±1, but every node lies
    // strictly inside the interval.
    dp = n * (x * p - previous) / (x * x - 1.0);
}

using Rule = GaussLegendreQuad24;

TEST(GaussLegendreQuad24, NodesAreTheRootsOfP24InDescendingOrderAndWeightsAreHalved) {
    ASSERT_EQ(Rule::pointCount, 24);
    const auto& x = Rule::ruleNodes();
    const auto& w = Rule::ruleWeights();
    double sum = 0.0;
    for (int j = 0; j < 24; ++j) {
        double p, dp;
        legendre(24, x[j], p, dp);
        EXPECT_NEAR(p, 0.0, 1e-14) << "node " << j;
        // The standard weight is 2/((1 − x²)·P'²); the rule stores half of it.
        EXPECT_NEAR(w[j], 1.0 / ((1.0 - x[j] * x[j]) * dp * dp), 1e-15) << "weight " << j;
        EXPECT_EQ(x[j], -x[23 - j]);
        EXPECT_EQ(w[j], w[23 - j]);
        if (j > 0) {
            EXPECT_LT(x[j], x[j - 1]);
        }
        sum += w[j];
    }
    EXPECT_NEAR(sum, 1.0, 1e-15);
}

// The mean of x^k over [−1, 1] is exact up to degree 47.
TEST(GaussLegendreQuad24, AveragesPolynomialsUpToDegree47Exactly) {
    for (int k = 0; k <= 47; ++k) {
        double mean = 0.0;
        for (int j = 0; j < 24; ++j)
            mean += Rule::ruleWeights()[j] * std::pow(Rule::ruleNodes()[j], k);
        // Odd powers average to 0. Even powers average to 1/(k+1), for example 1/3 for k = 2.
        const double exact = k % 2 ? 0.0 : 1.0 / (k + 1);
        EXPECT_NEAR(mean, exact, 1e-15) << "degree " << k;
    }
}

} // namespace
