#pragma once

#include "control/AveragedProblemNlp.hpp"

struct LtProblemDefinition;
struct LtProblemContext;

// Residual evaluations each solve of the automatic strategy may take, and the Newton iterations they amount to (an
// iteration evaluates the Jacobian's columns by differences and then the step): a solve from the automatic guess
// needs an iteration limit of at least this many.
constexpr int automaticStageEvaluations = 150;
constexpr int automaticStageIterations =
    (automaticStageEvaluations + AveragedProblemNlp::unknownCount) / (AveragedProblemNlp::unknownCount + 1);

// Outcome of a solve without a user guess.
struct AutomaticSolveOutcome {
    int code = 1; // 0 when a physical transfer was found; otherwise the code of the last failed stage
    AveragedProblemNlp::Unknowns unknowns{};
    AveragedProblemNlp::StateVector final{}; // of the transfer found (canonical units)
    int evaluations = 0;                     // residual evaluations, all stages and branches together
    // For a minimum-propellant transfer: the final state of the minimum-time transfer of the same problem (its scaled
    // time the shortest time of flight), solved first; time 0 when none was solved.
    AveragedProblemNlp::StateVector minimumTimeFinal{};
};

// Finds the transfer of a problem from the problem alone. The quasi-circular (Edelbaum) guess solves the transfer
// between circular orbits without the forces (J2); continuation (continueSolution) then brings the eccentricities and
// the forces to their values. Targets that leave angles free have several extremals: the transfer is solved from each
// branch the geometry suggests and the shortest one returned. Thrust conditions (the shadow) come last, on the
// transfer solved without them. The steps use Powell's hybrid method, and their starts are never clipped.
//
// Only physical transfers count (θ > 0, propellant > 0). With `verbose`, each stage and its outcome are said on the
// message channel.
//
// A minimum-propellant transfer at a fixed time starts from the minimum-time transfer of the same problem (found as
// above): with the engine on all the way round it is a member of a family of minimum-propellant extremals whose final
// mass costate rises to κ*, where the first coast opens. From there the final mass costate is raised until the coasts
// have lengthened the transfer, then the time of flight is continued to the one asked for. A duration shorter than the
// minimum time gives resultcode::durationTooShort, with the minimum-time transfer in minimumTimeFinal.
//
// A warm start (for example the solution of a neighbouring problem of a trade study) is tried first, unclipped, on the
// problem itself; the strategy above runs only when it fails.
AutomaticSolveOutcome solveAutomatically(const LtProblemDefinition& definition, const LtProblemContext& context,
                                         bool verbose, const AveragedProblemNlp::Unknowns* warmStart = nullptr);

class TransferHomotopy;
struct HomotopySolverSettings;

// The strategies of the objectives (drivers/Objective.hpp), on the family of the problem (see solveAutomatically):
// the minimum-time transfer, and the minimum-propellant one from the minimum-time transfer of the same problem. The
// evaluations of the family so far count in the outcome.
AutomaticSolveOutcome solveMinimumTime(TransferHomotopy& family, bool verbose);
AutomaticSolveOutcome solveMinimumPropellant(TransferHomotopy& family, const HomotopySolverSettings& settings,
                                             bool verbose);
