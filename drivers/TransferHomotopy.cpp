/*
 * Solves the shooting problem at points of a continuation between a simplified transfer and the
 * given one. A point scales the eccentricities and the strengths of force and thrust-condition
 * effects, sets the duration and may fix the mass costate. A stage chooses how the target is
 * stated: as given, as an anchored orbit, or with a released constraint. definitionAt and
 * shootingAt turn a stage and a point into fresh shooting objects for each solve. solve runs the
 * Powell hybrid method and accumulates evaluations_ and lastFinal_ across all calls, including
 * those made through the solvers that solverOf returns.
 */
#include "drivers/TransferHomotopy.hpp"

#include "control/EdelbaumGuess.hpp"
#include "control/TerminalConstraints.hpp"
#include "control/TransferModel.hpp"
#include "drivers/ResultCodes.hpp"
#include "drivers/ShootingSetup.hpp"
#include "propagation/StateNumericalPropagator.hpp"
#include "solvers/PowellHybrid.hpp"

namespace {

// A transfer of a thousand revolutions takes a few hundred steps of the averaged equations; trial points far off take
// many more, and are better abandoned.
constexpr int stepLimit = 5000;
constexpr int thetaIndex = AveragedProblemNlp::unknownCount - 1;

// Maps the root finder's status to the nearest result code. evaluationFailure, and any status not
// listed, falls through to residualFailure.
int codeOf(PowellHybridResult::Status status) {
    switch (status) {
    case PowellHybridResult::converged:
        return resultcode::solved;
    case PowellHybridResult::evaluationLimit:
        return resultcode::iterationLimit;
    case PowellHybridResult::noProgress:
        return resultcode::noProgress;
    case PowellHybridResult::evaluationFailure:
        break;
    }
    return resultcode::residualFailure;
}

} // namespace

// Leaves the definition untouched apart from the duration. Because released is set, shootingAt
// still replaces the constraint with releasedConstraint(). fixesMassCostate makes it pass a law
// with the point's mass costate fixed.
HomotopyStage givenStage(bool fixesMassCostate) {
    HomotopyStage stage;
    stage.released = true;
    stage.asGiven = true;
    stage.fixesMassCostate = fixesMassCostate;
    return stage;
}

// Not asGiven, so the point still scales the initial eccentricity vector. The constraint comes
// from releasedConstraint().
HomotopyStage releasedStage() {
    HomotopyStage stage;
    stage.released = true;
    return stage;
}

// definitionAt makes the anchor's orbit a C_ORBIT target. When released is set, shootingAt still
// replaces that constraint with releasedConstraint(), which follows the original definition's
// constraint type and target.
HomotopyStage anchoredStage(std::function<Orbit5(const HomotopyPoint&)> anchor, bool released) {
    HomotopyStage stage;
    stage.anchor = std::move(anchor);
    stage.released = released;
    return stage;
}

// Every scaled quantity is at full value, together with the definition's own duration. The
// coordinates not set here, such as MASS_COSTATE, stay zero from the value-initialised point.
HomotopyPoint wholeProblem(const LtProblemDefinition& definition) {
    HomotopyPoint point{};
    point[ECCENTRICITIES] = 1.0;
    point[FORCES] = 1.0;
    point[THRUST_CONDITION] = 1.0;
    point[PLANE] = 1.0;
    point[DURATION] = definition.transferDuration;
    return point;
}

TransferHomotopy::TransferHomotopy(const LtProblemDefinition& definition, const HomotopySolverSettings& settings)
    : definition_(definition), settings_(settings) {}

