#include "dynamics/ZonalPerturbation.hpp"

#include "dynamics/EvaluationRecord.hpp"
#include "dynamics/StateLayout.hpp"

#include "orbit/OrvaneException.hpp"

#include <cmath>

namespace {
constexpr int minimumOrder = 2;
constexpr int maximumOrder = 6;
// Coefficients below the double epsilon (2⁻⁵²) count as zero.
constexpr double negligible = 2.220446049250313e-16;
} // namespace

ZonalPerturbation::ZonalPerturbation(double coefficient, int order, double radius, double mu)
    : zonalCoefficient_(coefficient), radius_(radius), coefficient_(0.0), coefficientScaled_(0.0), order_(order),
      mu_(mu), muScaled_(mu) {
    coefficient_ = coefficient * radiusPower(radius);
    coefficientScaled_ = coefficient_;
    if (static_cast<unsigned>(order - minimumOrder) > static_cast<unsigned>(maximumOrder - minimumOrder))
        throw OrvaneException("Invalid order for zonal perturbation. 2 <= order <= 6.\n");
}

void ZonalPerturbation::setStrength(double strength) {
    coefficient_ = strength * zonalCoefficient_ * radiusPower(radius_);
    coefficientScaled_ = coefficient_ / radiusPower(distanceUnit_);
}

void ZonalPerturbation::setUnits(const CanonicalUnits& units) {
    rescale(units.DU, units.muUnit);
    thrustAccel_ = units.thrustAccel;
}

void ZonalPerturbation::addRates(const EvaluationRecord& record, double* out) const {
    if (std::fabs(coefficient_) < negligible)
        return;
    const double* x = record.elements();
    const double* l = record.costates();
    const double a = x[SMA], ex = x[EX], ey = x[EY], hx = x[HX], hy = x[HY];
    const double lEx = l[LAMBDA_EX - LAMBDA_SMA], lEy = l[LAMBDA_EY - LAMBDA_SMA];
    const double lHx = l[LAMBDA_HX - LAMBDA_SMA], lHy = l[LAMBDA_HY - LAMBDA_SMA];

    const double eta2 = 1.0 - ex * ex - ey * ey;
    const double S = 1.0 + hx * hx + hy * hy;
    const double c = 2.0 / S - 1.0; // cos i = (1 − x²)/(1 + x²), x = tan(i/2)
    // The textbook rates ω̇ = k·(5c² − 1)/(a^(7/2)·η⁴), Ω̇ = −2k·c/(a^(7/2)·η⁴), k = ¾·√μ·J·R², times dt/ds =
    // (θ/ε)·a^(3/2)/√μ: √μ cancels, and per unit of s they are β·(5c² − 1) and −2β·c.
    const double beta = 0.75 * coefficientScaled_ * record.theta() / (thrustAccel_ * a * a * eta2 * eta2);
    const double perigee = beta * (5.0 * c * c - 2.0 * c - 1.0); // ϖ = ω + Ω
    const double node = -2.0 * beta * c;

    // H = ϖ'·E + Ω'·N with the rotation weights of the eccentricity and the inclination vectors.
    const double E = ex * lEy - ey * lEx;
    const double N = hx * lHy - hy * lHx;
    const double H = perigee * E + node * N;

    out[EX] -= perigee * ey;
    out[EY] += perigee * ex;
    out[HX] -= node * hy;
    out[HY] += node * hx;

    // β ∝ a⁻² (a^(−7/2) of the rates, a^(3/2) of dt/ds) and ∝ η⁻⁴ = (1 − ex² − ey²)⁻².
    out[LAMBDA_SMA] += 2.0 * H / a;
    const double byEta = 4.0 * H / eta2;
    out[LAMBDA_EX] -= byEta * ex + perigee * lEy;
    out[LAMBDA_EY] -= byEta * ey - perigee * lEx;
    // hx, hy enter through c (∂c/∂hx = −4hx/S²) and through N.
    const double byC = beta * ((10.0 * c - 2.0) * E - 2.0 * N);
    const double byX2 = -4.0 * byC / (S * S); // ∂H/∂hx over hx, through c
    out[LAMBDA_HX] -= byX2 * hx + node * lHy;
    out[LAMBDA_HY] -= byX2 * hy - node * lHx;
    // The θ condition: the λL row integrates −H.
    out[LAMBDA_LONGITUDE] -= H;
}

double ZonalPerturbation::radiusPower(double radius) const {
    return order_ == minimumOrder ? radius * radius : std::pow(radius, order_);
}

void ZonalPerturbation::rescale(double distanceUnit, double muUnit) {
    distanceUnit_ = distanceUnit;
    muScaled_ = mu_ / muUnit;
    coefficientScaled_ = coefficient_ / radiusPower(distanceUnit);
}
