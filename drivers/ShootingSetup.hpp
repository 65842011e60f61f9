#pragma once

#include "control/AveragedProblemNlp.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "control/TerminalConstraintBase.hpp"
#include "dynamics/TOptimalControlBase.hpp"

#include <memory>

struct LtProblemDefinition;
struct LtProblemContext;

// The objects of one solve: the averaged dynamics of the problem, its terminal constraint, and the shooting problem
// that refers to both. Members are destroyed in reverse order, the shooting problem first.
struct ShootingSetup {
    std::unique_ptr<TDynamicsAveragedEquinoctial> dynamics;
    std::unique_ptr<TerminalConstraintBase> constraint;
    std::unique_ptr<AveragedProblemNlp> problem;
};

// Builds the objects of a solve in the units of the problem's transfer (transferUnits) and gives the shooting problem
// the initial state, the target, the bounds of the guess and, when the spacecraft has a positive dry mass, the
// dry-mass event. Announces each stage when verbose. Throws LtException "Unknown constraint type!" for a constraint
// type without a class. A given constraint replaces the one of the definition's constraint type, a given law the one of
// its objective.
ShootingSetup buildShooting(const LtProblemDefinition& definition, bool verbose,
                            std::unique_ptr<TerminalConstraintBase> constraint = nullptr,
                            std::unique_ptr<TOptimalControlBase> law = nullptr);

// The seven unknowns of a context's guess: the six costates, then θ (initguess_duration).
AveragedProblemNlp::Unknowns guessOf(const LtProblemContext& context);
