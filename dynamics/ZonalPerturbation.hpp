#pragma once

#include "dynamics/AveragedEffect.hpp"

// The oblateness term of the central body: the zonal coefficient J of the given order n times the body radius to the
// power n, in physical and in canonical units. It provides the secular (orbit-averaged) J2 rates of the equinoctial
// elements and their contribution to the costate equations; as an effect of the averaged equations, those rates per
// unit of the normalised longitude s.
class ZonalPerturbation final : public AveragedEffect {
public:
    // Throws OrvaneException unless 2 ≤ order ≤ 6.
    ZonalPerturbation(double coefficient, int order, double radius, double mu);

    const char* name() const override { return "J2"; }
    Kind kind() const override { return Kind::force; }
    // The coefficient J times the strength.
    void setStrength(double strength) override;
    void setUnits(const CanonicalUnits& units) override;
    // The secular rates scaled by dt/ds = (1/n)·(θ/ε), n the mean motion; nothing where secularRates has no
    // contribution.
    void addRates(const EvaluationRecord& record, double* out) const override;

    // Canonical copies for a distance unit and a gravitational-parameter unit.
    void rescale(double distanceUnit, double muUnit);

    // Secular J2 rates at the canonical elements (a, ex, ey, hx, hy) with the costates (λa, λex, λey, λhx, λhy, λL),
    // written as rates per unit time in the layout of the state–costate vector: the element rates in 1–4 and the
    // costate rates −∂H/∂x in 7–11, all other entries 0. Returns false and writes nothing when there is no
    // contribution: a negligible coefficient, or an equatorial orbit (where the node is undefined).
    bool secularRates(const double* elements, const double* costates, double* out) const;

    double coefficient() const { return coefficient_; }
    double coefficientScaled() const { return coefficientScaled_; }
    int order() const { return order_; }
    double mu() const { return mu_; }
    double muScaled() const { return muScaled_; }

private:
    // radius^order, exact multiplication for the usual order 2.
    double radiusPower(double radius) const;

    double zonalCoefficient_; // J, as given
    double radius_;           // of the body, physical
    double coefficient_;
    double coefficientScaled_;
    double distanceUnit_ = 1.0;
    double thrustAccel_ = 1.0; // ε of the dynamics' units
    int order_;
    double mu_;
    double muScaled_;
};
