#include "drivers/AutomaticSolve.hpp"

#include "messages/Messages.hpp"

#include "orbit/Constants.hpp"

#include "control/SwitchingFunction.hpp"
#include "control/TerminalConstraints.hpp"
#include "control/TransferModel.hpp"
#include "drivers/Continuation.hpp"
#include "drivers/Objective.hpp"
#include "drivers/ResultCodes.hpp"
#include "drivers/TransferHomotopy.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

// The strategies of the automatic solve: which ways to the solution (branches) it tries, in which order it brings the
// eccentricities, the free angles, the forces and the thrust conditions in, and where it starts. The continuation
// itself is continueSolution's, the problems along the way TransferHomotopy's.

namespace {

using Unknowns = AveragedProblemNlp::Unknowns;

// Residual evaluations allowed to the solve from the guess and to a single solve of a stage.
constexpr int guessEvaluations = automaticStageEvaluations;
constexpr int finalEvaluations = automaticStageEvaluations;

// Released solutions closer than this (relative) are one transfer.
constexpr double sameSolutionTolerance = 1e-6;
// Outcome of a branch that joined an earlier one: neither a solution nor a failure of its own.
constexpr int duplicateBranch = -2;

// From this eccentricity on, the line of apsides of the start is a candidate line of nodes.
constexpr double apsidalEccentricity = 0.05;
// Target eccentricity at which a free pericentre is released.
constexpr double releaseEccentricity = 0.05;
using constants::pi;
using constants::twoPi;

// Minimum propellant: the first step of the final mass costate stays this close below κ*, where the family of the
// minimum-time transfer ends; each stage then multiplies it by up to this factor, until the coasts have lengthened the
// transfer by this share of the minimum time (or by half the way to the time asked for); the time of flight is then
// continued, no longer near the singular start of the family.
constexpr double familyMargin = 1e-3;
constexpr double massCostateGrowth = 1.5;
constexpr double lengtheningShare = 1e-3;
constexpr int massCostateStages = 40;
// States along the minimum-time transfer at which the least switching function is looked for, and between the
// neighbours of the least of them.
constexpr int switchingSamples = 200;
constexpr int switchingRefinement = 40;
// A least switching function this close to 1 is a revolution-wide constant: a circular transfer in its own plane,
// whose family of the minimum-time transfer never opens a coast (κ* infinite).
constexpr double constantSwitching = 1e-6;
// Outcome of minimumPropellantFrom on such a transfer.
constexpr int circularFamily = -3;
// The eccentricities given in turn to the circular start of such a transfer, from which it is approached: the longer
// the time of flight, the more eccentric its intermediate orbits; near the minimum time an eccentric start of the
// first kind can take longer than the time asked for.
constexpr double startingEccentricities[] = {0.2, 0.05, 0.4};

double degrees(double angle) {
    return std::remainder(angle, twoPi) / constants::degree;
}

// The angles of a list that differ modulo 2π.
std::vector<double> uniqueAngles(const std::vector<double>& angles) {
    std::vector<double> unique;
    for (double angle : angles) {
        const bool seen = std::any_of(unique.begin(), unique.end(), [angle](double other) {
            return std::fabs(std::remainder(angle - other, 2.0 * pi)) < degenerateAngle;
        });
        if (!seen)
            unique.push_back(angle);
    }
    return unique;
}

// A way to the solution. An anchored branch solves transfers to a fixed orbit (the target itself, or the target with
// chosen values of its free angles) and then releases the angles to the problem's own constraint; a direct branch
// keeps the problem's constraint throughout.
struct Branch {
    std::string name;
    bool anchored;
    Orbit5 anchor;
};

Orbit5 elementsOf(const State& state) {
    const State::Elements& e = state.equinoctialA;
    return {e[0], e[1], e[2], e[3], e[4]};
}

// The names of the problem's effects of a kind, joined by "and"; empty when it has none.
std::string effectsOf(const LtProblemDefinition& definition, AveragedEffect::Kind kind) {
    std::string names;
    for (const auto& effect : makeAveragedEffects(definition))
        if (effect->kind() == kind)
            names += (names.empty() ? "" : " and ") + std::string(effect->name());
    return names;
}

bool hasEffectOf(const LtProblemDefinition& definition, AveragedEffect::Kind kind) {
    return !effectsOf(definition, kind).empty();
}

class AutomaticSolver {
public:
    // base: the point of the problem to solve; its thrust condition at 0 solves the transfer without it.
    AutomaticSolver(TransferHomotopy& family, const HomotopyPoint& base, bool verbose)
        : family_(family), definition_(family.definition()), base_(base), verbose_(verbose) {}

