#include "control/TerminalConstraints.hpp"

#include "dynamics/StateLayout.hpp"

#include <cmath>

namespace {
// Positions in the Keplerian block of a State: a, e, i, ω, Ω, M.
constexpr int keplerianRaan = 4;

double squaredEccentricity(const double* y) {
    return y[EX] * y[EX] + y[EY] * y[EY];
}

double squaredTanHalfInclination(const double* y) {
    return y[HX] * y[HX] + y[HY] * y[HY];
}

// Transversality for a free rotation of the eccentricity vector (free pericentre).
double eccentricityRotation(const double* y) {
    return y[LAMBDA_EY] * y[EX] - y[LAMBDA_EX] * y[EY];
}

// Transversality for a free rotation of the inclination vector.
double inclinationRotation(const double* y) {
    return y[LAMBDA_HY] * y[HX] - y[LAMBDA_HX] * y[HY];
}
} // namespace

void ConstraintEnergy::setTarget(const State& state) {
    setTargetSmaPhysical(state.getSma());
}

bool ConstraintEnergy::computeResiduals(double, const double* y, double* r) const {
    fillCommonResiduals(y, r);
    r[1] = y[LAMBDA_EX];
    r[2] = y[LAMBDA_EY];
    r[3] = y[LAMBDA_HX];
    r[4] = y[LAMBDA_HY];
    return true;
}

bool ConstraintOrbit::computeResiduals(double, const double* y, double* r) const {
    fillCommonResiduals(y, r);
    r[1] = y[EX] - targetEx();
    r[2] = y[EY] - targetEy();
    r[3] = y[HX] - targetHx();
    r[4] = y[HY] - targetHy();
    return true;
}

bool ConstraintSmaEccInc::computeResiduals(double, const double* y, double* r) const {
    fillCommonResiduals(y, r);
    r[1] = squaredEccentricity(y) - targetEcc2();
    r[2] = 2.0 * std::atan(std::sqrt(squaredTanHalfInclination(y))) - targetInc();
    r[3] = eccentricityRotation(y);
    r[4] = inclinationRotation(y);
    return true;
}

void ConstraintSmaExEyInc::setTarget(const State& state) {
    TerminalConstraintBase::setTarget(state);
    targetTanHalfInc2_ = targetHx() * targetHx() + targetHy() * targetHy();
    targetRaan_ = state.keplerian[keplerianRaan];
    targetAop_ = std::atan2(targetEy(), targetEx()) - targetRaan_;
}

bool ConstraintSmaExEyInc::computeResiduals(double, const double* y, double* r) const {
    fillCommonResiduals(y, r);
    r[1] = squaredEccentricity(y) - targetEcc2();
    // Angles compared as plain differences, not reduced to (−π, π].
    r[2] = std::atan2(y[EY], y[EX]) - std::atan2(y[HY], y[HX]) - targetAop_;
    r[3] = squaredTanHalfInclination(y) - targetTanHalfInc2_;
    // Free node: the costates are orthogonal to the common rotation of both vectors. This stays meaningful for an
    // equatorial or circular final orbit, where a condition written through hy or ey alone would vanish identically.
    r[4] = eccentricityRotation(y) + inclinationRotation(y);
    return true;
}

bool ConstraintSmaEccIncRaan::computeResiduals(double, const double* y, double* r) const {
    fillCommonResiduals(y, r);
    r[1] = squaredEccentricity(y) - targetEcc2();
    r[2] = y[HX] - targetHx();
    r[3] = y[HY] - targetHy();
    r[4] = eccentricityRotation(y);
    return true;
}

bool ConstraintComposed::computeResiduals(double, const double* y, double* r) const {
    fillCommonResiduals(y, r);
    switch (eccentricity_) {
    case Part::fixed:
        r[1] = y[EX] - targetEx();
        r[2] = y[EY] - targetEy();
        break;
    case Part::sizeOnly:
        r[1] = squaredEccentricity(y) - targetEcc2();
        r[2] = eccentricityRotation(y);
        break;
    case Part::free:
        r[1] = y[LAMBDA_EX];
        r[2] = y[LAMBDA_EY];
        break;
    case Part::zeroAlongAxis:
        r[1] = std::cos(axis_) * y[EX] + std::sin(axis_) * y[EY];
        r[2] = std::cos(axis_) * y[LAMBDA_EY] - std::sin(axis_) * y[LAMBDA_EX];
        break;
    }
    switch (inclination_) {
    case Part::fixed:
        r[3] = y[HX] - targetHx();
        r[4] = y[HY] - targetHy();
        break;
    case Part::sizeOnly:
        r[3] = 2.0 * std::atan(std::sqrt(squaredTanHalfInclination(y))) - targetInc();
        r[4] = inclinationRotation(y);
        break;
    case Part::free:
    case Part::zeroAlongAxis:
        r[3] = y[LAMBDA_HX];
        r[4] = y[LAMBDA_HY];
        break;
    }
    return true;
}
