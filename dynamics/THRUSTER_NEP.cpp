/*
 * Constant-thrust electric propulsion: the constructor rejects other propulsion codes and derives
 * the power from exhaust velocity, thrust and efficiency. The thrust ignores time and position, so
 * its gradients, Hessians and rate term are all zero.
 */
#include "dynamics/THRUSTER_NEP.hpp"

#include "problem/LtException.hpp"

THRUSTER_NEP::THRUSTER_NEP(const ThrusterData& data) : Thruster(data) {
    if (data.propulsionType != ThrusterData::ELECTRIC_PROPULSION)
        throw LtException("Invalid thrust propulsion system!");
    // The canonical copies still hold the physical values here, so this is the physical power.
    setPower(exhaustVelocityScaled() * thrustScaled() / (2.0 * eff()));
}

double THRUSTER_NEP::thrust(double, const double*) const {
    return thrustScaled();
}

double THRUSTER_NEP::thrustWithGradients(double, const double*, double g1[3], double g2[3]) const {
    // Both gradient arrays are zeroed on every call, because the thrust depends on neither the
    // time nor the block.
    for (int j = 0; j < 3; ++j) {
        g1[j] = 0.0;
        g2[j] = 0.0;
    }
    return thrustScaled();
}

double THRUSTER_NEP::thrustRateTerm() const {
    return 0.0;
}

void THRUSTER_NEP::thrustHessians(double, const double*, double H1[9], double H2[9]) const {
    for (int j = 0; j < 9; ++j) {
        H1[j] = 0.0;
        H2[j] = 0.0;
    }
}
