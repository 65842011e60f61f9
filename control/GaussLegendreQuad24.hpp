#pragma once

#include <array>

// The 24-point Gauss–Legendre rule on [−1, 1]: nodes in descending order, weights halved to sum to 1, so that
// Σ_j weights[j]·f(h·nodes[j]) is the mean of f over [−h, h] rather than its integral.
struct GaussLegendreQuad24 {
    static constexpr int pointCount = 24;
    static const std::array<double, pointCount>& ruleNodes();
    static const std::array<double, pointCount>& ruleWeights();
};
