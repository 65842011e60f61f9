#pragma once

#include "control/GaussLegendreQuad.hpp"

// The 24-point Gauss–Legendre rule on [−1, 1]: nodes in descending order, weights halved to sum to 1.
class GaussLegendreQuad24 : public GaussLegendreQuad<24> {
public:
    // The rule itself, for averages that need no integrand object.
    static const std::array<double, 24>& ruleNodes();
    static const std::array<double, 24>& ruleWeights();

protected:
    explicit GaussLegendreQuad24(int dimension);
};