    // The shortest transfer over the branches the geometry suggests.
    AutomaticSolveOutcome solveBranches() {
        AutomaticSolveOutcome best;
        double bestLength = 0.0;
        bestFinal_ = {};
        for (const Branch& branch : branches()) {
            Unknowns x{};
            const int code = solveBranch(branch, x);
            if (code == duplicateBranch)
                continue;
            if (code != resultcode::solved) {
                if (best.code != resultcode::solved)
                    best.code = code;
                continue;
            }
            const double length = transferLength(family_.lastFinal());
            if (verbose_)
                say(MessageLevel::info, "   branch %s: transfer length %.12f\n", branch.name.c_str(), length);
            if (best.code != resultcode::solved || length < bestLength) {
                best.code = resultcode::solved;
                best.unknowns = x;
                best.final = family_.lastFinal();
                bestLength = length;
                bestFinal_ = family_.lastFinal();
            }
        }
        return best;
    }

    // The problem as given from x, unclipped, with its constraint in the form that is well posed at circular or
    // equatorial targets (a free pericentre of a circular target is otherwise a double root, where the solver stalls).
    int solveFrom(Unknowns& x) { return family_.solveAt(givenStage(), base_, x, finalEvaluations); }

    // The problem with its thrust conditions from x, the transfer without them: at once, or else with the conditions
    // grown from nothing (the shadow from a point to the body's size; with the shadow shrunk to nothing, x is the
    // solution).
    int solveWithThrustConditionsFrom(Unknowns& x) {
        const Unknowns unrestricted = x;
        int code = solveFrom(x);
        if (code == resultcode::solved)
            return code;
        if (verbose_) {
            const std::string names = effectsOf(definition_, AveragedEffect::Kind::thrustCondition);
            say(MessageLevel::info,
                "   %s: not solved from the transfer without it (code %d): growing the %s from nothing\n",
                names.c_str(), code, names.c_str());
        }
        x = unrestricted;
        HomotopyPoint from = base_;
        from[THRUST_CONDITION] = 0.0;
        return continueSolution("branch " + effectsOf(definition_, AveragedEffect::Kind::thrustCondition), from, base_,
                                x, family_.solverOf(releasedStage()), verbose_);
    }

