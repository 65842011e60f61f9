#pragma once

#include "control/GaussLegendreQuad24.hpp"
#include "dynamics/AveragedEffect.hpp"
#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/TDynamicsEquinoctial.hpp"

#include <array>
#include <memory>
#include <vector>

using AveragedEffects = std::vector<std::unique_ptr<AveragedEffect>>;

// Orbit-averaged dynamics. The instantaneous state–costate rates, divided by the longitude rate, are averaged over one
// revolution of the true longitude with the 24-point Gauss–Legendre rule, and the independent variable becomes
// s ∈ [0, 1] over the whole transfer: d/ds = θ·⟨(d/dt)/(dL/dt)⟩, plus the secular rates of the effects. Because the
// instantaneous rates are those of a unit thrust acceleration, the longitude, θ and the time of this system are ε
// (thrustAccel) times their true values.
//
// The engine fires on the arcs of the revolution where the control law fires and no effect blocks it (the shadow),
// the orbit frozen over the revolution. Firing all the way round, everything is averaged over the whole revolution.
// Otherwise the thrust terms and the mass flow are averaged with the same rule on each thrust arc (weights scaled by
// its share of the revolution), the time and the longitude still over the whole revolution, so that the averaged
// Hamiltonian per unit of s is θ·[Σ over the arcs of the rule of ψ/L̇ + λt·⟨1/L̇⟩], ψ the switching function. The ends
// of a blocked arc move with the elements and the time: the costate rates are the exact partial derivatives of this
// discrete average, the time costate's included. The ends the law places (where ψ vanishes) are held fixed: there the
// integrand vanishes, so that they add nothing in the continuous model.
class TDynamicsAveragedEquinoctial final : public TDynamicsEquinoctial {
public:
    // Physical mu, the thruster record, the control law and the effects (see makeAveragedEffects), all owned.
    TDynamicsAveragedEquinoctial(double mu, const ThrusterData& thruster, std::unique_ptr<TOptimalControlBase> law,
                                 AveragedEffects effects = {});

    // The averaged rates d/ds at the record that evaluateState built; s is not used. The whole-revolution nodes are
    // taken in table order, L = π·node from just below +π down to just above −π. Allocates nothing. A command failure
    // at any node (hyperbolic orbit, NaN direction) leaves as the control law's LtException.
    void computeRates(double s, const EvaluationRecord& record, double* out) override;

    const AveragedEffects& effects() const { return effects_; }
    // The effect of that name, or null.
    AveragedEffect* effect(const char* name) const;
    // Whether computeRates ignores blocked arcs: the propagator integrates the open side of a blocked arc's
    // appearance or end up to the instant itself (see ArcEventDetector).
    void setBlockedArcIgnored(bool ignored) { blockedArcIgnored_ = ignored; }
    // The thrust along the revolution of the state vector y at its time: the level at the true longitude given, and
    // the shares of the period with the engine firing and on the blocked arc (in the shadow).
    ThrustShares thrustShares(const double* y, double longitude) const override;

private:
    void updateScaling() override;
    // The blocked arc of the orbit of `elements` frozen at the scaled time t, from the effect that blocks the thrust;
    // false when none does.
    bool findBlockedArc(const double* elements, double t, BlockedArc& arc) const;
    // An arc on which the engine fires, with the motion of its ends, and the list of a revolution's.
    struct ThrustArc;
    struct ArcList;
    // The arcs on which the engine fires along the revolution of the orbit of `shape` with these costates and mass:
    // the law's, cut to the open arc of the blocking effect when there is one (its ends then moving with it). True
    // when it fires all the way round (arcs left empty).
    bool thrustArcsOf(const EquinoctialShape& shape, const double* costates, double mass, const BlockedArc* blocked,
                      ArcList& arcs) const;
    // The full-revolution average of the orbit of `shape` (the record's) with the time weighted by timeWeight (= −λt),
    // added to out.
    void averageOverRevolution(const EquinoctialShape& shape, const EvaluationRecord& record, double timeWeight,
                               double* out);
    // The average with the thrust on the given arcs only, added to out.
    void averageOverArcs(const EquinoctialShape& shape, const EvaluationRecord& record, const ThrustArc* arcs,
                         int count, double* out);
    // (1/2π)·∫ dt/dL over the arc [from, to] (shorter than a revolution) of the orbit of `shape`: the time per radian
    // of longitude spent there. Exact, by Kepler's equation: the averages by quadrature (of the whole revolution, of
    // the thrust arcs) share the time with it as far as 24 points resolve an eccentric orbit.
    static double timeShare(const EquinoctialShape& shape, double from, double to);

    AveragedEffects effects_;
    const AveragedEffect* thrustCondition_ = nullptr; // the effect that blocks thrust, if any
    bool blockedArcIgnored_ = false;

    // The node longitudes never change: their sines and cosines are computed once.
    std::array<double, GaussLegendreQuad24::pointCount> nodeLongitude_;
    std::array<double, GaussLegendreQuad24::pointCount> nodeCos_;
    std::array<double, GaussLegendreQuad24::pointCount> nodeSin_;
};
