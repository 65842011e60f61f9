/*
 * Builds the canonical units of a transfer from physical scales and derives the two conversions
 * the averaged system needs: days per scaled time unit and the mass-flow factor.
 */
#include "dynamics/CanonicalUnits.hpp"

#include "orbit/Constants.hpp"

#include <cmath>

CanonicalUnits transferUnits(double distanceUnit, double mu, double massUnit, double thrust) {
    CanonicalUnits units;
    units.DU = distanceUnit;
    units.massUnit = massUnit;
    units.muUnit = mu;
    units.VU = std::sqrt(mu / distanceUnit);
    // ε is the physical acceleration thrust/mass over the unit acceleration μ/DU².
    units.thrustAccel = distanceUnit * distanceUnit / mu * (thrust / massUnit);
    return units;
}

double daysPerTimeUnit(const CanonicalUnits& units) {
    const double timeUnit = std::sqrt(units.DU * units.DU * units.DU / units.muUnit); // s
    return timeUnit / (units.thrustAccel * constants::secondsPerDay);
}

double massFlowFactor(const CanonicalUnits& units, double exhaustVelocity) {
    return units.VU / exhaustVelocity;
}