    // Targets that fix angles under J2: the node and the pericentre drift over the transfer, and the continuation in
    // J2 can meet a fold where the fixed angles stop being reachable along the way. Instead, the transfer with the
    // angles free is solved first (J2 included); its final orbit has the angles the transfer reaches by itself, and a
    // last continuation turns them to the target's, by the shortest way and the other way round.
    AutomaticSolveOutcome solveByTurningFreeAngles() {
        LtProblemDefinition freeAngles = definition_;
        freeAngles.constraintType = C_SMA_ECC_INC;
        TransferHomotopy freeFamily(freeAngles, family_.settings());
        AutomaticSolver free(freeFamily, base_, verbose_);
        AutomaticSolveOutcome outcome = free.solveBranches();
        outcome.evaluations = freeFamily.evaluations();
        if (outcome.code != resultcode::solved)
            return outcome;
        const AveragedProblemNlp::StateVector& reached = free.bestFinal_;
        const State& target = definition_.statef;
        const double naturalNode = std::atan2(reached[HY], reached[HX]);
        const double naturalPericentre = std::atan2(reached[EY], reached[EX]);
        const double targetNode = target.getRightAscensionOfAscendingNode();
        const double targetPericentre = targetNode + target.getArgumentOfPericenter();
        const TerminalConstraintType type = definition_.constraintType;
        const bool fixesNode = type == C_ORBIT || type == C_SMA_ECC_INC_RAAN;
        // The turns by the shortest way, and the other way round. A target that fixes the argument of pericentre
        // under a free node turns it relative to the node.
        const double nodeTurn = fixesNode ? std::remainder(targetNode - naturalNode, twoPi) : 0.0;
        double pericentreTurn = 0.0;
        if (type == C_ORBIT)
            pericentreTurn = std::remainder(targetPericentre - naturalPericentre, twoPi);
        else if (type == C_SMA_ECC_INC_AOP)
            pericentreTurn =
                std::remainder(target.getArgumentOfPericenter() - (naturalPericentre - naturalNode), twoPi);
        const double sma = target.getSma(), e = target.getEccentricity();
        const double tanHalf = std::tan(0.5 * target.getInclination());
        const auto bothWays = [](double turn, bool meaningful) {
            std::vector<double> turns{turn};
            if (meaningful)
                turns.push_back(turn - std::copysign(twoPi, turn));
            return turns;
        };
        const bool nodeMeaningful = fixesNode && target.getInclination() > degenerateAngle;
        const bool pericentreMeaningful = pericentreTurn != 0.0 && e > degenerateEccentricity;
        // The target with its node and pericentre turned from where the transfer put them.
        const HomotopyStage turned = anchoredStage(
            [=](const HomotopyPoint& point) {
                const double node = naturalNode + point[NODE_TURN];
                const double pericentre = naturalPericentre + point[PERICENTRE_TURN];
                return Orbit5{sma, e * std::cos(pericentre), e * std::sin(pericentre), tanHalf * std::cos(node),
                              tanHalf * std::sin(node)};
            },
            true);

        // The turns that arrive are different transfers to the same target: the one that keeps the most mass wins.
        const Unknowns freeSolution = outcome.unknowns;
        double bestFinalMass = 0.0;
        int lastCode = resultcode::solved;
        for (double nodeWay : bothWays(nodeTurn, nodeMeaningful)) {
            for (double pericentreWay : bothWays(pericentreTurn, pericentreMeaningful)) {
                char name[96];
                std::snprintf(name, sizeof name, "branch turning the node by %.1f deg, the pericentre by %.1f deg",
                              nodeWay / constants::degree, pericentreWay / constants::degree);
                HomotopyPoint to = base_;
                to[NODE_TURN] = nodeWay;
                to[PERICENTRE_TURN] = pericentreWay;
                Unknowns x = freeSolution;
                const int code = continueSolution(name, base_, to, x, family_.solverOf(turned), verbose_);
                if (code != resultcode::solved) {
                    lastCode = code;
                    continue;
                }
                const double finalMass = family_.lastFinal()[MASS];
                if (finalMass > bestFinalMass) {
                    bestFinalMass = finalMass;
                    outcome.unknowns = x;
                    outcome.final = family_.lastFinal();
                }
            }
        }
        outcome.code = bestFinalMass > 0.0 ? resultcode::solved : lastCode;
        outcome.evaluations += family_.evaluations();
        return outcome;
    }

private:
    std::vector<Branch> branches() const {
        const State& start = definition_.state0;
        const State& target = definition_.statef;
        const TerminalConstraintType type = definition_.constraintType;
        if (type == C_ORBIT)
            return {{"orbit", true, elementsOf(target)}};
        if (type == C_ENERGY) {
            // Directly with the free elements, and released from the transfer to the whole target orbit.
            return {{"energy", false, elementsOf(target)}, {"orbit released", true, elementsOf(target)}};
        }

        const double startEcc = start.getEccentricity(), startInc = start.getInclination();
        const double pericentre0 = std::atan2(start.equinoctialA[2], start.equinoctialA[1]);
        const double node0 = std::atan2(start.equinoctialA[4], start.equinoctialA[3]);
        const double targetEcc = target.getEccentricity(), targetInc = target.getInclination();
        const double targetNode = target.getRightAscensionOfAscendingNode();
        const double targetAop = target.getArgumentOfPericenter();
        const bool freeNode = (type == C_SMA_ECC_INC || type == C_SMA_ECC_INC_AOP) && targetInc > degenerateAngle;
        const bool freePericentre =
            (type == C_SMA_ECC_INC || type == C_SMA_ECC_INC_RAAN) && targetEcc > degenerateEccentricity;

        // A free node: keep the initial one, or put the line of nodes on the line of apsides of an eccentric start,
        // where the plane change is cheapest at apocentre.
        std::vector<double> nodes;
        if (freeNode) {
            if (startInc > degenerateAngle)
                nodes.push_back(node0);
            if (startEcc > apsidalEccentricity) {
                nodes.push_back(pericentre0 + pi);
                nodes.push_back(pericentre0);
            }
        }
        if (nodes.empty())
            nodes.push_back(targetNode);

        std::vector<Branch> result;
        for (double node : uniqueAngles(nodes)) {
            // A free pericentre: aligned with the initial one or opposite. From a nearly circular start, the apocentre
            // at a node, where it helps the plane change, or a quarter turn away: with a large plane change the way
            // from the circular transfer to an eccentric target can fold back on itself for one pair and not for the
            // other.
            std::vector<double> pericentres;
            if (freePericentre && startEcc > apsidalEccentricity) {
                pericentres = {pericentre0, pericentre0 + pi};
            } else if (freePericentre) {
                pericentres = {node, node + pi, node + 0.5 * pi, node - 0.5 * pi};
            } else if (type == C_SMA_ECC_INC_AOP) {
                pericentres = {node + targetAop};
            } else {
                pericentres = {targetNode + targetAop};
            }
            for (double pericentre : uniqueAngles(pericentres)) {
                const double tanHalf = std::tan(0.5 * targetInc);
                const Orbit5 anchor{target.getSma(), targetEcc * std::cos(pericentre), targetEcc * std::sin(pericentre),
                                    tanHalf * std::cos(node), tanHalf * std::sin(node)};
                char name[96];
                std::snprintf(name, sizeof name, "node %.1f deg, pericentre %.1f deg", degrees(node),
                              degrees(pericentre));
                result.push_back({name, true, anchor});
            }
        }
        return result;
    }

