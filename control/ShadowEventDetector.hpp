#pragma once

#include "propagation/SimulationEventHandler.hpp"

class TDynamicsAveragedEquinoctial;

// The instants a shadow arc appears on the orbit or vanishes from it: the sign changes of the dynamics' shadow margin.
// Around them the shadow arc's length grows like the square root of the distance in time, and the costate rates like
// its inverse: the propagator restarts there (see StateNumericalPropagator::setBreakpointDetector), and the costates
// jump.
class ShadowEventDetector final : public SimulationEventHandler {
public:
    explicit ShadowEventDetector(TDynamicsAveragedEquinoctial& dynamics);

    double switchingValue(double s, const double* y) override;
    // The elements and the time.
    ComponentSet componentsRead() const override;
    // On the sunlit side (a positive margin) the dynamics ignore a shadow arc: one a rounding's width past an arc's
    // appearance or before its end has no business in the integration of that side.
    void enterSide(double sign) override;
    // The averaged dynamics change form where a shadow arc appears or vanishes: the whole revolution's rule gives way
    // to the sunlit arc's (or back), whose nodes lie elsewhere, and the averages differ by what 24 points leave
    // unresolved. The costates jump there along the gradient of the shadow margin, by what keeps the averaged
    // Hamiltonian continuous: the necessary condition of optimality at a switching surface.
    void crossed(double s, double newSign, double* y) override;

private:
    TDynamicsAveragedEquinoctial& dynamics_;
};
