#include "control/TerminalConstraintBase.hpp"

#include "dynamics/StateLayout.hpp"

namespace {
// Positions of ex, ey, hx, hy in the equinoctial blocks of a State.
constexpr int stateEx = 1, stateEy = 2, stateHx = 3, stateHy = 4;
} // namespace

void TerminalConstraintBase::setTarget(const State& state) {
    target_ = state;
    // Physical in both until setLengthUnit.
    targetSmaPhysical_ = state.getSma();
    targetSma_ = targetSmaPhysical_;
    targetEx_ = state.equinoctialA[stateEx];
    targetEy_ = state.equinoctialA[stateEy];
    targetHx_ = state.equinoctialA[stateHx];
    targetHy_ = state.equinoctialA[stateHy];
    targetEcc2_ = state.getEccentricity() * state.getEccentricity();
    targetInc_ = state.getInclination();
}

void TerminalConstraintBase::fillCommonResiduals(const double* y, double* r) const {
    r[0] = y[SMA] - targetSma_;
    r[5] = y[LAMBDA_LONGITUDE];
}