    // The stage of a branch: to its anchor, or to the problem's own target.
    static HomotopyStage stageOf(const Branch& branch, bool released) {
        if (!branch.anchored) {
            HomotopyStage stage;
            stage.released = released;
            return stage;
        }
        return anchoredStage([anchor = branch.anchor](const HomotopyPoint&) { return anchor; }, released);
    }

    // The base point with the eccentricities and the forces at the given levels.
    HomotopyPoint at(double eccentricities, double forces) const {
        HomotopyPoint point = base_;
        point[ECCENTRICITIES] = eccentricities;
        point[FORCES] = forces;
        return point;
    }

    int continueBranch(const Branch& branch, bool released, const HomotopyPoint& from, const HomotopyPoint& to,
                       Unknowns& x) {
        return continueSolution("branch " + branch.name, from, to, x, family_.solverOf(stageOf(branch, released)),
                                verbose_);
    }

    // An anchored branch that frees angles releases them to the problem's own constraint as soon as that is well
    // posed: from the start for a free node, once the target eccentricity is large enough for a free pericentre (the
    // pericentre then settles where the transfer wants it while the eccentricity grows). The forces come last, with
    // the angles free: the node and pericentre drift J2 brings over the transfer is better followed than fought. Other
    // branches switch the eccentricities and the forces on together.
    int solveBranch(const Branch& branch, Unknowns& x) {
        int code = solveGuessStage(branch, x);
        if (code != resultcode::solved) {
            report(branch, "the circular transfer from the Edelbaum guess", code);
            return code;
        }
        const bool releases = branch.anchored && definition_.constraintType != C_ORBIT;
        if (!releases)
            return continueBranch(branch, false, at(0.0, 0.0), at(1.0, 1.0), x);
        const double release = releaseLevel();
        if (release > 0.0) {
            code = continueBranch(branch, false, at(0.0, 0.0), at(release, 0.0), x);
            if (code != resultcode::solved)
                return code;
        }
        code = family_.solveAt(stageOf(branch, true), at(release, 0.0), x, finalEvaluations);
        if (code != resultcode::solved) {
            report(branch, "the release of the free angles", code);
            return code;
        }
        if (release < 1.0) {
            code = continueBranch(branch, true, at(release, 0.0), at(1.0, 0.0), x);
            if (code != resultcode::solved)
                return code;
        }
        if (!hasEffectOf(definition_, AveragedEffect::Kind::force))
            return code;
        // Branches often meet once their angles are released: the forces are then switched on once for each transfer.
        if (alreadyReleased(x)) {
            if (verbose_)
                say(MessageLevel::info, "   branch %s: released onto the transfer of an earlier branch\n",
                    branch.name.c_str());
            return duplicateBranch;
        }
        releasedSolutions_.push_back(x);
        return continueBranch(branch, true, at(1.0, 0.0), at(1.0, 1.0), x);
    }

