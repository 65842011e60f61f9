#pragma once

#include "control/GaussLegendreQuad24.hpp"
#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/ShadowArc.hpp"
#include "dynamics/TDynamicsEquinoctial.hpp"
#include "orbit/SunDirection.hpp"

#include <array>

// Orbit-averaged minimum-time dynamics. The instantaneous state–costate rates, divided by the longitude rate, are
// averaged over one revolution of the true longitude with the 24-point Gauss–Legendre rule, and the independent
// variable becomes s ∈ [0, 1] over the whole transfer: d/ds = θ·⟨(d/dt)/(dL/dt)⟩, plus the secular J2 term. Because
// the instantaneous rates are those of a unit thrust acceleration, the longitude, θ and the time of this system are ε
// (thrustAccel) times their true values.
//
// With eclipses the thrust is off in the shadow of the central body, seen from the Sun of the current time with the
// orbit frozen over the revolution. The thrust terms and the mass flow are then averaged with the same rule on the
// sunlit arc (weights scaled by its share of the revolution), the time and the longitude still over the whole
// revolution. The arc's ends move with the elements and the time, and so do its nodes: the costate rates are the exact
// partial derivatives of this discrete average, the time costate's included.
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

    // Thrust in sunlight only, from the start date `epoch` (Julian date at s = 0, UTC) on; the body's radius is the one
    // the dynamics were built with. Without this call, or after disableEclipses, the thrust is always on.
    void enableEclipses(double epoch);
    void disableEclipses() { eclipses_ = false; }
    // The shadow's radius as a fraction of the body's (1 by default): a continuation brings the shadow on from 0.
    void setShadowScale(double scale) { shadowScale_ = scale; }
    // Whether computeRates ignores shadow arcs (the propagator integrates the sunlit side of an arc's appearance or
    // end; see ShadowEventDetector).
    void setShadowIgnored(bool ignored) { shadowIgnored_ = ignored; }
    // The shadow arc of the record's orbit at the record's time; none without eclipses.
    ShadowArc shadowArc(const EvaluationRecord& record) const;
    // The share of the period that the orbit of the state vector y spends in the shadow at its time.
    double shadowFraction(const double* y) const override;
    // The shadow margin (negative when the orbit crosses the shadow, zero where an arc appears or vanishes) of the
    // orbit of the state vector y at its time; 1 without eclipses.
    double shadowMargin(const double* y) const;

private:
    // The integrand at the longitude of `terms`, which is already in the element block of averagingRecord_.
    void integrand(const EquinoctialLongitudeTerms& terms, double* values);
    // The full-revolution average with the time weighted by timeWeight (= −λt), added to out.
    void averageOverRevolution(double timeWeight, double* out);
    // The average of an orbit that crosses the shadow, added to out.
    void averageWithShadow(const ShadowArc& shadow, const Vector3& sunRate, double* out);
    // The Sun at the time component t of the state.
    SunDirection sunAt(double t) const;
    // Days per unit of the time component of the state.
    double daysPerTime() const;
    // The shadow's radius in length units.
    double shadowRadius() const;
    // The shadow arc of the orbit of elements (a, ex, ey, hx, hy) seen from the Sun direction sun; none without
    // eclipses.
    ShadowArc shadowArcAt(const double* elements, const Vector3& sun) const;
    // (1/2π)·∫ dt/dL over the shadow arc of the orbit of `shape`: the time in the shadow per radian of longitude.
    // Exact, by Kepler's equation: the averages by quadrature (of the whole revolution, of the sunlit arc) share the
    // time with it as far as 24 points resolve an eccentric orbit.
    double shadowTimeShare(const EquinoctialShape& shape, const ShadowArc& shadow) const;

    double timeWeight_ = 1.0; // of the integrand: −λt
    bool eclipses_ = false;
    double epochAfterJ2000_ = 0.0; // days from J2000.0 to s = 0
    double bodyRadius_;            // m
    double shadowScale_ = 1.0;     // shadow radius over the body's
    bool shadowIgnored_ = false;

    EvaluationRecord averagingRecord_;
    EquinoctialShape averagingShape_; // of averagingRecord_'s element block, which only computeRates changes
    // The node longitudes never change: their sines and cosines are computed once.
    std::array<double, pointCount> nodeLongitude_;
    std::array<double, pointCount> nodeCos_;
    std::array<double, pointCount> nodeSin_;
};
