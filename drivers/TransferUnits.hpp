#pragma once

#include "drivers/PropagateDriver.hpp"

struct ShootingSetup;

// The units in which the transfer of a shooting set-up is solved and its solution propagated: those its shooting
// problem gives the dynamics (the target semi-major axis as length unit, the initial mass as mass unit; see
// AveragedProblemNlp::applyUnits), which it applies, then the seconds per unit of scaled time, massUnit·VU/Fth.
UnitRecord transferUnits(const ShootingSetup& setup);
