/*
 * Computes the thrust direction of the equinoctial costate system from the primer vector, the rate
 * of its norm along the orbit, and two angles of a direction for reporting. primerCommand and
 * primerNormRate read the same EquinoctialShape and EquinoctialLongitudeTerms factors, and
 * primerNormRate expects the direction that primerCommand returned for those factors and costates.
 * Failures throw LtException with the elements in the message.
 */
#include "dynamics/PrimerVector.hpp"

#include "orbit/Constants.hpp"

#include "dynamics/EquinoctialTerms.hpp"
#include "problem/LtException.hpp"

#include <cmath>
#include <cstdio>

namespace {
// Size of the message buffer; snprintf truncates anything longer.
constexpr int messageBound = 255;
using constants::pi;
constexpr double halfTurnDegrees = 180.0;
} // namespace

ThrustCommand primerCommand(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms,
                            const double* costates) {
    const double a = shape.a, ex = shape.ex, ey = shape.ey, hx = shape.hx, hy = shape.hy, L = terms.L;
    char text[messageBound];
    // e² = 1 is let through: it fails below as a NaN direction.
    if (shape.e2 > 1.0) {
        std::snprintf(text, sizeof text,
                      "Command is not valid for hyperbolic orbit!.\n   sma = %f, ex=%f, ey=%f, hx=%f, hy=%f, L=%f\n", a,
                      ex, ey, hx, hy, L);
        throw LtException(text);
    }
    const double lA = costates[0], lEx = costates[1], lEy = costates[2], lHx = costates[3], lHy = costates[4];
    const double cL = terms.cL, sL = terms.sL;
    const double sqrtA = shape.sqrtA;
    // ρ = η/B is the factor the T and N columns share; its inverse scales the λa term.
    const double rho = shape.eta / terms.B;
    const double sqrtAOverW = sqrtA / terms.O;

    // Costate-weighted columns of the Gauss equations in T, N and W. λL is not weighted: the out-of-plane thrust term
    // of the longitude rate does not enter the direction.
    const double uT = 2.0 * sqrtA * (rho * ((cL + ex) * lEx + (sL + ey) * lEy) + (a / rho) * lA);
    const double uN = rho * sqrtAOverW * (terms.Q * lEy - terms.M * lEx);
    const double uW =
        shape.eta * sqrtAOverW * (0.5 * shape.S * (cL * lHx + sL * lHy) + terms.K * (ex * lEy - ey * lEx));

    // When p = 0, n is zero and k infinite, so each component is 0·∞ = NaN, which the check below
    // turns into an exception.
    const double n = std::sqrt(uT * uT + uN * uN + uW * uW);
    const double k = 1.0 / n;
    const Vector3 u{k * uT, k * uN, k * uW};
    if (std::isnan(u[0]) || std::isnan(u[1]) || std::isnan(u[2])) {
        std::snprintf(
            text, sizeof text,
            "Command contains NaN!.\n   sma = %f, ex=%f, ey=%f, hx=%f, hy=%f, L=%f\n   lambda = %f %f %f %f %f "
            "%f\n    f = [%f %f %f]\n",
            a, ex, ey, hx, hy, L, lA, lEx, lEy, lHx, lHy, costates[5], uT, uN, uW);
        throw LtException(text);
    }
    return {u, n};
}

double primerNormRate(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms, const double* costates,
                      const Vector3& u) {
    const double a = shape.a, ex = shape.ex, ey = shape.ey, hx = shape.hx, hy = shape.hy;
    const double lA = costates[0], lEx = costates[1], lEy = costates[2], lHx = costates[3], lHy = costates[4];
    const double cL = terms.cL, sL = terms.sL, B = terms.B, O = terms.O;
    const double sqrtA = shape.sqrtA;
    // Derivatives along the orbit of the factors of the primer's columns.
    const double dO = ey * cL - ex * sL;
    // From B² = 2·O − 1 + e², d(B²)/dL = 2·dO, so dB/dL = dO/B and d(ln B)/dL = dO/B².
    const double dLogB = dO / (B * B); // B·dB/dL = dO/dL
    const double rho = shape.eta / B;
    // η does not vary along the orbit, so dρ/dL = −ρ·d(ln B)/dL.
    const double dRho = -rho * dLogB;
    const double exy = ex * ex - ey * ey;
    const double dM = -2.0 * ex * ey * sL - exy * cL + cL;
    const double dQ = -exy * sL + 2.0 * ex * ey * cL - sL;
    const double dK = hx * cL + hy * sL;

    const double inPlane = (cL + ex) * lEx + (sL + ey) * lEy;
    const double dInPlane = cL * lEy - sL * lEx;
    // a/ρ = a·B/η, so its rate along the orbit is (a/ρ)·d(ln B)/dL.
    const double dT = 2.0 * sqrtA * (dRho * inPlane + rho * dInPlane + (a / rho) * dLogB * lA);

    const double normal = terms.Q * lEy - terms.M * lEx;
    const double dNormal = dQ * lEy - dM * lEx;
    const double invO = 1.0 / O;
    // Product and quotient rule on √a·ρ·normal/O.
    const double dN = sqrtA * invO * ((dRho - rho * dO * invO) * normal + rho * dNormal);

    const double eccentricityWeight = ex * lEy - ey * lEx;
    const double outOfPlane = 0.5 * shape.S * (cL * lHx + sL * lHy) + terms.K * eccentricityWeight;
    const double dOutOfPlane = 0.5 * shape.S * (cL * lHy - sL * lHx) + dK * eccentricityWeight;
    // Quotient rule on η·√a·outOfPlane/O.
    const double dW = shape.eta * sqrtA * invO * (dOutOfPlane - outOfPlane * dO * invO);

    return u[0] * dT + u[1] * dN + u[2] * dW;
}

double inPlaneAngle(const Vector3& u) {
    return std::atan2(u[1], u[0]) * halfTurnDegrees / pi;
}

double outOfPlaneAngle(const Vector3& u) {
    // With u along W the in-plane length is zero and atan of ±∞ gives ±90; a zero u gives NaN.
    return std::atan(u[2] / std::sqrt(u[0] * u[0] + u[1] * u[1])) * halfTurnDegrees / pi;
}
