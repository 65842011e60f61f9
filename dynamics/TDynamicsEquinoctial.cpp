#include "dynamics/TDynamicsEquinoctial.hpp"

#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/TOptimalControlBase.hpp"
#include "problem/LtException.hpp"

#include <algorithm>
#include <cmath>

namespace {

// Masses below this are treated as an empty spacecraft: every rate divides by the mass.
constexpr double minimumMass = 1e-14;

// Partial derivatives with respect to ex or ey of the factors of the Gauss equations.
struct EccentricityPartials {
    double eta, B, O, M, Q;
    double X;      // of the bracket of ėx, beyond the chain rule through B, O, M
    double Y;      // of the bracket of ėy, beyond the chain rule through B, O, Q
    double lnLdot; // ∂(ln L̇)
};

} // namespace

TDynamicsEquinoctial::TDynamicsEquinoctial(double mu, const ThrusterData& thruster,
                                           std::unique_ptr<TOptimalControlBase> law)
    : TDynamicsBase(EQUINOCTIAL, thruster, mu), law_(std::move(law)) {
    TDynamicsEquinoctial::updateScaling();
}

TDynamicsEquinoctial::~TDynamicsEquinoctial() = default;

void TDynamicsEquinoctial::SetInitialConditions(const double* y) {
    if (y[MASS] < minimumMass)
        throw LtException("TDynamicsEquinoctial: mass is zero in SetInitialConditions!");
}

void TDynamicsEquinoctial::SetInitialConditions(const double* y, const ThrusterData& data) {
    SetInitialConditions(y);
    mutableThruster().reset(data);
}

bool TDynamicsEquinoctial::evaluateState(double s, const double* y, EvaluationRecord& record) {
    auto& v = record.values;
    v[EvaluationRecord::timePosition] = y[TIME];
    v[EvaluationRecord::independentPosition] = s;
    std::copy(y, y + BLOCK_SIZE, &v[EvaluationRecord::elementsPosition]);
    std::copy(y + LAMBDA_SMA, y + LAMBDA_SMA + BLOCK_SIZE, &v[EvaluationRecord::costatesPosition]);
    v[EvaluationRecord::thetaPosition] = y[THETA];
    v[EvaluationRecord::timeCostatePosition] = y[LAMBDA_TIME];
    if (y[MASS] < minimumMass)
        throw LtException("TDynamicsEquinoctial: mass is zero!");
    return true;
}

void TDynamicsEquinoctial::computeRates(double L, const EvaluationRecord& record, double* out) {
    const EquinoctialShape shape(record.elements());
    const EquinoctialLongitudeTerms terms(shape, L);
    const ThrustCommand command = law_->command(shape, terms, record.costates());
    ratesForCommand(shape, terms, record, command.direction, command.primerNorm, 1.0, out);
}

ThrustShares TDynamicsEquinoctial::thrustShares(const double* y, double longitude) const {
    const EquinoctialShape shape(y);
    const double primerNorm =
        law_->command(shape, EquinoctialLongitudeTerms(shape, longitude), y + LAMBDA_SMA).primerNorm;
    return {law_->thrustLevel(switchingFunction(primerNorm, y[MASS], y[LAMBDA_MASS], invExhaustVelocity_)), 1.0, 0.0,
            false};
}

