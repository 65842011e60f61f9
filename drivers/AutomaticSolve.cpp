#include "drivers/AutomaticSolve.hpp"

#include "orbit/Constants.hpp"

#include "control/EdelbaumGuess.hpp"
#include "control/TerminalConstraints.hpp"
#include "drivers/ResultCodes.hpp"
#include "drivers/ShootingSetup.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "solvers/PowellHybrid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Unknowns = AveragedProblemNlp::Unknowns;
constexpr int thetaIndex = AveragedProblemNlp::unknownCount - 1;

// Continuation steps in κ, the fraction of the eccentricities and of J2 switched on: the first try goes all the way,
// a failed step is halved, a step that succeeded is doubled; below the smallest step the branch is given up.
constexpr double firstContinuationStep = 1.0;
constexpr double smallestContinuationStep = 1.0 / 64.0;
// Residual evaluations allowed to one solve: generous for the guess and the last step, short for intermediate steps,
// whose failure only halves the step.
constexpr int guessEvaluations = 150;
constexpr int stepEvaluations = 150;
constexpr int finalEvaluations = 150;
// A transfer of a thousand revolutions takes a few hundred steps of the averaged equations; trial points far off take
// many more, and are better abandoned.
constexpr int stepLimit = 5000;

// Released solutions closer than this (relative) are one transfer.
constexpr double sameSolutionTolerance = 1e-6;
// Outcome of a branch that joined an earlier one: neither a solution nor a failure of its own.
constexpr int duplicateBranch = -2;

// Targets below these are circular or equatorial: their pericentre or node means nothing.
constexpr double degenerateEccentricity = 1e-6;
constexpr double degenerateAngle = 1e-6; // rad
// From this eccentricity on, the line of apsides of the start is a candidate line of nodes.
constexpr double apsidalEccentricity = 0.05;
// Target eccentricity at which a free pericentre is released.
constexpr double releaseEccentricity = 0.05;
using constants::pi;
using constants::twoPi;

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

// The orbit a branch steers to while the eccentricities grow: a, ex, ey, hx, hy at κ = 1.
struct Orbit5 {
    double a, ex, ey, hx, hy;
};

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

class AutomaticSolver {
public:
    AutomaticSolver(const LtProblemDefinition& definition, const LtProblemContext& context, bool verbose)
        : definition_(definition), context_(context), verbose_(verbose) {}

