#pragma once

#include "dynamics/TOptimalControlBase.hpp"

#include <array>

// The switching function ψ(L) = Φ(L)/m − λm·E of a frozen revolution, and the arcs where it is positive (where an
// objective that weighs the propellant fires the engine).
//
// Where they are: with B² = 1 + 2(ex·cos L + ey·sin L) + e² and O = 1 + ex·cos L + ey·sin L, the primer vector's
// components are trigonometric polynomials of degree one over B·O, B and O, so that T = Φ²·B²·O² is a trigonometric
// polynomial of degree four and D = B²·O² one of degree three. For c = m·λm·E > 0, ψ has the sign of G = T − c²·D;
// with t = tan((L − L₀)/2), G becomes a polynomial of degree eight, whose real roots are isolated through its
// derivatives (solvers/PolynomialRoots): none is lost, however close two of them lie, and each is placed to the last
// bits, then polished on G itself. L₀ is taken where G is far from zero, so that L₀ + π, the point t does not reach,
// is no root. For c ≤ 0, ψ > 0 wherever Φ > 0.
class SwitchingFunction {
public:
    explicit SwitchingFunction(const FrozenRevolution& revolution);

    // ψ at L, from the primer vector itself.
    double value(double L) const;
    // The arcs where ψ > 0: true when ψ is positive all round (arcs untouched); otherwise the arcs, in increasing
    // longitude from their start in (−π, π], none when ψ is nowhere positive.
    bool positiveArcs(ThrustArcs& arcs) const;
    // The value of ψ at its extremum nearest zero, with the sign (−1)^k, k the number of negative values among its
    // extrema: it changes sign, smoothly, wherever an extremum crosses zero (an arc of either sign appearing or
    // vanishing), extrema of a kind that a symmetry of the revolution makes equal counting once; a pair of extrema
    // born or gone together changes nothing.
    double arcMargin() const;
    // The least value of ψ over the revolution, and where it is.
    double minimum(double* where = nullptr) const;

    // G(L) (of the same sign as ψ where c > 0), from its trigonometric coefficients.
    double polynomial(double L) const;

private:
    static constexpr int degree = 4;
    using Coefficients = std::array<double, degree + 1>;
    // Σ_k c[k]·cos kL + s[k]·sin kL, k = 0…4, and its first two derivatives.
    struct Trigonometric {
        Coefficients c{}, s{};
        double at(double L, int derivative = 0) const;
        // The value from cos L and sin L.
        double at(double cosL, double sinL) const;
    };
    // The local extrema of Φ² = T/D round the revolution, refined; returns their count (at most `capacity`).
    static constexpr int extremaCapacity = 16;
    int extrema(double* longitudes) const;
    // Φ² at L, and its first and second derivatives along the orbit.
    void squaredPrimerNorm(double L, double& value, double& slope, double& curvature) const;
    // The roots of G round the revolution, sorted in (−π, π]; none for c ≤ 0.
    int roots(double* longitudes) const;

    Trigonometric T_, D_, G_;
    FrozenRevolution revolution_; // its shape and costates are the caller's
    double threshold_; // c = m·λm·E
};
