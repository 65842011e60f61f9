#pragma once

#include "dynamics/TOptimalControlBase.hpp"

struct EquinoctialShape;
struct EquinoctialLongitudeTerms;

// The primer vector of the equinoctial elements: the costate-weighted thrust-effect vector p = Gᵀλ of the Gauss
// equations of a, ex, ey, hx, hy in the local frame T, N, W. Along it a unit thrust direction maximises λ·ġ, which is
// the thrust direction of every objective of this system; its norm Φ enters the costate equations of the longitude and
// the mass, and the switching function.

// The unit direction along p and Φ at the longitude of `terms`; costates: λa, λex, λey, λhx, λhy, λL (λL, which the
// direction does not weight, only goes into the message). Throws LtException on a hyperbolic orbit (e² > 1; e² = 1
// fails as a NaN direction) and when the direction is not a number (p = 0, a < 0).
ThrustCommand primerCommand(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms,
                            const double* costates);

// dΦ/dL, the rate of the primer norm along the orbit at fixed elements and costates, for the direction u that
// primerCommand gave at these factors: u·dp/dL, the direction's own change not counting because u maximises u·p.
double primerNormRate(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms, const double* costates,
                      const Vector3& u);

// In-plane angle of a direction from T towards N, in degrees, in (−180, 180].
double inPlaneAngle(const Vector3& u);
// Elevation of a direction out of the orbit plane, in degrees, in [−90, 90].
double outOfPlaneAngle(const Vector3& u);