    AutomaticSolveOutcome solve() {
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
            const double length = transferLength(lastFinal_);
            if (verbose_)
                std::printf("   branch %s: transfer length %.12f\n", branch.name.c_str(), length);
            if (best.code != resultcode::solved || length < bestLength) {
                best.code = resultcode::solved;
                best.unknowns = x;
                bestLength = length;
                bestFinal_ = lastFinal_;
            }
        }
        best.evaluations = evaluations_;
        return best;
    }

    // The problem itself from x, unclipped, with its constraint in the form that is well posed at circular or
    // equatorial targets (a free pericentre of a circular target is otherwise a double root, where the solver stalls).
    int solveFrom(Unknowns& x) { return solveStep(definition_, x, finalEvaluations, releasedConstraint()); }

    int evaluations() const { return evaluations_; }

    // The problem with eclipses from x, the transfer without them: at once, or else with the shadow grown from nothing
    // to the body's size (with the shadow shrunk to nothing, x is the solution).
    int solveWithShadowFrom(Unknowns& x) {
        const Unknowns sunlit = x;
        int code = solveFrom(x);
        if (code == resultcode::solved)
            return code;
        if (verbose_)
            std::printf("   eclipses: not solved from the transfer without them (code %d): growing the shadow\n", code);
        x = sunlit;
        return continueAlong(Branch{"shadow", false, {}}, x, [](double k) {
            return Level{1.0, 1.0, true, std::nullopt, k};
        });
    }

    // Targets that fix angles under J2: the node and the pericentre drift over the transfer, and the continuation in
    // J2 can meet a fold where the fixed angles stop being reachable along the way. Instead, the transfer with the
    // angles free is solved first (J2 included); its final orbit has the angles the transfer reaches by itself, and a
    // last continuation turns them to the target's, by the shortest way and the other way round.
    AutomaticSolveOutcome solveByTurningFreeAngles() {
        LtProblemDefinition freeAngles = definition_;
        freeAngles.constraintType = C_SMA_ECC_INC;
        AutomaticSolver free(freeAngles, context_, verbose_);
        AutomaticSolveOutcome outcome = free.solve();
        evaluations_ += outcome.evaluations;
        if (outcome.code != resultcode::solved) {
            outcome.evaluations = evaluations_;
            return outcome;
        }
        const std::array<double, STATE_SIZE>& reached = free.bestFinal_;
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
        const double e = target.getEccentricity(), tanHalf = std::tan(0.5 * target.getInclination());
        const auto bothWays = [](double turn, bool meaningful) {
            std::vector<double> turns{turn};
            if (meaningful)
                turns.push_back(turn - std::copysign(twoPi, turn));
            return turns;
        };
        const bool nodeMeaningful = fixesNode && target.getInclination() > degenerateAngle;
        const bool pericentreMeaningful = pericentreTurn != 0.0 && e > degenerateEccentricity;

        // The turns that arrive are different transfers to the same target: the one that keeps the most mass wins.
        const Unknowns freeSolution = outcome.unknowns;
        double bestFinalMass = 0.0;
        int lastCode = resultcode::solved;
        for (double nodeWay : bothWays(nodeTurn, nodeMeaningful)) {
            for (double pericentreWay : bothWays(pericentreTurn, pericentreMeaningful)) {
                const auto anchorAt = [&](double k) {
                    const double node = naturalNode + k * nodeWay, pericentre = naturalPericentre + k * pericentreWay;
                    return Orbit5{target.getSma(), e * std::cos(pericentre), e * std::sin(pericentre),
                                  tanHalf * std::cos(node), tanHalf * std::sin(node)};
                };
                char name[96];
                std::snprintf(name, sizeof name, "turning the node by %.1f deg, the pericentre by %.1f deg",
                              nodeWay / constants::degree, pericentreWay / constants::degree);
                Unknowns x = freeSolution;
                const int code = continueAlong(Branch{name, true, {}}, x, [&](double k) {
                    return Level{1.0, 1.0, true, anchorAt(k)};
                });
                if (code != resultcode::solved) {
                    lastCode = code;
                    continue;
                }
                const double finalMass = lastFinal_[MASS];
                if (finalMass > bestFinalMass) {
                    bestFinalMass = finalMass;
                    outcome.unknowns = x;
                }
            }
        }
        outcome.code = bestFinalMass > 0.0 ? resultcode::solved : lastCode;
        outcome.evaluations = evaluations_;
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

    // The problem's constraint in a form that is well posed at its target (the anchor of the branch): a circular or
    // equatorial target fixes its eccentricity or inclination vector at zero instead of leaving a double root.
    std::unique_ptr<TerminalConstraintBase> releasedConstraint() const {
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
            if (circular || equatorial)
                return std::make_unique<ConstraintComposed>(Part::fixed, equatorial ? Part::fixed : inclination);
            return std::make_unique<ConstraintSmaExEyInc>();
        case C_ORBIT:
            break;
        }
        return std::make_unique<ConstraintOrbit>();
    }

    // How far along the way a problem is: the fractions of the eccentricity vectors and of J2 switched on, and
    // whether an anchored branch has released its free angles to the problem's own constraint.
    struct Level {
        double eccentricity;
        double j2;
        bool released;
        std::optional<Orbit5> anchor = std::nullopt; // replaces the branch's anchor
        double shadow = 1.0;                         // the shadow's radius over the body's, with eclipses
    };

    // The problem at a level: towards the branch's anchor with the whole-orbit constraint (or, released, with the
    // problem's constraint in its well-posed form), or towards the problem's own target with its constraint.
    LtProblemDefinition definitionAt(const Branch& branch, const Level& level) const {
        LtProblemDefinition scaled = definition_;
        const State& start = definition_.state0;
        const State::Elements& s = start.equinoctialA;
        const double k = level.eccentricity;
        scaled.state0 = State::fromEquinoctial(s[0], k * s[1], k * s[2], s[3], s[4], s[5], start.mass, definition_.mu);
        if (branch.anchored) {
            const Orbit5& t = level.anchor ? *level.anchor : branch.anchor;
            scaled.statef = State::fromEquinoctial(t.a, k * t.ex, k * t.ey, t.hx, t.hy, 0.0, 0.0, definition_.mu);
            scaled.constraintType = C_ORBIT;
        }
        scaled.cj2 = level.j2 * definition_.cj2;
        return scaled;
    }

    int solveAt(const Branch& branch, const Level& level, Unknowns& x, int maxEvaluations) {
        return solveStep(definitionAt(branch, level), x, maxEvaluations,
                         level.released ? releasedConstraint() : nullptr, level.shadow);
    }

    // An anchored branch that frees angles releases them to the problem's own constraint as soon as that is well
    // posed: from the start for a free node, once the target eccentricity is large enough for a free pericentre (the
    // pericentre then settles where the transfer wants it while the eccentricity grows). J2 comes last, with the
    // angles free: the node and pericentre drift it brings over the transfer is better followed than fought. Other
    // branches switch the eccentricities and J2 on together.
    int solveBranch(const Branch& branch, Unknowns& x) {
        int code = solveGuessStage(branch, x);
        if (code != resultcode::solved) {
            report(branch, "the circular transfer from the Edelbaum guess", code);
            return code;
        }
        const bool releases = branch.anchored && definition_.constraintType != C_ORBIT;
        if (!releases)
            return continueAlong(branch, x, [](double k) { return Level{k, k, false}; });
        const double release = releaseLevel();
        if (release > 0.0) {
            code = continueAlong(branch, x, [release](double k) { return Level{release * k, 0.0, false}; });
            if (code != resultcode::solved)
                return code;
        }
        code = solveAt(branch, Level{release, 0.0, true}, x, finalEvaluations);
        if (code != resultcode::solved) {
            report(branch, "the release of the free angles", code);
            return code;
        }
        if (release < 1.0) {
            code = continueAlong(branch, x, [release](double k) {
                return Level{release + (1.0 - release) * k, 0.0, true};
            });
            if (code != resultcode::solved)
                return code;
        }
        if (definition_.cj2 == 0.0)
            return code;
        // Branches often meet once their angles are released: J2 is then switched on once for each transfer.
        if (alreadyReleased(x)) {
            if (verbose_)
                std::printf("   branch %s: released onto the transfer of an earlier branch\n", branch.name.c_str());
            return duplicateBranch;
        }
        releasedSolutions_.push_back(x);
        return continueAlong(branch, x, [](double k) { return Level{1.0, k, true}; });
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

    // The transfer between circular orbits without J2, from the Edelbaum guess. A large plane change can defeat the
    // guess: then the target plane is turned in from the initial one, starting from the coplanar transfer.
    int solveGuessStage(const Branch& branch, Unknowns& x) {
        int code = solveFromEdelbaum(branch, Level{0.0, 0.0, false}, x);
        if (code == resultcode::solved || !branch.anchored)
            return code;
        const State::Elements& start = definition_.state0.equinoctialA;
        const Orbit5 target = branch.anchor;
        const auto anchorAt = [&](double k) {
            Orbit5 anchor = target;
            anchor.hx = start[3] + k * (target.hx - start[3]);
            anchor.hy = start[4] + k * (target.hy - start[4]);
            return anchor;
        };
        if (verbose_)
            std::printf("   branch %s: turning the target plane in from the initial one\n", branch.name.c_str());
        code = solveFromEdelbaum(branch, Level{0.0, 0.0, false, anchorAt(0.0)}, x);
        if (code != resultcode::solved)
            return code;
        return continueAlong(branch, x, [&](double k) { return Level{0.0, 0.0, false, anchorAt(k)}; });
    }

    int solveFromEdelbaum(const Branch& branch, const Level& level, Unknowns& x) {
        const LtProblemDefinition circular = definitionAt(branch, level);
        ShootingSetup setup = buildShooting(circular, false);
        setup.problem->limitSteps(stepLimit);
        const double DU = setup.dynamics->getUnits().DU;
        const State::Elements& s = circular.state0.equinoctialA;
        const State::Elements& t = circular.statef.equinoctialA;
        // A target whose plane is free keeps the initial plane.
        const bool planeFree = circular.constraintType == C_ENERGY;
        const CircularTransferEnds ends{
            s[0] / DU, s[3], s[4], t[0] / DU, planeFree ? s[3] : t[3], planeFree ? s[4] : t[4]};
        x = edelbaumGuess(*setup.dynamics, ends);
        if (verbose_)
            std::printf("   branch %s: Edelbaum guess %g %g %g %g %g %g %g\n", branch.name.c_str(), x[0], x[1], x[2],
                        x[3], x[4], x[5], x[6]);
        return solveSetup(setup, x, guessEvaluations);
    }

    // Continuation along levelAt(κ) from κ = 0 (solved in x) to κ = 1, with a secant predictor once two levels are
    // solved.
    template <class LevelAt> int continueAlong(const Branch& branch, Unknowns& x, LevelAt levelAt) {
        double kappa = 0.0, step = firstContinuationStep;
        double previousKappa = -1.0;
        Unknowns previous{};
        int code = resultcode::solved;
        while (kappa < 1.0) {
            const double next = std::min(1.0, kappa + step);
            Unknowns start = x;
            if (previousKappa >= 0.0) {
                const double ratio = (next - kappa) / (kappa - previousKappa);
                for (int i = 0; i < AveragedProblemNlp::unknownCount; ++i)
                    start[i] = x[i] + ratio * (x[i] - previous[i]);
            }
            const Level level = levelAt(next);
            code = solveAt(branch, level, start, next < 1.0 ? stepEvaluations : finalEvaluations);
            if (verbose_) {
                char shadow[32] = "";
                if (definition_.eclipses)
                    std::snprintf(shadow, sizeof shadow, ", shadow %.4f", level.shadow);
                std::printf("   branch %s: eccentricities %.4f, J2 %.4f%s%s %s (code %d)\n", branch.name.c_str(),
                            level.eccentricity, level.j2, level.released ? ", released" : "", shadow,
                            code == resultcode::solved ? "solved" : "failed", code);
            }
            if (code == resultcode::solved) {
                previous = x;
                previousKappa = kappa;
                x = start;
                kappa = next;
                step *= 2.0;
            } else {
                step = 0.5 * (next - kappa);
                if (step < smallestContinuationStep) {
                    char stage[128];
                    std::snprintf(stage, sizeof stage,
                                  "the continuation step to %.4f of the way (eccentricities %.4f, J2 %.4f)", next,
                                  level.eccentricity, level.j2);
                    report(branch, stage, code);
                    return code;
                }
            }
        }
        return code;
    }

    int solveStep(const LtProblemDefinition& stepDefinition, Unknowns& x, int maxEvaluations,
                  std::unique_ptr<TerminalConstraintBase> constraint = nullptr, double shadow = 1.0) {
        ShootingSetup setup = buildShooting(stepDefinition, false, std::move(constraint));
        if (AveragedEffect* shadowEffect = setup.dynamics->effect("shadow"))
            shadowEffect->setStrength(shadow);
        setup.problem->limitSteps(stepLimit);
        return solveSetup(setup, x, maxEvaluations);
    }

    // Solves from x (units applied) and checks that the root is a transfer that can be flown.
    int solveSetup(ShootingSetup& setup, Unknowns& x, int maxEvaluations) {
        PowellHybridOptions options;
        options.maxEvaluations = maxEvaluations;
        options.monitor = verbose_ && context_.verbose > 0;
        const PowellHybridResult result =
            solvePowellHybrid(*setup.problem, AveragedProblemNlp::unknownCount, x.data(), options);
        evaluations_ += result.evaluations;
        if (result.status != PowellHybridResult::converged)
            return codeOf(result.status);
        return physical(*setup.problem, x) ? resultcode::solved : resultcode::notPhysical;
    }

    bool physical(AveragedProblemNlp& problem, const Unknowns& x) {
        if (x[thetaIndex] > 0.0)
            ++evaluations_; // the check propagates x only then
        if (!problem.isPhysical(x))
            return false;
        lastFinal_ = problem.lastFinalState();
        return true;
    }

    // What the best transfer has least of: its time, or without eclipses (thrust and mass flow constant) its
    // propellant, in units of the initial mass.
    double transferLength(const std::array<double, STATE_SIZE>& final) const {
        return definition_.eclipses ? final[TIME] : 1.0 - final[MASS];
    }

    void report(const Branch& branch, const char* stage, int code) const {
        if (verbose_)
            std::printf("   automatic guess: branch %s failed in %s (code %d)\n", branch.name.c_str(), stage, code);
    }

    const LtProblemDefinition& definition_;
    const LtProblemContext& context_;
    bool verbose_;
    int evaluations_ = 0;
    std::array<double, STATE_SIZE> lastFinal_{}; // final vector of the last transfer checked physical
    std::array<double, STATE_SIZE> bestFinal_{}; // final vector of the transfer solve() returned
    std::vector<Unknowns> releasedSolutions_;    // solutions of the branches released without J2
};

} // namespace