    bool alreadyReleased(const Unknowns& x) const {
        return std::any_of(releasedSolutions_.begin(), releasedSolutions_.end(), [&x](const Unknowns& other) {
            for (int i = 0; i < AveragedProblemNlp::unknownCount; ++i) {
                if (std::fabs(x[i] - other[i]) > sameSolutionTolerance * std::max(1.0, std::fabs(other[i])))
                    return false;
            }
            return true;
        });
    }

    // The eccentricity level at which an anchored branch releases its free angles: a free pericentre needs a target
    // eccentricity well away from zero (e² − e_t² has a double root at zero).
    double releaseLevel() const {
        const double targetEcc = definition_.statef.getEccentricity();
        const TerminalConstraintType type = definition_.constraintType;
        const bool pericentreInResiduals =
            type == C_SMA_ECC_INC || type == C_SMA_ECC_INC_RAAN || type == C_SMA_ECC_INC_AOP;
        if (!pericentreInResiduals || targetEcc <= degenerateEccentricity)
            return 0.0;
        return std::min(1.0, releaseEccentricity / targetEcc);
    }

    // The transfer between circular orbits without the forces, from the Edelbaum guess. A large plane change can defeat
    // the guess: then the target plane is turned in from the initial one, starting from the coplanar transfer.
    int solveGuessStage(const Branch& branch, Unknowns& x) {
        const HomotopyPoint circular = at(0.0, 0.0);
        if (verbose_)
            say(MessageLevel::info, "   branch %s: Edelbaum guess\n", branch.name.c_str());
        int code = family_.solveFromEdelbaum(stageOf(branch, false), circular, x, guessEvaluations);
        if (code == resultcode::solved || !branch.anchored)
            return code;
        const State::Elements& start = definition_.state0.equinoctialA;
        const HomotopyStage turningPlane = anchoredStage(
            [&start, target = branch.anchor](const HomotopyPoint& point) {
                Orbit5 anchor = target;
                anchor.hx = start[3] + point[PLANE] * (target.hx - start[3]);
                anchor.hy = start[4] + point[PLANE] * (target.hy - start[4]);
                return anchor;
            },
            false);
        if (verbose_)
            say(MessageLevel::info, "   branch %s: turning the target plane in from the initial one\n",
                branch.name.c_str());
        HomotopyPoint coplanar = circular;
        coplanar[PLANE] = 0.0;
        code = family_.solveFromEdelbaum(turningPlane, coplanar, x, guessEvaluations);
        if (code != resultcode::solved)
            return code;
        return continueSolution("branch " + branch.name, coplanar, circular, x, family_.solverOf(turningPlane),
                                verbose_);
    }

    // What the best transfer has least of: its time, or with the engine on all the way (thrust and mass flow
    // constant) its propellant, in units of the initial mass.
    double transferLength(const AveragedProblemNlp::StateVector& final) const {
        return base_[THRUST_CONDITION] > 0.0 && hasEffectOf(definition_, AveragedEffect::Kind::thrustCondition)
                   ? final[TIME]
                   : 1.0 - final[MASS];
    }

    void report(const Branch& branch, const char* stage, int code) const {
        if (verbose_)
            say(MessageLevel::info, "   automatic guess: branch %s failed in %s (code %d)\n", branch.name.c_str(),
                stage, code);
    }

