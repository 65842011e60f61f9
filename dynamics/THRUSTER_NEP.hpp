#pragma once

#include "dynamics/Thruster.hpp"

// Electric propulsion with constant thrust and constant exhaust velocity, independent of time and position.
class THRUSTER_NEP : public Thruster {
public:
    // Throws LtException unless the record has the electric-propulsion code.
    explicit THRUSTER_NEP(const ThrusterData& data);

    double thrust(double t, const double* block) const override;
    double thrustWithGradients(double t, const double* block, double g1[3], double g2[3]) const override;
    double thrustRateTerm() const override;
    void thrustHessians(double t, const double* block, double H1[9], double H2[9]) const override;
};
