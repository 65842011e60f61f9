#pragma once

#include "dynamics/CanonicalUnits.hpp"
#include "dynamics/TDynamicsBase.hpp"

#include <memory>

class TOptimalControlBase;
struct EquinoctialShape;

// What a sample reports of the thrust along its revolution.
struct ThrustShares {
    double level;          // at the sample's longitude, 0 to 1
    double thrustFraction; // share of the revolution's period with the engine firing
    double shadowFraction; // share of the revolution's period in the central body's shadow
    bool inShadow;         // the longitude given lies in the shadow
};
struct EquinoctialLongitudeTerms;

// Instantaneous state–costate equations in equinoctial elements at full thrust along the direction of an objective's
// control law: the Gauss equations of a, ex, ey, hx, hy under a thrust acceleration of unit magnitude divided by the
// mass, the Keplerian rate of the true longitude, the mass flow, and Pontryagin's costate equations. Everything inside
// is canonical (μ = 1). Where along an orbit the engine fires is the averaging's business (the law's thrust arcs).
//
// The dynamics own their canonical units, their thruster and their control law.
class TDynamicsEquinoctial : public TDynamicsBase {
public:
    // Physical mu; the thruster record is copied into a new model. Throws LtException for a thruster code without a
    // model.
    TDynamicsEquinoctial(double mu, const ThrusterData& thruster, std::unique_ptr<TOptimalControlBase> law);
    ~TDynamicsEquinoctial() override;

    // Throws LtException "TDynamicsEquinoctial: mass is zero in SetInitialConditions!" for a mass below 1e-14.
    void SetInitialConditions(const double* y) override;
    void SetInitialConditions(const double* y, const ThrusterData& data) override;
    // Throws LtException "TDynamicsEquinoctial: mass is zero!" for a mass below 1e-14.
    bool evaluateState(double s, const double* y, EvaluationRecord& record) override;
    // The rates at true longitude L, with the command of the control law there.
    void computeRates(double L, const EvaluationRecord& record, double* out) override;

    const TOptimalControlBase& controlLaw() const { return *law_; }

    void setUnits(const CanonicalUnits& units);
    CanonicalUnits getUnits() const { return units_; }

    // The thrust along the revolution of the state vector y at its time (its time component placing the Sun): the
    // level at the true longitude given (the law's, from the switching function there), and the shares of the period
    // with the engine firing (1 here) and in the shadow (0 here). The averaged dynamics say where the engine fires.
    virtual ThrustShares thrustShares(const double* y, double longitude) const;

    // VU / physical exhaust velocity: the mass-flow rate per unit thrust acceleration.
    double invExhaustVelocity() const { return invExhaustVelocity_; }

protected:
    // Rewrites every canonical copy (μ, thruster) from the current units.
    virtual void updateScaling();

    // The rates at the longitude of `terms` for the thrust direction u and the primer norm Φ the control law gave for
    // it. The shape and the terms describe the element block of the record. The costate rates are those of the
    // Hamiltonian λ·f − timeWeight (per unit time): timeWeight = −λt, 1 for the minimum-time transfer without
    // eclipses, 0 for the thrust terms alone.
    void ratesForCommand(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms,
                         const EvaluationRecord& record, const Vector3& u, double primerNorm, double timeWeight,
                         double* out) const;

private:
    std::unique_ptr<TOptimalControlBase> law_;
    CanonicalUnits units_;
    double invExhaustVelocity_ = 0.0;
};
