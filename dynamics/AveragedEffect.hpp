#pragma once

#include "dynamics/CanonicalUnits.hpp"

#include <array>

struct EvaluationRecord;

// Where an effect keeps the engine from firing along a revolution frozen for the average: the arc [entry, exit] of true
// longitude (rad, entry in (−π, π], entry < exit < entry + 2π), and how its ends move with a, ex, ey, hx, hy and the
// scaled time: the costate rates of an average over the rest of the revolution carry the motion of its ends.
struct BlockedArc {
    double entry = 0.0;
    double exit = 0.0;
    std::array<double, 6> entryRates{}, exitRates{}; // ∂/∂a, ∂/∂ex, ∂/∂ey, ∂/∂hx, ∂/∂hy, ∂/∂t (t scaled)
};

// Something the averaged equations account for beyond the thrust of the objective and Kepler's motion: a force that
// adds secular rates (J2), or a condition on where along the revolution the engine can fire (the central body's
// shadow). Effects are made from a problem's records in one place (makeAveragedEffects, control/TransferModel.cpp), and
// each has a strength from 0 (absent) to 1 (as the problem has it), along which a continuation brings it in: a new
// perturbation is an effect, its records and its input, and nothing in the averaging loop, the propagator or the
// continuation.
//
// An effect belongs to one dynamics object, which gives it its units; like the dynamics, it serves one integration at
// a time.
class AveragedEffect {
public:
    enum class Kind {
        force,           // secular rates: brought in with the eccentricities, or after the free angles settle
        thrustCondition, // where the engine can fire: brought in last, on a transfer solved without it
    };

    virtual ~AveragedEffect() = default;

    // The effect's name in the progress of a continuation ("J2", "shadow").
    virtual const char* name() const = 0;
    virtual Kind kind() const = 0;
    // From 0 (absent) to 1 (as the problem has it).
    virtual void setStrength(double strength) = 0;
    // The units of the dynamics, whenever they change.
    virtual void setUnits(const CanonicalUnits& units) = 0;

    // Adds the effect's secular rates d/ds at the record to out (state–costate layout): the state rows, the costate
    // rows −∂H/∂x of its part H of the averaged Hamiltonian, and −H in the λL row (the θ condition).
    virtual void addRates(const EvaluationRecord& /*record*/, double* /*out*/) const {}

    // Where the effect keeps the engine off along the orbit of `elements` (a, ex, ey, hx, hy) frozen at the scaled time
    // t: true with the arc, false when the engine may fire all the way round.
    virtual bool blockedArc(const double* /*elements*/, double /*t*/, BlockedArc& /*arc*/) const { return false; }
    // For an effect whose blocked arc appears on the orbit or vanishes from it along a transfer: a function of the
    // elements and the time, negative exactly when there is a blocked arc, zero where it appears or vanishes, and
    // smooth across (the propagator restarts there, and the costates jump). 1 for other effects.
    virtual double blockedArcMargin(const double* /*elements*/, double /*t*/) const { return 1.0; }
};
