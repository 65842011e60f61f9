/*
 * Builds an integrator over a dynamics object, reading its scaled gravitational parameter and mode
 * word once at construction, and keeps a copy of the state passed to storeFinalState.
 */
#include "propagation/NumericalPropagator.hpp"

#include "dynamics/TDynamicsBase.hpp"

#include <algorithm>

NumericalPropagator::NumericalPropagator(unsigned dimension, TDynamicsBase& dynamics, int stepflags)
    : Integrator(dimension, stepflags), dynamics_(dynamics), mu_(dynamics.muScaled()), modeWord_(dynamics.mode()),
      finalState_(dimension, 0.0) {
    setTolerances(defaultAbsoluteTolerance, defaultRelativeTolerance);
}

void NumericalPropagator::getFinalState(double* out) const {
    if (out)
        std::copy(finalState_.begin(), finalState_.end(), out);
}

void NumericalPropagator::storeFinalState(const double* y) {
    // Copies exactly dimension values, so y must hold at least that many.
    std::copy(y, y + finalState_.size(), finalState_.begin());
}
