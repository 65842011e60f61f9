#pragma once

#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "dynamics/CanonicalUnits.hpp"
#include "dynamics/TOptimalControlBase.hpp"

#include <memory>

struct LtProblemDefinition;

// The averaged model of a problem, made from its records and the control law of its objective (drivers/Objective.hpp):
// the effects, the units. The one place where a new force is registered (makeAveragedEffects).

// The minimum-propellant law with the final mass costate fixed at κ > 0 in place of the time of flight: where a
// continuation towards a fixed-time transfer starts, the time of flight following.
std::unique_ptr<TOptimalControlBase> makeFixedMassCostateLaw(double kappa);

// The effects of the problem's averaged equations: J2 when the body's coefficient is not zero, the central body's
// shadow when eclipses are on.
AveragedEffects makeAveragedEffects(const LtProblemDefinition& definition);

// The units in which the problem's transfer is solved: the target's semi-major axis as the distance unit, μ, the
// initial mass as the mass unit and the spacecraft's thrust (see transferUnits of CanonicalUnits).
CanonicalUnits transferUnits(const LtProblemDefinition& definition);

// The averaged dynamics of the problem in the given units under the control law given, with the problem's effects and
// the spacecraft's thruster with the electric-propulsion model, whatever its record names.
std::unique_ptr<TDynamicsAveragedEquinoctial> makeAveragedDynamics(const LtProblemDefinition& definition,
                                                                   const CanonicalUnits& units,
                                                                   std::unique_ptr<TOptimalControlBase> law);
