#pragma once

#include <cmath>

// Factors of the Gauss equations of the equinoctial elements (semi-major axis first, canonical units, μ = 1) shared
// by the control law and the state–costate rates. They are split by what they depend on so that an orbit average
// computes the first set once and only the second at each longitude.

// The factors that do not change along the orbit.
struct EquinoctialShape {
    // elements: a, ex, ey, hx, hy.
    explicit EquinoctialShape(const double* elements)
        : a(elements[0]), ex(elements[1]), ey(elements[2]), hx(elements[3]), hy(elements[4]), sqrtA(std::sqrt(a)),
          a32(a * sqrtA), invA(1.0 / a), e2(ex * ex + ey * ey), eta(std::sqrt(1.0 - e2)), invEta(1.0 / eta),
          S(1.0 + hx * hx + hy * hy) {}

    double a, ex, ey, hx, hy;
    double sqrtA;
    double a32;  // a^(3/2)
    double invA; // 1/a
    double e2;   // ex² + ey²
    double eta;  // sqrt(1 − e²); not a number on a hyperbolic orbit
    double invEta;
    double S; // 1 + hx² + hy²
};

// The factors at one true longitude L.
struct EquinoctialLongitudeTerms {
    EquinoctialLongitudeTerms(const EquinoctialShape& shape, double longitude)
        : EquinoctialLongitudeTerms(shape, longitude, std::cos(longitude), std::sin(longitude)) {}

    // With cos L and sin L known already.
    EquinoctialLongitudeTerms(const EquinoctialShape& shape, double longitude, double cosL, double sinL)
        : L(longitude), cL(cosL), sL(sinL) {
        const double ex = shape.ex, ey = shape.ey;
        const double exy = ex * ex - ey * ey;
        B = std::sqrt(1.0 + 2.0 * (ex * cL + ey * sL) + shape.e2);
        O = 1.0 + ex * cL + ey * sL;
        M = 2.0 * ex * ey * cL - exy * sL + 2.0 * ey + sL;
        Q = exy * cL + 2.0 * ex * ey * sL + 2.0 * ex + cL;
        K = shape.hx * sL - shape.hy * cL;
    }

    double L, cL, sL;
    double B; // sqrt(1 + 2·ex·cL + 2·ey·sL + e²): the speed in units of sqrt(1/p)
    double O; // 1 + ex·cL + ey·sL = p/r
    double M; // in-plane normal-thrust factor of ex
    double Q; // in-plane normal-thrust factor of ey
    double K; // hx·sL − hy·cL, out-of-plane factor of ex and ey
};

// The Keplerian rate of the true longitude, L̇ = O²/(η³·a^(3/2)), and the partial derivatives of its logarithm; hx, hy
// and the mass do not enter it.
struct LongitudeRate {
    LongitudeRate(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms)
        : value(terms.O * terms.O * shape.invEta * shape.invEta * shape.invEta / shape.a32), logByA(-1.5 * shape.invA),
          logByEx(2.0 * terms.cL / terms.O + 3.0 * shape.ex * shape.invEta * shape.invEta),
          logByEy(2.0 * terms.sL / terms.O + 3.0 * shape.ey * shape.invEta * shape.invEta),
          logByL(2.0 * (shape.ey * terms.cL - shape.ex * terms.sL) / terms.O) {}

    double value;
    double logByA, logByEx, logByEy; // ∂(ln L̇)/∂a, ∂ex, ∂ey
    double logByL;                   // ∂(ln L̇)/∂L along the orbit
};