    TransferHomotopy& family_;
    const LtProblemDefinition& definition_;
    HomotopyPoint base_;
    bool verbose_;
    AveragedProblemNlp::StateVector bestFinal_{}; // final vector of the transfer solveBranches() returned
    std::vector<Unknowns> releasedSolutions_;     // solutions of the branches released without the forces
};

// The transfer from the branches, and for targets that fix angles under forces that defeat them, by turning free
// angles.
AutomaticSolveOutcome solveWithoutThrustConditions(TransferHomotopy& family, const HomotopyPoint& base, bool verbose) {
    AutomaticSolver solver(family, base, verbose);
    AutomaticSolveOutcome outcome = solver.solveBranches();
    outcome.evaluations = family.evaluations();
    const TerminalConstraintType type = family.definition().constraintType;
    const bool fixesAngles = type == C_ORBIT || type == C_SMA_ECC_INC_RAAN || type == C_SMA_ECC_INC_AOP;
    if (outcome.code != resultcode::solved && fixesAngles &&
        hasEffectOf(family.definition(), AveragedEffect::Kind::force)) {
        if (verbose)
            say(MessageLevel::info,
                "   automatic guess: solving with free angles, then turning them to the target's\n");
        outcome = solver.solveByTurningFreeAngles();
    }
    return outcome;
}

// The transfer of the family's problem: solved without its thrust conditions by `unrestricted` (at the point of the
// whole problem with the thrust conditions off), then with them.
template <class Unrestricted>
AutomaticSolveOutcome solveWithAndWithoutThrustConditions(TransferHomotopy& family, bool verbose,
                                                          Unrestricted unrestricted) {
    const HomotopyPoint whole = wholeProblem(family.definition());
    const std::string conditions = effectsOf(family.definition(), AveragedEffect::Kind::thrustCondition);
    if (conditions.empty())
        return unrestricted(whole);
    if (verbose)
        say(MessageLevel::info, "   %s: solving the transfer without it first\n", conditions.c_str());
    HomotopyPoint withoutConditions = whole;
    withoutConditions[THRUST_CONDITION] = 0.0;
    AutomaticSolveOutcome outcome = unrestricted(withoutConditions);
    if (outcome.code != resultcode::solved)
        return outcome;
    const int before = family.evaluations();
    AutomaticSolver solver(family, whole, verbose);
    outcome.code = solver.solveWithThrustConditionsFrom(outcome.unknowns);
    outcome.final = family.lastFinal();
    outcome.evaluations += family.evaluations() - before;
    return outcome;
}

// The least switching function ψ = Φ/m − λm·E of the revolution of each state, and which state has the least.
double smallestSwitchingValue(const std::vector<AveragedProblemNlp::StateVector>& states, double massFlowFactor,
                              std::size_t* where = nullptr) {
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < states.size(); ++k) {
        const AveragedProblemNlp::StateVector& y = states[k];
        const EquinoctialShape shape(y.data());
        const double value =
            SwitchingFunction(FrozenRevolution{shape, y.data() + LAMBDA_SMA, y[MASS], massFlowFactor}).minimum();
        if (value < smallest) {
            smallest = value;
            if (where)
                *where = k;
        }
    }
    return smallest;
}

// The least switching function along the transfer of x: sampled along the whole transfer, then finely between the
// neighbours of the least sample, where the samples may straddle a lower minimum (the start of the minimum-propellant
// family depends on it: a value too high leaves a coast open on the family's first member).
double smallestSwitchingValue(const TransferHomotopy& family, const HomotopyPoint& point, const Unknowns& x,
                              double massFlowFactor) {
    const HomotopyStage given = givenStage();
    const std::vector<AveragedProblemNlp::StateVector> states = family.statesAlong(given, point, x, switchingSamples);
    std::size_t least = 0;
    const double sampled = smallestSwitchingValue(states, massFlowFactor, &least);
    const std::size_t first = least > 0 ? least - 1 : 0;
    const std::size_t last = std::min(least + 1, states.size() - 1);
    const double step = 1.0 / switchingSamples;
    return std::min(sampled, smallestSwitchingValue(family.statesAlong(given, point, x, switchingRefinement,
                                                                       first * step, last * step, &states[first]),
                                                    massFlowFactor));
}

