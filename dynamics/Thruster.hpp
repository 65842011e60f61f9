#pragma once

#include "problem/ThrusterData.hpp"

#include <memory>

// A thruster model queried by the dynamics for thrust and mass flow. Thrust and exhaust velocity are kept in the
// physical units of the input and in the canonical units of the dynamics; the dynamics rewrite the canonical copies
// (scale) whenever their units change.
//
// The queries take the independent variable t and the thruster block of the dynamics' evaluation record; the models
// of this system are constant and read neither.
class Thruster {
public:
    explicit Thruster(const ThrusterData& data);
    virtual ~Thruster() = default;
    Thruster(const Thruster&) = delete;
    Thruster& operator=(const Thruster&) = delete;

    // Thrust in canonical units.
    virtual double thrust(double t, const double* block) const = 0;
    // Mass-flow rate in canonical units: thrust / exhaust velocity.
    virtual double massFlowRate(double t, const double* block) const;
    // Thrust with its gradients with respect to position (g1) and velocity (g2).
    virtual double thrustWithGradients(double t, const double* block, double g1[3], double g2[3]) const = 0;
    // Explicit rate of change of the thrust along the trajectory.
    virtual double thrustRateTerm() const = 0;
    // Second derivatives of the thrust with respect to position (H1) and velocity (H2), row-major 3×3.
    virtual void thrustHessians(double t, const double* block, double H1[9], double H2[9]) const = 0;

    // Reinitialises every field from a new record as the constructor does; the canonical copies become the physical
    // values again until the next scale.
    void reset(const ThrusterData& data);
    // Canonical copies for the distance, mass and velocity units of the dynamics.
    void scale(double distanceUnit, double massUnit, double velocityUnit);

    const ThrusterData& data() const { return data_; }
    int propulsionType() const { return propulsionType_; }
    double physicalThrust() const { return thrust_; }
    double thrustScaled() const { return thrustScaled_; }
    double exhaustVelocity() const { return exhaustVelocity_; }
    double exhaustVelocityScaled() const { return exhaustVelocityScaled_; }
    double massFlow() const { return massFlow_; }
    double power() const { return power_; }
    double eff() const { return eff_; }

protected:
    void setPower(double power) { power_ = power; }

private:
    ThrusterData data_;
    int propulsionType_;
    double thrust_;
    double thrustScaled_;
    double exhaustVelocity_;
    double exhaustVelocityScaled_;
    double massFlow_; // physical Fth / g0Isp; not finite for a zero g0Isp, which nothing checks
    double power_;    // physical g0Isp·Fth / (2·eff); not finite for a zero eff
    double eff_;
};

// The model for a thruster record: a THRUSTER_NEP for electric propulsion. Throws LtException for the solar-electric
// code (not implemented) and for unknown codes.
std::unique_ptr<Thruster> createThruster(const ThrusterData& data);