void TDynamicsEquinoctial::ratesForCommand(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms,
                                           const EvaluationRecord& record, const Vector3& u, double primerNorm,
                                           double timeWeight, double* out) const {
    const double ex = shape.ex, ey = shape.ey, hx = shape.hx, hy = shape.hy;
    const double sqrtA = shape.sqrtA, eta = shape.eta, S = shape.S;
    const double cL = terms.cL, sL = terms.sL, B = terms.B, O = terms.O, M = terms.M, Q = terms.Q, K = terms.K;
    const double m = record.elements()[MASS];
    const double* lambda = record.costates();
    const double lA = lambda[0], lEx = lambda[1], lEy = lambda[2], lHx = lambda[3], lHy = lambda[4];
    const double lM = lambda[6];
    const double uT = u[0], uN = u[1], uW = u[2];
    const double E = invExhaustVelocity_;
    // Reciprocals once: this runs at every node of every orbit average, and divisions dominate its cost.
    const double invM = 1.0 / m, invA = shape.invA, invEta = shape.invEta, invEta2 = invEta * invEta;
    const double invB = 1.0 / B, invO = 1.0 / O, invBO = invB * invO, invO2 = invO * invO;
    // D = −(λ·f + λt): the costate-weighted rate with the opposite sign, the time weighted by −λt = timeWeight.
    const double D = timeWeight + lM * E - primerNorm * invM;
    const LongitudeRate longitudeRate(shape, terms);

    // Rates of the elements: the Gauss equations for a unit thrust acceleration divided by the mass.
    const double a32 = shape.a32;
    const double X = 2.0 * (cL + ex) * uT * invB - M * uN * invBO - ey * K * uW * invO; // bracket of ėx
    const double Y = 2.0 * (sL + ey) * uT * invB + Q * uN * invBO + ex * K * uW * invO; // bracket of ėy
    const double P = sqrtA * invM;
    const double W = 0.5 * P * eta * S * uW * invO; // ḣx / cL and ḣy / sL
    const double aDot = 2.0 * a32 * B * invEta * uT * invM;
    const double exDot = P * eta * X;
    const double eyDot = P * eta * Y;
    const double hxDot = W * cL;
    const double hyDot = W * sL;
    out[SMA] = aDot;
    out[EX] = exDot;
    out[EY] = eyDot;
    out[HX] = hxDot;
    out[HY] = hyDot;
    out[LONGITUDE] = longitudeRate.value;
    out[MASS] = -E;

    // Costate rates −∂(λ·g)/∂x − D·∂(ln L̇)/∂x with u, m and D held fixed.
    // a: every thrust term scales with √a except ȧ, which scales with a^(3/2); L̇ scales with a^(−3/2).
    const double lambdaG = lA * aDot + lEx * exDot + lEy * eyDot + lHx * hxDot + lHy * hyDot;
    out[LAMBDA_SMA] = -0.5 * (lambdaG + 2.0 * lA * aDot) * invA - D * longitudeRate.logByA;

    // ex and ey: chain rule through η, B, O, M, Q; the explicit ex, ey of the brackets give the X and Y terms.
    const double hPlane = 0.5 * P * S * uW * (cL * lHx + sL * lHy); // (λhx·ḣx + λhy·ḣy)·O/η
    const auto eccentricityRow = [&](const EccentricityPartials& d) {
        const double dBOratio = d.B * invB + d.O * invO; // ∂(BO)/(BO)
        const double dX = d.X - 2.0 * (cL + ex) * uT * d.B * invB * invB - d.M * uN * invBO +
                          M * uN * invBO * dBOratio + ey * K * uW * d.O * invO2;
        const double dY = d.Y - 2.0 * (sL + ey) * uT * d.B * invB * invB + d.Q * uN * invBO -
                          Q * uN * invBO * dBOratio - ex * K * uW * d.O * invO2;
        const double dADot = 2.0 * a32 * uT * invM * (d.B * invEta - B * d.eta * invEta2);
        const double dExDot = P * (d.eta * X + eta * dX);
        const double dEyDot = P * (d.eta * Y + eta * dY);
        const double dHDot = hPlane * (d.eta * invO - eta * d.O * invO2);
        return -(lA * dADot + lEx * dExDot + lEy * dEyDot + dHDot) - D * d.lnLdot;
    };
    const double twoOverB = 2.0 * uT * invB;
    const double kOverO = K * uW * invO;
    out[LAMBDA_EX] = eccentricityRow({-ex * invEta, (cL + ex) * invB, cL, 2.0 * ey * cL - 2.0 * ex * sL, 2.0 * O,
                                      twoOverB, kOverO, longitudeRate.logByEx});
    out[LAMBDA_EY] = eccentricityRow({-ey * invEta, (sL + ey) * invB, sL, 2.0 * O, 2.0 * ex * sL - 2.0 * ey * cL,
                                      -kOverO, twoOverB, longitudeRate.logByEy});

    // hx and hy enter through K and S only.
    const double outOfPlane = P * eta * uW * invO;
    const double nodeWeight = cL * lHx + sL * lHy;
    const double eccentricityWeight = ex * lEy - ey * lEx;
    out[LAMBDA_HX] = -outOfPlane * (sL * eccentricityWeight + hx * nodeWeight);
    out[LAMBDA_HY] = -outOfPlane * (-cL * eccentricityWeight + hy * nodeWeight);

    out[LAMBDA_LONGITUDE] = D;
    out[LAMBDA_MASS] = primerNorm * invM * invM;
    out[THETA] = 0.0;
    out[TIME] = 1.0;
    // Time-independent rates: the time costate keeps its value, and there is no shadow.
    out[LAMBDA_TIME] = 0.0;
    out[SHADOW_TIME] = 0.0;
    out[SHADOW_LONGITUDE] = 0.0;
}

void TDynamicsEquinoctial::setUnits(const CanonicalUnits& units) {
    units_ = units;
    updateScaling();
}

void TDynamicsEquinoctial::updateScaling() {
    invExhaustVelocity_ = massFlowFactor(units_, thruster().exhaustVelocity());
    setMuScaled(mu() / units_.muUnit);
    mutableThruster().scale(units_.DU, units_.massUnit, units_.VU);
}