// Starts from a copy of the definition carrying the point's duration. Unless asGiven, the initial
// ex and ey are multiplied by k: for example, k = 0.5 turns ex = 0.2 into 0.1, and k = 0 gives a
// circular start.
LtProblemDefinition TransferHomotopy::definitionAt(const HomotopyStage& stage, const HomotopyPoint& point) const {
    LtProblemDefinition scaled = definition_;
    scaled.transferDuration = point[DURATION];
    if (stage.asGiven)
        return scaled;
    const State& start = definition_.state0;
    const State::Elements& s = start.equinoctialA;
    const double k = point[ECCENTRICITIES];
    scaled.state0 = State::fromEquinoctial(s[0], k * s[1], k * s[2], s[3], s[4], s[5], start.mass, definition_.mu);
    if (stage.anchor) {
        const Orbit5 t = stage.anchor(point);
        // The anchored target's eccentricity vector is scaled by the same k. Its longitude and
        // mass are set to zero.
        scaled.statef = State::fromEquinoctial(t.a, k * t.ex, k * t.ey, t.hx, t.hy, 0.0, 0.0, definition_.mu);
        scaled.constraintType = C_ORBIT;
    }
    return scaled;
}

ShootingSetup TransferHomotopy::shootingAt(const HomotopyStage& stage, const HomotopyPoint& point) const {
    ShootingSetup setup =
        buildShooting(definitionAt(stage, point), false,
                      stage.constraint ? stage.constraint()
                      : stage.released ? releasedConstraint()
                                       : nullptr,
                      stage.fixesMassCostate ? makeFixedMassCostateLaw(point[MASS_COSTATE]) : nullptr);
    // An effect of kind force takes point[FORCES]; every other kind takes point[THRUST_CONDITION].
    for (const auto& effect : setup.dynamics->effects())
        effect->setStrength(point[effect->kind() == AveragedEffect::Kind::force ? FORCES : THRUST_CONDITION]);
    setup.problem->limitSteps(stepLimit);
    return setup;
}

int TransferHomotopy::solveAt(const HomotopyStage& stage, const HomotopyPoint& point, Unknowns& x, int maxEvaluations) {
    // Builds fresh objects on each call. x is both the starting guess and, on return, the solver's
    // last iterate.
    const ShootingSetup setup = shootingAt(stage, point);
    return solve(*setup.problem, x, maxEvaluations);
}

int TransferHomotopy::solveFromEdelbaum(const HomotopyStage& stage, const HomotopyPoint& point, Unknowns& x,
                                        int maxEvaluations) {
    const ShootingSetup setup = shootingAt(stage, point);
    // Rebuilt here to read the start and target elements after scaling and anchoring.
    const LtProblemDefinition circular = definitionAt(stage, point);
    const double DU = setup.dynamics->getUnits().DU;
    const State::Elements& s = circular.state0.equinoctialA;
    const State::Elements& t = circular.statef.equinoctialA;
    // A target whose plane is free keeps the initial plane.
    const bool planeFree = circular.constraintType == C_ENERGY;
    // Semi-major axes go to canonical units by dividing by DU, while hx and hy pass unchanged. The
    // eccentricities do not enter, and the Edelbaum guess overwrites whatever x held.
    const CircularTransferEnds ends{s[0] / DU, s[3], s[4], t[0] / DU, planeFree ? s[3] : t[3], planeFree ? s[4] : t[4]};
    x = edelbaumGuess(*setup.dynamics, ends);
    return solve(*setup.problem, x, maxEvaluations);
}

PointSolver TransferHomotopy::solverOf(const HomotopyStage& stage) {
    // Captures this object and a copy of the stage. The solver must not outlive this object, and
    // its evaluations add to evaluations_.
    return [this, stage](const HomotopyPoint& point, Unknowns& x, int maxEvaluations) {
        return solveAt(stage, point, x, maxEvaluations);
    };
}

