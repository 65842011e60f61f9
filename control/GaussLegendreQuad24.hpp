#pragma once

#include "control/GaussLegendreQuad.hpp"

// The 24-point Gauss–Legendre rule on [−1, 1]: nodes in descending order, weights halved to sum to 1.
class GaussLegendreQuad24 : public GaussLegendreQuad<24> {
protected:
    explicit GaussLegendreQuad24(int dimension);
};
