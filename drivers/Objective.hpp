#pragma once

#include "control/AveragedProblemNlp.hpp"
#include "drivers/AutomaticSolve.hpp"
#include "dynamics/CanonicalUnits.hpp"
#include "dynamics/TOptimalControlBase.hpp"
#include "problem/Objectives.hpp"

#include <memory>

struct LtProblemDefinition;
class TransferHomotopy;
struct HomotopySolverSettings;

// What an objective of the transfer does, asked by the solve instead of testing objtype: its control law (which
// carries its end conditions: the transversality residual that replaces λm(1) = 0 and the test of a root), its
// start from the problem alone, its checks of a problem and the figures of its solution. One object per entry of the
// registry of objectives (problem/Objectives.hpp), which holds its names; a new objective is an entry there and a
// class here (start from MinimumTime in Objective.cpp). Objects hold no state: every thread may use them.
class Objective {
public:
    virtual ~Objective() = default;
    Objective(const Objective&) = delete;
    Objective& operator=(const Objective&) = delete;

    const ObjectiveEntry& entry() const { return entry_; }

    // The control law of the problem in the given units.
    virtual std::unique_ptr<TOptimalControlBase> controlLaw(const LtProblemDefinition& definition,
                                                            const CanonicalUnits& units) const = 0;
    // The automatic solve from the problem alone, on the family of the problem (which a warm start may have used
    // before; its evaluations count), with the strategies of drivers/AutomaticSolve.hpp.
    virtual AutomaticSolveOutcome solveFromProblem(TransferHomotopy& family, const HomotopySolverSettings& settings,
                                                   bool verbose) const = 0;
    // Refuses, with std::invalid_argument, a problem this objective cannot be solved for.
    virtual void checkInputs(const LtProblemDefinition& definition) const;
    // The time of flight the problem imposes, days; not a number when the objective leaves it free.
    virtual double imposedDurationDays(const LtProblemDefinition& definition) const;
    // What a day more of flight saves of the final mass, kg/day, at the final state–costate vector (STATE_SIZE values)
    // of a solution in `units`; 0 when the objective leaves the time free.
    virtual double savingPerDay(const double* final, const CanonicalUnits& units) const;

protected:
    // The registry's entry of `code` must exist.
    explicit Objective(OBJECTIVE_TYPE code);

private:
    const ObjectiveEntry& entry_;
};

// The objective of the problem; throws LtException "Unknown objective type!" for a code without an object, so that no
// objective falls silently into another's paths.
const Objective& objectiveOf(const LtProblemDefinition& definition);