// Returns count + 1 states spaced evenly between from and to. The first is *start when given,
// otherwise the start state propagated from 0 to from, and each later one is propagated from the
// previous sample. For example, count = 4, from = 0 and to = 2 give states at 0, 0.5, 1, 1.5 and
// 2.
std::vector<AveragedProblemNlp::StateVector>
TransferHomotopy::statesAlong(const HomotopyStage& stage, const HomotopyPoint& point, const Unknowns& x, int count,
                              double from, double to, const AveragedProblemNlp::StateVector* start) const {
    const ShootingSetup setup = shootingAt(stage, point);
    const LtProblemDefinition problem = definitionAt(stage, point);
    const CanonicalUnits units = setup.dynamics->getUnits();
    const State::Elements& initial = problem.state0.equinoctialA;
    // Semi-major axis in DU and, below, mass in mass units, matching the canonical state the
    // propagator integrates.
    const double elements[5] = {initial[0] / units.DU, initial[1], initial[2], initial[3], initial[4]};
    StateNumericalPropagator propagator(*setup.dynamics);
    AveragedProblemNlp::StateVector y =
        AveragedProblemNlp::startVector(elements, problem.state0.mass / units.massUnit, x);
    if (start) {
        y = *start;
    } else if (from > 0.0) {
        propagator.propagate(0.0, y.data(), from);
        propagator.getFinalState(y.data());
    }
    std::vector<AveragedProblemNlp::StateVector> states{y};
    for (int k = 1; k <= count; ++k) {
        AveragedProblemNlp::StateVector next;
        propagator.propagate(from + (to - from) * (k - 1) / count, states.back().data(),
                             from + (to - from) * k / count);
        propagator.getFinalState(next.data());
        states.push_back(next);
    }
    return states;
}

int TransferHomotopy::solve(AveragedProblemNlp& problem, Unknowns& x, int maxEvaluations) {
    PowellHybridOptions options;
    options.maxEvaluations = maxEvaluations;
    // The problem's tolerance is relative to the unknowns, as the size of a step that no longer changes them is.
    if (settings_.tolerance > 0.0) {
        // A positive tolerance can only tighten the default tolerances, never loosen them.
        options.residualTolerance = std::min(options.residualTolerance, settings_.tolerance);
        options.stepTolerance = std::min(options.stepTolerance, settings_.tolerance);
    }
    options.monitor = settings_.monitor;
    const PowellHybridResult result = solvePowellHybrid(problem, AveragedProblemNlp::unknownCount, x.data(), options);
    evaluations_ += result.evaluations;
    if (result.status != PowellHybridResult::converged)
        return codeOf(result.status);
    if (x[thetaIndex] > 0.0)
        ++evaluations_; // the check propagates x only then
    if (!problem.isPhysical(x))
        return resultcode::notPhysical;
    // Updated only for a converged, physical root, so it keeps the last such root's final state
    // otherwise.
    lastFinal_ = problem.lastFinalState();
    return resultcode::solved;
}

// Relaxes the definition's constraint. An eccentricity or inclination at or below its degenerate
// threshold stays fixed, and otherwise only its size is constrained. For example, C_SMA_ECC_INC
// with a target of e = 0.1 and i = 0.5 rad gives sizeOnly for both. C_ORBIT, and any type not
// listed, falls through to ConstraintOrbit.
std::unique_ptr<TerminalConstraintBase> TransferHomotopy::releasedConstraint() const {
    using Part = ConstraintComposed::Part;
    const State& target = definition_.statef;
    const bool circular = target.getEccentricity() <= degenerateEccentricity;
    const bool equatorial = target.getInclination() <= degenerateAngle;
    const Part eccentricity = circular ? Part::fixed : Part::sizeOnly;
    const Part inclination = equatorial ? Part::fixed : Part::sizeOnly;
    switch (definition_.constraintType) {
    case C_ENERGY:
        return std::make_unique<ConstraintComposed>(Part::free, Part::free);
    case C_SMA_ECC_INC:
        return std::make_unique<ConstraintComposed>(eccentricity, inclination);
    case C_SMA_ECC_INC_RAAN:
        return std::make_unique<ConstraintComposed>(eccentricity, Part::fixed);
    case C_SMA_ECC_INC_AOP:
        // A circular or equatorial target fixes the eccentricity part. The inclination stays fixed
        // only when the target is equatorial, and otherwise keeps its size only.
        if (circular || equatorial)
            return std::make_unique<ConstraintComposed>(Part::fixed, equatorial ? Part::fixed : inclination);
        return std::make_unique<ConstraintSmaExEyInc>();
    case C_ORBIT:
        break;
    }
    return std::make_unique<ConstraintOrbit>();
}
