#pragma once

#include <array>
#include <vector>

// Gauss–Legendre quadrature with N nodes of a vector-valued integrand, supplied by the derived class through
// evaluateIntegrand. The weights are stored halved (they sum to 1), so that Σ_j weights[j]·f(h·nodes[j]) is the mean
// of f over [−h, h] rather than its integral.
template <int N> class GaussLegendreQuad {
public:
    static constexpr int pointCount = N;

    virtual ~GaussLegendreQuad() = default;

    // Writes the `dimension` integrand values at x into values.
    virtual void evaluateIntegrand(double x, double* values) = 0;

    int nodeCount() const { return N; }
    int dimension() const { return static_cast<int>(values_.size()); }
    const std::array<double, N>& nodes() const { return nodes_; }
    const std::array<double, N>& weights() const { return weights_; }

protected:
    GaussLegendreQuad(const std::array<double, N>& nodes, const std::array<double, N>& weights, int dimension)
        : nodes_(nodes), weights_(weights), values_(dimension) {}

    // Scratch for one integrand evaluation, allocated once.
    double* values() { return values_.data(); }

private:
    std::array<double, N> nodes_;
    std::array<double, N> weights_;
    std::vector<double> values_;
};
