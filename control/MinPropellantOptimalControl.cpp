/*
 * Bang-bang minimum-propellant control: the thrust direction comes from the primer vector, and a
 * SwitchingFunction built afresh from each frozen revolution gives the firing arcs and their
 * margin; the transversality residual depends on which quantity is fixed.
 */
#include "control/MinPropellantOptimalControl.hpp"

#include "control/SwitchingFunction.hpp"
#include "dynamics/PrimerVector.hpp"
#include "dynamics/StateLayout.hpp"

ThrustCommand MinPropellantOptimalControl::command(const EquinoctialShape& shape,
                                                   const EquinoctialLongitudeTerms& terms,
                                                   const double* costates) const {
    return primerCommand(shape, terms, costates);
}

bool MinPropellantOptimalControl::thrustArcs(const FrozenRevolution& revolution, ThrustArcs& arcs) const {
    return SwitchingFunction(revolution).positiveArcs(arcs);
}

double MinPropellantOptimalControl::arcMargin(const FrozenRevolution& revolution) const {
    return SwitchingFunction(revolution).arcMargin();
}

double MinPropellantOptimalControl::transversality(const double* y) const {
    // Dividing by κ makes the mass-costate residual relative, so κ must be nonzero: κ = 2 with
    // λm(1) = 3 gives 0.5.
    return fixed_ == Fixed::duration ? y[TIME] - value_ : y[LAMBDA_MASS] / value_ - 1.0;
}

bool MinPropellantOptimalControl::acceptsFinalState(const double* y) const {
    return y[LAMBDA_MASS] > 0.0;
}
