#pragma once

// The oblateness term of the central body: the zonal coefficient J of the given order n times the body radius to the
// power n, in physical and in canonical units. It provides the secular (orbit-averaged) J2 rates of the equinoctial
// elements and their contribution to the costate equations.
class ZonalPerturbation {
public:
    // Throws OrvaneException unless 2 ≤ order ≤ 6.
    ZonalPerturbation(double coefficient, int order, double radius, double mu);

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

    double coefficient_;
    double coefficientScaled_;
    int order_;
    double mu_;
    double muScaled_;
};
