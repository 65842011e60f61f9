#pragma once

#include "orbit/PVRecord.hpp"

#include <array>

struct EquinoctialShape;
struct EquinoctialLongitudeTerms;

// The thrust an objective commands at one longitude of the orbit.
struct ThrustCommand {
    Vector3 direction; // unit vector in the local frame T (along the velocity), N = W × T, W (angular momentum)
    double primerNorm; // Φ, the norm of the costate-weighted thrust-effect vector Gᵀλ (the primer vector)
};

// An arc of true longitude, [middle − length/2, middle + length/2], 0 < length ≤ 2π.
struct LongitudeArc {
    double middle;
    double length;
};

// The arcs of one revolution on which the engine fires, in increasing longitude, disjoint. Fixed capacity: the
// averaged right-hand side allocates nothing.
struct ThrustArcs {
    static constexpr int capacity = 8;
    int count = 0;
    std::array<LongitudeArc, capacity> arcs{};
};

// The revolution an average freezes, as an objective sees it to decide where the engine fires.
struct FrozenRevolution {
    const EquinoctialShape& shape;
    const double* costates; // λa, λex, λey, λhx, λhy, λL, λm
    double mass;
    double massFlowFactor; // E: the mass flow per unit of thrust acceleration, so that ṁ = −E at full thrust
};

// The switching function ψ = Φ/m − λm·E: the Hamiltonian's gain per unit of thrust time from firing at full thrust
// along the primer vector (the thrust terms λ·f minus the mass costate's price of the propellant).
inline double switchingFunction(double primerNorm, double mass, double lambdaMass, double massFlowFactor) {
    return primerNorm / mass - lambdaMass * massFlowFactor;
}

// An objective of the transfer, as Pontryagin's principle turns it into a thrust law of the averaged equinoctial
// system: the thrust direction at a longitude, the thrust level (whether the engine fires there), the arcs of a frozen
// revolution on which it fires, and the objective's own transversality condition at the end of the transfer. The
// dynamics, the averaging, the propagator and the shooting problem use nothing else of an objective: a new one
// implements this interface and is made by its objective (drivers/Objective.hpp).
//
// A law holds no state that an evaluation changes: one object may serve several dynamics and threads at once.
class TOptimalControlBase {
public:
    virtual ~TOptimalControlBase() = default;

    // The thrust direction and primer norm at the longitude of `terms` on the orbit of `shape`, for the costates λa,
    // λex, λey, λhx, λhy, λL. Throws LtException on a hyperbolic orbit and on a direction that is not a number.
    virtual ThrustCommand command(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms,
                                  const double* costates) const = 0;

    // The thrust level, from 0 (coasting) to 1 (full thrust), where the switching function is ψ.
    virtual double thrustLevel(double switching) const = 0;

    // The arcs of the frozen revolution on which the engine fires: true when it fires all the way round (arcs then
    // untouched), false with the arcs written otherwise. Availability of the thrust (the shadow) is not the law's
    // concern: the averaging intersects these arcs with it.
    virtual bool thrustArcs(const FrozenRevolution& revolution, ThrustArcs& arcs) const = 0;

    // The residual of the objective's transversality condition at the final state–costate vector y of a transfer:
    // zero at an extremal of this objective.
    virtual double transversality(const double* y) const = 0;
    // Whether the law's thrust arcs appear and vanish along a transfer, and then a function of the frozen revolution
    // that changes sign exactly where an arc appears or vanishes, and is smooth across (the propagator restarts there).
    virtual bool arcsChange() const { return false; }
    virtual double arcMargin(const FrozenRevolution& /*revolution*/) const { return 1.0; }
    // Whether a root of the shooting equations ending in y is an extremal of this objective (a minimum-propellant
    // transfer needs a positive price of the mass at the end), beyond being a transfer that can be flown.
    virtual bool acceptsFinalState(const double* /*y*/) const { return true; }
};