// The minimum-propellant transfer at the point (thrust conditions off) from the minimum-time transfer xTime of the
// same problem at that point. While ψ > 0 all round, λm enters the costate equations only through λt − λm·E, so that a
// minimum-time extremal carries the family λx = (1 + κE)·λx_mt, λm(s) = κ + (1 + κE)·λm_mt(s), θ unchanged: the same
// trajectory, with ψ = (1 + κE)·ψ_mt − κE, up to κ* = ψ_min/(E·(1 − ψ_min)) where the first coast opens. The solve
// starts on the family just below κ*, raises the final mass costate κ until the coasts lengthen the transfer, then
// continues the time of flight to the one asked for.
AutomaticSolveOutcome minimumPropellantFrom(TransferHomotopy& family, const HomotopyPoint& point,
                                            const TransferHomotopy& timeFamily, const Unknowns& xTime,
                                            const AveragedProblemNlp::StateVector& timeFinal, bool verbose) {
    AutomaticSolveOutcome outcome;
    const LtProblemDefinition& definition = family.definition();
    const CanonicalUnits units = transferUnits(definition);
    const double E = massFlowFactor(units, definition.spacecraft.propulsion.g0Isp);
    const double daysPerTime = daysPerTimeUnit(units);
    HomotopyPoint timePoint = point;
    timePoint[DURATION] = 0.0;
    const double smallest = smallestSwitchingValue(timeFamily, timePoint, xTime, E);
    if (verbose)
        say(MessageLevel::info, "   minimum propellant: least switching function of the minimum-time transfer %.9g\n",
            smallest);
    if (!(smallest < 1.0 - constantSwitching)) {
        outcome.code = circularFamily;
        return outcome;
    }
    const double limit = smallest / (E * (1.0 - smallest));
    double kappa = smallest > 0.0 ? limit * (1.0 - familyMargin) : familyMargin;
    const auto member = [&](double k) {
        Unknowns m = xTime;
        for (int i = 0; i < 5; ++i)
            m[i] = (1.0 + k * E) * xTime[i];
        m[5] = k + (1.0 + k * E) * xTime[5];
        return m;
    };
    Unknowns x = member(kappa);
    const HomotopyStage byMassCostate = givenStage(true);
    HomotopyPoint at = point;
    at[MASS_COSTATE] = kappa;
    int code = family.solveAt(byMassCostate, at, x, finalEvaluations);
    const double timeTaken = timeFinal[TIME];
    const double wanted = point[DURATION] / daysPerTime;
    double reached = family.lastFinal()[TIME];
    const double enough = timeTaken + std::min(lengtheningShare * timeTaken, 0.5 * (wanted - timeTaken));
    for (int stage = 0; code == resultcode::solved && reached < enough && stage < massCostateStages; ++stage) {
        HomotopyPoint to = at;
        to[MASS_COSTATE] = at[MASS_COSTATE] * massCostateGrowth;
        code = continueSolution("minimum propellant", at, to, x, family.solverOf(byMassCostate), verbose);
        at = to;
        reached = family.lastFinal()[TIME];
    }
    if (code != resultcode::solved) {
        outcome.code = code;
        outcome.evaluations = family.evaluations();
        return outcome;
    }
    HomotopyPoint from = point;
    from[DURATION] = reached * daysPerTime;
    outcome.code = continueSolution("minimum propellant", from, point, x, family.solverOf(givenStage()), verbose);
    outcome.unknowns = x;
    outcome.final = family.lastFinal();
    outcome.evaluations = family.evaluations();
    return outcome;
}

AutomaticSolveOutcome minimumPropellantOf(const LtProblemDefinition& definition, const HomotopySolverSettings& settings,
                                          bool verbose);

// A circular start and a circular target in its plane (without thrust conditions): every extremal turned about the
// orbit normal is one, and the minimum-time transfer's family never coasts. The extremals symmetric about the node line
// (the x axis for an equatorial plane) are picked (ConstraintComposed's zeroAlongAxis), and approached from a start
// given an eccentricity along that line, which the symmetric extremals keep: solved there by the general way, the
// start's eccentricity is then taken back to zero.
AutomaticSolveOutcome fromCircularFamily(const LtProblemDefinition& definition, const HomotopyPoint& point,
                                         const HomotopySolverSettings& settings, bool verbose) {
    const State::Elements& start = definition.state0.equinoctialA;
    const double axis = std::atan2(start[4], start[3]); // the node, 0 for an equatorial plane
    AutomaticSolveOutcome outcome;
    for (double eccentricity : startingEccentricities) {
        LtProblemDefinition eccentric = definition;
        eccentric.eclipses = false;
        eccentric.transferDuration = point[DURATION];
        eccentric.state0 =
            State::fromEquinoctial(start[0], eccentricity * std::cos(axis), eccentricity * std::sin(axis), start[3],
                                   start[4], start[5], definition.state0.mass, definition.mu);
        if (verbose)
            say(MessageLevel::info,
                "   minimum propellant: a circular transfer in its plane, approached from a start of "
                "eccentricity %g along the node line\n",
                eccentricity);
        const int spent = outcome.evaluations;
        outcome = minimumPropellantOf(eccentric, settings, verbose);
        outcome.evaluations += spent;
        if (outcome.code != resultcode::solved)
            continue;
        TransferHomotopy family(eccentric, settings);
        using Part = ConstraintComposed::Part;
        HomotopyStage symmetric;
        symmetric.constraint = [axis] {
            return std::make_unique<ConstraintComposed>(Part::zeroAlongAxis, Part::fixed, axis);
        };
        HomotopyPoint circular = point;
        circular[ECCENTRICITIES] = 0.0;
        outcome.code = continueSolution("minimum propellant", point, circular, outcome.unknowns,
                                        family.solverOf(symmetric), verbose);
        outcome.final = family.lastFinal();
        outcome.evaluations += family.evaluations();
        if (outcome.code == resultcode::solved)
            break;
    }
    return outcome;
}

