/*
 * Minimum-time control: thrust along the primer vector, with the final mass costate itself as the
 * transversality residual, zero for a free final mass.
 */
#include "control/MinTimeOptimalControl.hpp"

#include "dynamics/PrimerVector.hpp"
#include "dynamics/StateLayout.hpp"

ThrustCommand MinTimeOptimalControl::command(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms,
                                             const double* costates) const {
    return primerCommand(shape, terms, costates);
}

double MinTimeOptimalControl::transversality(const double* y) const {
    return y[LAMBDA_MASS];
}
