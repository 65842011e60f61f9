#pragma once

#include "propagation/SimulationEventHandler.hpp"

#include <memory>

class TDynamicsAveragedEquinoctial;
class AveragedEffect;

// The instants where the averaged dynamics change form: a blocked arc (the shadow) appearing on the orbit or vanishing
// from it, and a thrust arc of the control law appearing or vanishing (the switching function's extremum crossing
// zero). Around them an arc's length grows like the square root of the distance in time, and the rates like it: the
// propagator restarts there (see StateNumericalPropagator::setBreakpointDetector). The switching function is the
// product of the blocking effect's margin and the law's arc margin, each changing sign at its own instants.
class ArcEventDetector final : public SimulationEventHandler {
public:
    // The largest share of the costates' size (Euclidean, over λa, λex, λey, λhx, λhy, λt) by which a crossing of a
    // blocked arc moves them. Clean crossings of eclipse transfers move them by 1e-7 to 3e-5; from a few 1e-4 on, the
    // second order of a jump taken to the first order is as large as the Hamiltonian's step it removes.
    static constexpr double maxRelativeCostateJump = 1e-4;

    // blocking: the effect that blocks the thrust, or null; lawEvents: whether the law's arcs change.
    ArcEventDetector(TDynamicsAveragedEquinoctial& dynamics, const AveragedEffect* blocking, bool lawEvents);

    // The detector of the dynamics; null when neither their effects nor their law change the form of the rates.
    static std::unique_ptr<ArcEventDetector> of(TDynamicsAveragedEquinoctial& dynamics);

    double switchingValue(double s, const double* y) override;
    // The elements, the mass, the costates and the time.
    ComponentSet componentsRead() const override;
    // On the open side of the blocking effect (its positive margin) the dynamics ignore a blocked arc: one a rounding's
    // width past an arc's appearance or before its end has no business in the integration of that side.
    void enterSide(double sign) override;
    // Where a blocked arc appears or vanishes, its ends move with the state, and the costate rates grow like the
    // inverse square root of the distance to the instant on the side where the effect's margin is negative: the
    // switching function has the opposite sign of the law's margin there. The ends the law places add nothing to the
    // rates (the integrand vanishes at them): where its arcs change, the negative side.
    double singularSide(const double* y) const override;
    // Where a blocked arc appears or vanishes, the whole revolution's rule gives way to the open arc's (or back), whose
    // nodes lie elsewhere, and the averages differ by what 24 points leave unresolved. The costates jump there along
    // the gradient of the effect's margin, by what keeps the averaged Hamiltonian continuous: the necessary condition
    // of optimality at a switching surface.
    //
    // Where a thrust arc of the law appears or vanishes nothing jumps. A coast opening inside a revolution thrusting
    // all round ends the whole revolution's rule there, and the averaged Hamiltonian steps by what the two rules
    // differ (up to 5e-5 of it on a GTO's revolutions, 1e-7 on nearly circular ones; more where the primer norm is
    // nearly kinked, as at the nodes of a plane change): each side's costates stay the gradients of its own average.
    // A jump that kept H continuous would move the final costates by a finite amount as soon as a first coast enters
    // the transfer at its very end, as it does just past κ* in a continuation from the minimum time: a final state that
    // jumps with the unknowns, which no Newton iteration follows.
    void crossed(double s, double newSign, double* y) override;

private:
    double lawMargin(const double* y) const;
    double blockingMargin(const double* y) const;

    TDynamicsAveragedEquinoctial& dynamics_;
    const AveragedEffect* blocking_;
    bool lawEvents_;
    // The sign of the law's margin on the side the integration is on, once a run has asked for the first value.
    double lawSign_ = 1.0;
    bool lawSignKnown_ = false;
};