// The minimum-propellant transfer at the problem's time of flight, from the minimum-time transfer of the same problem.
AutomaticSolveOutcome minimumPropellantOf(const LtProblemDefinition& definition, const HomotopySolverSettings& settings,
                                          bool verbose) {
    LtProblemDefinition minimumTime = definition;
    minimumTime.objtype = MIN_TIME;
    TransferHomotopy timeFamily(minimumTime, settings);
    AutomaticSolveOutcome timeWithout;
    if (verbose)
        say(MessageLevel::info, "   minimum propellant: solving the minimum-time transfer first\n");
    const AutomaticSolveOutcome fastest =
        solveWithAndWithoutThrustConditions(timeFamily, verbose, [&](const HomotopyPoint& point) {
            timeWithout = solveWithoutThrustConditions(timeFamily, point, verbose);
            return timeWithout;
        });
    if (fastest.code != resultcode::solved)
        return fastest;
    AutomaticSolveOutcome outcome;
    outcome.minimumTimeFinal = fastest.final;
    outcome.evaluations = fastest.evaluations;
    const double daysPerTime = daysPerTimeUnit(transferUnits(definition));
    if (definition.transferDuration < fastest.final[TIME] * daysPerTime) {
        outcome.code = resultcode::durationTooShort;
        return outcome;
    }
    TransferHomotopy family(definition, settings);
    AutomaticSolveOutcome propellant =
        solveWithAndWithoutThrustConditions(family, verbose, [&](const HomotopyPoint& point) {
            AutomaticSolveOutcome unrestricted =
                minimumPropellantFrom(family, point, timeFamily, timeWithout.unknowns, timeWithout.final, verbose);
            if (unrestricted.code == circularFamily) {
                unrestricted = fromCircularFamily(definition, point, settings, verbose);
                unrestricted.evaluations += family.evaluations();
            }
            return unrestricted;
        });
    propellant.minimumTimeFinal = fastest.final;
    propellant.evaluations += timeFamily.evaluations();
    return propellant;
}

} // namespace

AutomaticSolveOutcome solveAutomatically(const LtProblemDefinition& definition, const LtProblemContext& context,
                                         bool verbose, const AveragedProblemNlp::Unknowns* warmStart) {
    // Trial points of the searches fail now and then; the outcome of each stage is reported instead.
    const LtException::Silence silence;
    HomotopySolverSettings settings;
    settings.monitor = verbose && context.verbose > 0;
    settings.tolerance = context.rTol;
    TransferHomotopy family(definition, settings);
    if (warmStart) {
        AutomaticSolveOutcome warm;
        warm.unknowns = *warmStart;
        warm.code = AutomaticSolver(family, wholeProblem(definition), verbose).solveFrom(warm.unknowns);
        warm.final = family.lastFinal();
        warm.evaluations = family.evaluations();
        if (warm.code == resultcode::solved)
            return warm;
        if (verbose)
            say(MessageLevel::info, "   warm start failed (code %d): solving from the problem alone\n", warm.code);
    }
    return objectiveOf(definition).solveFromProblem(family, settings, verbose);
}

AutomaticSolveOutcome solveMinimumTime(TransferHomotopy& family, bool verbose) {
    return solveWithAndWithoutThrustConditions(family, verbose, [&](const HomotopyPoint& point) {
        return solveWithoutThrustConditions(family, point, verbose);
    });
}

AutomaticSolveOutcome solveMinimumPropellant(TransferHomotopy& family, const HomotopySolverSettings& settings,
                                             bool verbose) {
    AutomaticSolveOutcome outcome = minimumPropellantOf(family.definition(), settings, verbose);
    outcome.evaluations += family.evaluations();
    return outcome;
}
