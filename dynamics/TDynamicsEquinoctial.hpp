#pragma once

#include "dynamics/CanonicalUnits.hpp"
#include "dynamics/TDynamicsBase.hpp"

#include <memory>

class MinTimeOptimalControl;
class ZonalPerturbation;
struct EquinoctialShape;
struct EquinoctialLongitudeTerms;

// Instantaneous minimum-time state–costate equations in equinoctial elements: the Gauss equations of a, ex, ey, hx,
// hy under a thrust acceleration of unit magnitude divided by the mass, the Keplerian rate of the true longitude, the
// mass flow, and Pontryagin's costate equations. Everything inside is canonical (μ = 1).
//
// The dynamics own their canonical units, their thruster, the J2 zonal record (used by the averaged dynamics only)
// and a minimum-time control law bound to them.
class TDynamicsEquinoctial : public TDynamicsBase {
public:
    // Physical mu, J2 coefficient and body radius; the thruster record is copied into a new model. Throws
    // LtException for a thruster code without a model.
    TDynamicsEquinoctial(double mu, double cj2, double radius, const ThrusterData& thruster);
    ~TDynamicsEquinoctial() override;

    void computeControl(Vector3& u, const EvaluationRecord& record) override;
    // Throws LtException "TDynamicsEquinoctial: mass is zero in SetInitialConditions!" for a mass below 1e-14 (the
    // state is stored first).
    void SetInitialConditions(const double* y) override;
    void SetInitialConditions(const double* y, const ThrusterData& data) override;
    // Throws LtException "TDynamicsEquinoctial: mass is zero!" for a mass below 1e-14.
    bool evaluateState(double s, const double* y, EvaluationRecord& record) override;
    // The rates at true longitude L. The control law reads its longitude from the record's element block, so a
    // caller evaluating at a new L writes it there first.
    void computeRates(double L, const EvaluationRecord& record, double* out) override;
    TOptimalControlBase* controlLaw() const override;

    // Units for a transfer between semi-major axes a0 and af (physical): the larger one is the distance unit, mu the
    // gravitational-parameter unit, and ε = DU²/mu · thrust/massUnit the thrust-acceleration unit.
    void computeUnits(double a0, double af, double massUnit);
    void setUnits(const CanonicalUnits& units);
    CanonicalUnits getUnits() const { return units_; }
    // Rewrites every canonical copy (μ, thruster, zonal record) from the current units.
    void updateScaling();

    // The share of the orbit's period spent in the shadow of the central body by the orbit of the state vector y (its
    // time component placing the Sun), for models that switch the thrust off there; 0 here.
    virtual double shadowFraction(const double*) const { return 0.0; }

    // VU / physical exhaust velocity: the mass-flow rate per unit thrust acceleration.
    double invExhaustVelocity() const { return invExhaustVelocity_; }
    const ZonalPerturbation& zonal() const { return *zonal_; }

protected:
    MinTimeOptimalControl& minTimeControl() { return *control_; }

    // The rates at the longitude of `terms` for the thrust direction u and the primer norm Φ the control law gave for
    // it. The shape and the terms describe the element block of the record. The costate rates are those of the
    // Hamiltonian λ·f − timeWeight (per unit time): timeWeight = −λt, 1 for the minimum-time transfer without
    // eclipses, 0 for the thrust terms alone.
    void ratesForCommand(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms,
                         const EvaluationRecord& record, const Vector3& u, double primerNorm, double timeWeight,
                         double* out) const;

private:
    std::unique_ptr<MinTimeOptimalControl> control_;
    std::unique_ptr<ZonalPerturbation> zonal_;
    CanonicalUnits units_;
    double invExhaustVelocity_ = 0.0;
};
