#pragma once

#include "control/TOptimalControlBase.hpp"

struct EquinoctialShape;
struct EquinoctialLongitudeTerms;

// The minimum-time thrust direction: along the costate-weighted thrust-effect vector p = Gᵀλ of the Gauss equations
// of a, ex, ey, hx, hy (the primer vector), which maximises λ·ġ over all unit directions. Its norm, primerNorm, enters
// the costate equations of the longitude and the mass.
class MinTimeOptimalControl : public TOptimalControlBase {
public:
    MinTimeOptimalControl(TDynamicsEquinoctial* dynamics, int mode) : TOptimalControlBase(dynamics, mode) {}

    Vector3 computeCommand(const double* state, const double* costate) override;
    // Throws LtException on a hyperbolic orbit (e² > 1) and when the direction is not a number (p = 0, e² = 1, a < 0).
    Vector3 computeCommandVector(const double* x) override;

    // The same command from the factors of the Gauss equations already computed for the element block of x at its
    // longitude; costates points at λa, λex, λey, λhx, λhy, λL. Gives exactly what computeCommandVector gives.
    Vector3 command(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms, const double* costates);

    // Norm of the unnormalised direction of the last evaluation (also of one that failed on a NaN).
    double primerNorm() const { return primerNorm_; }
    // dΦ/dL, the rate of the primer norm along the orbit at fixed elements and costates, for the direction u that
    // command gave at these factors: u·dp/dL, the direction's own change not counting because u maximises u·p.
    static double primerNormRate(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms,
                                 const double* costates, const Vector3& u);

    // In-plane angle of a direction from T towards N, in degrees, in (−180, 180].
    static double inPlaneAngle(const Vector3& u);
    // Elevation of a direction out of the orbit plane, in degrees, in [−90, 90].
    static double outOfPlaneAngle(const Vector3& u);

private:
    double primerNorm_ = 0.0;
};
