#pragma once

#include "control/AveragedProblemNlp.hpp"
#include "control/TerminalConstraintBase.hpp"
#include "drivers/Continuation.hpp"
#include "drivers/ShootingSetup.hpp"
#include "problem/LtProblemDefinition.hpp"

#include <functional>
#include <memory>
#include <vector>

// An orbit a stage of the automatic strategy steers to: a, ex, ey, hx, hy (a in m), the eccentricity vector at its
// full size.
struct Orbit5 {
    double a, ex, ey, hx, hy;
};

// Which problems of the family a stage solves. Anchored: transfers to an orbit of the point (the target, or the
// target with chosen values of its free angles) with the whole-orbit constraint, or, released, with the problem's own
// constraint in its well-posed form. Not anchored: the problem's own target, with its own constraint or, released,
// the well-posed form of it. A stage of the problem as given solves the problem's own records, only the strengths
// of its effects and the time of flight taken from the point. A stage that fixes the final mass costate solves
// minimum-propellant transfers whose final mass costate is the point's instead of their time of flight.
struct HomotopyStage {
    std::function<Orbit5(const HomotopyPoint&)> anchor; // empty: not anchored
    bool released = false;
    bool asGiven = false;
    bool fixesMassCostate = false;
    // The constraint in place of the problem's (or its released form); empty: none.
    std::function<std::unique_ptr<TerminalConstraintBase>()> constraint;
};

// The stage of the problem as given, its constraint in the well-posed form, and optionally its final mass costate
// fixed.
HomotopyStage givenStage(bool fixesMassCostate = false);
// The stage of the problem's own target, its constraint in the well-posed form.
HomotopyStage releasedStage();
// The stage of transfers to the anchor, with the whole-orbit constraint or, released, the problem's in its well-posed
// form.
HomotopyStage anchoredStage(std::function<Orbit5(const HomotopyPoint&)> anchor, bool released);

// The point of the problem itself: every parameter at the problem's value.
HomotopyPoint wholeProblem(const LtProblemDefinition& definition);

// Targets below these are circular or equatorial: their pericentre or node means nothing.
constexpr double degenerateEccentricity = 1e-6;
constexpr double degenerateAngle = 1e-6; // rad

// How the solves of a family run: with the solver's monitor or not, and within the problem's solver settings.
struct HomotopySolverSettings {
    bool monitor = false; // one line per solver step on the message channel
    // The problem's relative tolerance: when it is tighter than the strategy's own, a solve goes on until the residuals
    // or the relative step fall below it (0: the strategy's own). A looser one is met by the strategy's own, which the
    // continuation needs.
    double tolerance = 0.0;
};

// The family of transfer problems that a problem spans along the homotopy parameters (see HomotopyParameter): its
// initial and target eccentricity vectors scaled by ECCENTRICITIES, its effects at the strengths FORCES and
// THRUST_CONDITION, its target replaced by the stage's anchor. Each point is solved with Powell's hybrid method from
// the start it is given, never clipped, and a root counts only when it is a transfer that can be flown. Keeps the
// count of residual evaluations and the final state of the last transfer found.
class TransferHomotopy {
public:
    using Unknowns = AveragedProblemNlp::Unknowns;

    TransferHomotopy(const LtProblemDefinition& definition, const HomotopySolverSettings& settings);

    // The problem at the point of a stage, from x (in place). Returns resultcode::solved for a transfer, or the code
    // of the failure.
    int solveAt(const HomotopyStage& stage, const HomotopyPoint& point, Unknowns& x, int maxEvaluations);
    // The same from Edelbaum's quasi-circular guess of the stage's problem at the point (whose eccentricities should
    // be 0), written to x.
    int solveFromEdelbaum(const HomotopyStage& stage, const HomotopyPoint& point, Unknowns& x, int maxEvaluations);
    // solveAt for the continuation engine, on one stage.
    PointSolver solverOf(const HomotopyStage& stage);
    // The state–costate vectors (canonical units) of the transfer of x, a solution of the stage's problem at the
    // point, at count + 1 equally spaced s from `from` to `to` (the whole transfer by default); `start`, when given, is
    // the state at `from` (else the transfer is flown there from its start).
    std::vector<AveragedProblemNlp::StateVector>
    statesAlong(const HomotopyStage& stage, const HomotopyPoint& point, const Unknowns& x, int count, double from = 0.0,
                double to = 1.0, const AveragedProblemNlp::StateVector* start = nullptr) const;

    // The problem's constraint in a form that is well posed at its target: a circular or equatorial target fixes its
    // eccentricity or inclination vector at zero instead of leaving a double root.
    std::unique_ptr<TerminalConstraintBase> releasedConstraint() const;

    const LtProblemDefinition& definition() const { return definition_; }
    const HomotopySolverSettings& settings() const { return settings_; }
    // Residual evaluations of every solve so far, the checks of the roots included.
    int evaluations() const { return evaluations_; }
    // The final state (canonical units) of the last transfer found.
    const AveragedProblemNlp::StateVector& lastFinal() const { return lastFinal_; }

private:
    // The problem of the point: scaled eccentricities, the stage's target and constraint type.
    LtProblemDefinition definitionAt(const HomotopyStage& stage, const HomotopyPoint& point) const;
    // The shooting objects of that problem, its effects at the point's strengths.
    ShootingSetup shootingAt(const HomotopyStage& stage, const HomotopyPoint& point) const;
    int solve(AveragedProblemNlp& problem, Unknowns& x, int maxEvaluations);

    LtProblemDefinition definition_;
    HomotopySolverSettings settings_;
    int evaluations_ = 0;
    AveragedProblemNlp::StateVector lastFinal_{};
};