AutomaticSolveOutcome solveAutomatically(const LtProblemDefinition& definition, const LtProblemContext& context,
                                         bool verbose, const AveragedProblemNlp::Unknowns* warmStart) {
    // Trial points of the searches fail now and then; the outcome of each stage is reported instead.
    const LtException::Silence silence;
    AutomaticSolver solver(definition, context, verbose);
    if (warmStart) {
        AutomaticSolveOutcome warm;
        warm.unknowns = *warmStart;
        warm.code = solver.solveFrom(warm.unknowns);
        warm.evaluations = solver.evaluations();
        if (warm.code == resultcode::solved)
            return warm;
        if (verbose)
            std::printf("   warm start failed (code %d): solving from the problem alone\n", warm.code);
    }
    if (definition.eclipses) {
        LtProblemDefinition withoutEclipses = definition;
        withoutEclipses.eclipses = false;
        if (verbose)
            std::printf("   eclipses: solving the transfer without them first\n");
        AutomaticSolveOutcome outcome = solveAutomatically(withoutEclipses, context, verbose);
        if (outcome.code != resultcode::solved)
            return outcome;
        outcome.code = solver.solveWithShadowFrom(outcome.unknowns);
        outcome.evaluations += solver.evaluations();
        return outcome;
    }
    AutomaticSolveOutcome outcome = solver.solve();
    const TerminalConstraintType type = definition.constraintType;
    const bool fixesAngles = type == C_ORBIT || type == C_SMA_ECC_INC_RAAN || type == C_SMA_ECC_INC_AOP;
    if (outcome.code != resultcode::solved && fixesAngles && definition.cj2 != 0.0) {
        if (verbose)
            std::printf("   automatic guess: solving with free angles, then turning them to the target's\n");
        outcome = solver.solveByTurningFreeAngles();
    }
    return outcome;
}
