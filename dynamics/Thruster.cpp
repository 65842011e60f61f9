/*
 * Holds a thruster's thrust and exhaust velocity in physical units and as canonical copies, and
 * builds the concrete model for a record. reset sets both copies to the physical values and scale
 * rewrites only the canonical ones, so scale must follow every reset.
 */
#include "dynamics/Thruster.hpp"

#include "dynamics/THRUSTER_NEP.hpp"
#include "problem/LtException.hpp"

Thruster::Thruster(const ThrusterData& data) {
    reset(data);
}

double Thruster::massFlowRate(double t, const double* block) const {
    return thrust(t, block) / exhaustVelocityScaled_;
}

void Thruster::reset(const ThrusterData& data) {
    data_ = data;
    propulsionType_ = data.propulsionType;
    thrust_ = data.Fth;
    thrustScaled_ = data.Fth;
    exhaustVelocity_ = data.g0Isp;
    exhaustVelocityScaled_ = data.g0Isp;
    massFlow_ = data.Fth / data.g0Isp;
    power_ = data.g0Isp * data.Fth / (2.0 * data.eff);
    eff_ = data.eff;
}

void Thruster::scale(double distanceUnit, double massUnit, double velocityUnit) {
    // Dividing by the canonical force unit, massUnit·velocityUnit²/distanceUnit, gives the thrust
    // in canonical units.
    thrustScaled_ = thrust_ * distanceUnit / (massUnit * velocityUnit * velocityUnit);
    exhaustVelocityScaled_ = exhaustVelocity_ / velocityUnit;
}

std::unique_ptr<Thruster> createThruster(const ThrusterData& data) {
    switch (data.propulsionType) {
    case ThrusterData::ELECTRIC_PROPULSION:
        return std::make_unique<THRUSTER_NEP>(data);
    case ThrusterData::SOLAR_ELECTRIC_PROPULSION:
        throw LtException("SEP thruster is not implemented!\n");
    default:
        throw LtException("Unknown thruster type!\n");
    }
}
