#pragma once

#include "dynamics/AveragedEffect.hpp"

// The oblateness term of the central body: the zonal coefficient J of the given order n times the body radius to the
// power n, in physical and in canonical units. As an effect of the averaged equations it adds the secular J2 drifts of
// the pericentre and the node, and their part of the averaged Hamiltonian, per unit of the normalised longitude s.
class ZonalPerturbation final : public AveragedEffect {
public:
    // Throws OrvaneException unless 2 ≤ order ≤ 6.
    ZonalPerturbation(double coefficient, int order, double radius, double mu);

    const char* name() const override { return "J2"; }
    Kind kind() const override { return Kind::force; }
    // The coefficient J times the strength.
    void setStrength(double strength) override;
    void setUnits(const CanonicalUnits& units) override;
    // The J2 part of the averaged Hamiltonian per unit of s is
    //   H = (θ/ε)·(1/n)·(λex·ėx + λey·ėy + λhx·ḣx + λhy·ḣy),
    // the secular drifts per unit time (ȧ = 0) weighted by the costates and scaled by dt/ds = θ/(n·ε), n = √(μ/a³).
    // Adds its state rows ∂H/∂λ, its costate rows −∂H/∂x (the a row includes the a-dependence of 1/n) and −H to the θ
    // condition's row. The mean anomaly's drift moves nothing the shooting uses and is left out. The terms are written
    // in cos i = (1 − x²)/(1 + x²), x² = hx² + hy², smooth through the equatorial orbit, where the pericentre still
    // drifts. Nothing when the coefficient is negligible (zero strength).
    void addRates(const EvaluationRecord& record, double* out) const override;

    // Canonical copies for a distance unit and a gravitational-parameter unit.
    void rescale(double distanceUnit, double muUnit);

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
