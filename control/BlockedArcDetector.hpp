#pragma once

#include "propagation/SimulationEventHandler.hpp"

#include <memory>

class TDynamicsAveragedEquinoctial;
class AveragedEffect;

// The instants a blocked arc (the shadow) appears on the orbit or vanishes from it: the sign changes of the blocking
// effect's margin. Around them the arc's length grows like the square root of the distance in time, and the costate
// rates like its inverse: the propagator restarts there (see StateNumericalPropagator::setBreakpointDetector), and the
// costates jump.
class BlockedArcDetector final : public SimulationEventHandler {
public:
    // The largest share of the costates' size (Euclidean, over λa, λex, λey, λhx, λhy, λt) by which a crossing moves
    // them. Clean crossings of eclipse transfers move them by 1e-7 to 3e-5; from a few 1e-4 on, the second order of a
    // jump taken to the first order is as large as the Hamiltonian's step it removes.
    static constexpr double maxRelativeCostateJump = 1e-4;

    BlockedArcDetector(TDynamicsAveragedEquinoctial& dynamics, const AveragedEffect& effect);

    // The detector of the dynamics' blocking effect (the shadow); null when no effect blocks the thrust.
    static std::unique_ptr<BlockedArcDetector> of(TDynamicsAveragedEquinoctial& dynamics);

    double switchingValue(double s, const double* y) override;
    // The elements and the time.
    ComponentSet componentsRead() const override;
    // On the open side (a positive margin) the dynamics ignore a blocked arc: one a rounding's width past an arc's
    // appearance or before its end has no business in the integration of that side.
    void enterSide(double sign) override;
    // The averaged dynamics change form where a blocked arc appears or vanishes: the whole revolution's rule gives way
    // to the open arc's (or back), whose nodes lie elsewhere, and the averages differ by what 24 points leave
    // unresolved. The costates jump there along the gradient of the margin, by what keeps the averaged Hamiltonian
    // continuous: the necessary condition of optimality at a switching surface. Where the trajectory grazes the surface
    // that jump grows like the inverse of the margin's rate: it is bounded there by maxRelativeCostateJump of the
    // costates and falls to nothing at tangency (the Hamiltonian then keeps part of the step of the two rules, at most
    // the quadratures' own difference).
    void crossed(double s, double newSign, double* y) override;

private:
    TDynamicsAveragedEquinoctial& dynamics_;
    const AveragedEffect& effect_;
};
