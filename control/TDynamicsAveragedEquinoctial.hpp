#pragma once

#include "control/GaussLegendreQuad24.hpp"
#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/TDynamicsEquinoctial.hpp"

#include <array>

// Orbit-averaged minimum-time dynamics. The instantaneous state–costate rates, divided by the longitude rate, are
// averaged over one revolution of the true longitude with the 24-point Gauss–Legendre rule, and the independent
// variable becomes s ∈ [0, 1] over the whole transfer: d/ds = θ·⟨(d/dt)/(dL/dt)⟩, plus the secular J2 term. Because
// the instantaneous rates are those of a unit thrust acceleration, the longitude, θ and the time of this system are ε
// (thrustAccel) times their true values.
class TDynamicsAveragedEquinoctial final : public TDynamicsEquinoctial, public GaussLegendreQuad24 {
public:
    TDynamicsAveragedEquinoctial(double mu, double cj2, double radius, const ThrusterData& thruster);

    // The 16 averaged rates d/ds at the record that evaluateState built; s is not used. The nodes are taken in table
    // order, L = π·node from just below +π down to just above −π. Allocates nothing. A command failure at any node
    // (hyperbolic orbit, NaN direction) leaves as the control law's LtException.
    void computeRates(double s, const EvaluationRecord& record, double* out) override;

    // θ·f(L)/f₅(L), f being the instantaneous rates at true longitude L on the copy of the record taken by the last
    // computeRates.
    void evaluateIntegrand(double L, double* values) override;

private:
    // The integrand at the longitude of `terms`, which is already in the element block of averagingRecord_.
    void integrand(const EquinoctialLongitudeTerms& terms, double* values);

    EvaluationRecord averagingRecord_;
    EquinoctialShape averagingShape_; // of averagingRecord_'s element block, which only computeRates changes
    // The node longitudes never change: their sines and cosines are computed once.
    std::array<double, pointCount> nodeLongitude_;
    std::array<double, pointCount> nodeCos_;
    std::array<double, pointCount> nodeSin_;
};
