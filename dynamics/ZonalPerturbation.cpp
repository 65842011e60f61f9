#include "dynamics/ZonalPerturbation.hpp"

#include "dynamics/EvaluationRecord.hpp"
#include "dynamics/StateLayout.hpp"

#include "orbit/OrvaneException.hpp"

#include <cmath>

namespace {
constexpr int minimumOrder = 2;
constexpr int maximumOrder = 6;
// Coefficients and inclinations below the double epsilon (2⁻⁵²) count as zero.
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
    double zonalRates[STATE_SIZE];
    if (!secularRates(record.elements(), record.costates(), zonalRates))
        return;
    // The secular rates are per unit time; dt/ds = (1/n)·(θ/ε) with the mean motion n.
    const double a = record.elements()[SMA];
    const double n = std::sqrt(muScaled_ / (a * a * a));
    const double timePerS = (1.0 / n) * (record.theta() / thrustAccel_);
    for (int k = 0; k < STATE_SIZE; ++k)
        out[k] += zonalRates[k] * timePerS;
}

double ZonalPerturbation::radiusPower(double radius) const {
    return order_ == minimumOrder ? radius * radius : std::pow(radius, order_);
}

void ZonalPerturbation::rescale(double distanceUnit, double muUnit) {
    distanceUnit_ = distanceUnit;
    muScaled_ = mu_ / muUnit;
    coefficientScaled_ = coefficient_ / radiusPower(distanceUnit);
}

bool ZonalPerturbation::secularRates(const double* elements, const double* costates, double* out) const {
    const double a = elements[0], ex = elements[1], ey = elements[2], hx = elements[3], hy = elements[4];
    const double lEx = costates[1], lEy = costates[2], lHx = costates[3], lHy = costates[4], lL = costates[5];

    const double x = std::sqrt(hx * hx + hy * hy); // tan(i/2)
    const double i = 2.0 * std::atan(x);
    if (std::fabs(coefficient_) < negligible || std::fabs(i) < negligible)
        return false;

    const double e2 = ex * ex + ey * ey;
    const double eta2 = 1.0 - e2;
    const double eta = std::sqrt(eta2);
    const double c = std::cos(i), s = std::sin(i);
    const double a72 = a * a * a * std::sqrt(a); // a^(7/2)
    const double k = 0.75 * std::sqrt(muScaled_) * coefficientScaled_;
    const double r = a72 * eta2 * eta2; // a^(7/2)·(1 − e²)²

    // Secular rates of the argument of pericentre, the node and the mean anomaly.
    const double wDot = k * (5.0 * c * c - 1.0) / r;
    const double nodeDot = -2.0 * k * c / r;
    const double mDot = k * (3.0 * c * c - 1.0) / (a72 * eta2 * eta);

    // Their partial derivatives; q = di/dx, and hx/x, hy/x = dx/dhx, dx/dhy.
    const double q = 2.0 / (1.0 + x * x);
    const double dA = -3.5 / a;
    const double wDotA = dA * wDot, nodeDotA = dA * nodeDot, mDotA = dA * mDot;
    const double wDotEx = 4.0 * wDot * ex / eta2, wDotEy = 4.0 * wDot * ey / eta2;
    const double nodeDotEx = 4.0 * nodeDot * ex / eta2, nodeDotEy = 4.0 * nodeDot * ey / eta2;
    const double mDotEx = 3.0 * mDot * ex / eta2, mDotEy = 3.0 * mDot * ey / eta2;
    const double wDotI = -10.0 * k * c * s * q / r;
    const double nodeDotI = 2.0 * k * s * q / r;
    const double mDotI = -6.0 * k * c * s * eta * q / (a72 * eta2 * eta2);
    const double hxRatio = hx / x, hyRatio = hy / x;
    const double wDotHx = wDotI * hxRatio, wDotHy = wDotI * hyRatio;
    const double nodeDotHx = nodeDotI * hxRatio, nodeDotHy = nodeDotI * hyRatio;
    const double mDotHx = mDotI * hxRatio, mDotHy = mDotI * hyRatio;

    // Longitude of pericentre ϖ = ω + Ω.
    const double pDot = wDot + nodeDot;
    const double pDotA = wDotA + nodeDotA, pDotEx = wDotEx + nodeDotEx, pDotEy = wDotEy + nodeDotEy;
    const double pDotHx = wDotHx + nodeDotHx, pDotHy = wDotHy + nodeDotHy;

    for (int j = 0; j < STATE_SIZE; ++j)
        out[j] = 0.0;
    out[1] = -pDot * ey;
    out[2] = pDot * ex;
    out[3] = -nodeDot * hy;
    out[4] = nodeDot * hx;
    // −∂H/∂x with H = −λex·ϖ̇·ey + λey·ϖ̇·ex − λhx·Ω̇·hy + λhy·Ω̇·hx + λL·Ṁ.
    out[7] = -(-pDotA * ey * lEx + pDotA * ex * lEy - nodeDotA * hy * lHx + nodeDotA * hx * lHy + mDotA * lL);
    out[8] =
        -(-pDotEx * ey * lEx + (pDotEx * ex + pDot) * lEy - nodeDotEx * hy * lHx + nodeDotEx * hx * lHy + mDotEx * lL);
    out[9] =
        -((-pDot - pDotEy * ey) * lEx + pDotEy * ex * lEy - nodeDotEy * hy * lHx + nodeDotEy * hx * lHy + mDotEy * lL);
    out[10] = -(-pDotHx * ey * lEx + pDotHx * ex * lEy - nodeDotHx * hy * lHx + (nodeDotHx * hx + nodeDot) * lHy +
                mDotHx * lL);
    out[11] = -(-pDotHy * ey * lEx + pDotHy * ex * lEy - (nodeDotHy * hy + nodeDot) * lHx + nodeDotHy * hx * lHy +
                mDotHy * lL);
    return true;
}
