#pragma once

#include "problem/State.hpp"

// Turns the final averaged state–costate vector of a shooting propagation (canonical units) into the six residuals of
// the final orbit that the Newton solver drives to zero: the target conditions on the final orbit, the transversality
// conditions on the costates of the free elements, and λL = 0 (free final longitude). The seventh residual is the
// objective's (see TOptimalControlBase::transversality).
class TerminalConstraintBase {
public:
    static constexpr int residualCount = 6;

    virtual ~TerminalConstraintBase() = default;

    // Keeps the target and its semi-major axis (physical until setLengthUnit) and equinoctial ex, ey, hx, hy.
    virtual void setTarget(const State& state);
    // Expresses the target semi-major axis in the length unit of the dynamics; always divides the physical value.
    void setLengthUnit(double lengthUnit) { targetSma_ = targetSmaPhysical_ / lengthUnit; }
    // Fills r[0..5] from the final vector y. `scale` is not used. No check: non-finite input gives non-finite
    // residuals. Always returns true.
    virtual bool computeResiduals(double scale, const double* y, double* r) const = 0;
    // Whether the constraint wants the solver to treat it specially; no constraint of this system does.
    virtual bool isSpecial() const { return false; }

    const State& target() const { return target_; }
    double targetSma() const { return targetSma_; }
    double targetSmaPhysical() const { return targetSmaPhysical_; }
    double targetEx() const { return targetEx_; }
    double targetEy() const { return targetEy_; }
    double targetHx() const { return targetHx_; }
    double targetHy() const { return targetHy_; }
    double targetEcc2() const { return targetEcc2_; } // squared eccentricity
    double targetInc() const { return targetInc_; }   // inclination, rad

protected:
    // The target semi-major axis in length units stays as it is until setLengthUnit.
    void setTargetSmaPhysical(double sma) { targetSmaPhysical_ = sma; }
    // r[0] = a − target a, r[5] = λL: common to every constraint.
    void fillCommonResiduals(const double* y, double* r) const;

private:
    State target_;
    double targetSma_ = 0.0;
    double targetSmaPhysical_ = 0.0;
    double targetEx_ = 0.0;
    double targetEy_ = 0.0;
    double targetHx_ = 0.0;
    double targetHy_ = 0.0;
    double targetEcc2_ = 0.0;
    double targetInc_ = 0.0;
};
