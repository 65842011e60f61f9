#include "drivers/SolveDriver.hpp"

#include "messages/Messages.hpp"
#include "orbit/CalendarDate.hpp"
#include "orbit/Constants.hpp"
#include "orbit/SunDirection.hpp"

#include "control/TransferModel.hpp"
#include "drivers/AutomaticSolve.hpp"
#include "drivers/InputCheck.hpp"
#include "drivers/ModelValidity.hpp"
#include "drivers/Objective.hpp"
#include "drivers/PropagateDriver.hpp"
#include "drivers/RestartSampler.hpp"
#include "drivers/ResultCodes.hpp"
#include "drivers/ShootingSetup.hpp"
#include "drivers/TransferUnits.hpp"
#include "dynamics/StateLayout.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "problem/SolutionReport.hpp"
#include "problem/TextOutputFile.hpp"
#include "propagation/TrajectoryFile.hpp"

#include <cmath>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using constants::twoPi;
// Newton result codes that count as a solution: converged, and converged while convergence slowed down.
constexpr int converged = 0;
constexpr int convergenceSlowedDown = 4;
// Before any attempt has returned.
constexpr int noResult = 1;
// Result of a propagation that reached its end.
constexpr int reachedEnd = 1;

bool isSolution(int result) {
    return result == converged || result == convergenceSlowedDown;
}

// The first line of an error's text that says something: the core's messages may start with a line break.
std::string firstLine(const char* text) {
    std::string line;
    std::istringstream lines(text);
    while (std::getline(lines, line))
        if (line.find_first_not_of(" \t") != std::string::npos)
            return line;
    return "an error without a message";
}

// Why the output files the context names cannot be written, found before solving so that no solve is spent on
// outputs that are lost: empty when both can be.
std::string outputFault(const LtProblemContext& context) {
    if (!context.outputFilename.empty()) {
        if (!TrajectoryFile::supportsFormat(context.outputFormat))
            return writeFailureText(context.outputFilename, "the format " +
                                                                std::to_string(static_cast<int>(context.outputFormat)) +
                                                                " is none of 1, 2, 4 and 8");
        if (const std::string fault = TextOutputFile::creationFault(context.outputFilename); !fault.empty())
            return writeFailureText(context.outputFilename, fault);
    }
    if (!context.reportFilename.empty())
        for (const std::string& path : {context.reportFilename, summaryFileName(context.reportFilename)})
            if (const std::string fault = TextOutputFile::creationFault(path); !fault.empty())
                return writeFailureText(path, fault);
    return {};
}

// The failure of a solve whose outputs could not be produced: the line of every write failure, then why.
int outputsFailed(LtProblemSolution& solution, const std::string& why) {
    reportWriteFailure();
    say(MessageLevel::info, "   %s\n", why.c_str());
    solution.res = resultcode::outputFailed;
    solution.failure = why;
    return -1;
}

} // namespace

int solveTransfer(const LtProblemDefinition& definition, const LtProblemContext& context, LtProblemSolution& solution,
                  bool verbose, SampleSink* samples, const AveragedProblemNlp::Unknowns* warmStart) {
    checkInputs(definition, context, InputUse::solve);
    // The automatic strategy's solves take their own iterations; a lower limit cannot be met, and is refused rather
    // than ignored.
    if ((context.automaticGuess || warmStart) && context.maxIter < automaticStageIterations)
        throw std::invalid_argument("the iteration limit " + std::to_string(context.maxIter) +
                                    " (max_iter, max_iterations) is below the " +
                                    std::to_string(automaticStageIterations) +
                                    " iterations each solve of the automatic guess may take: allow at least that "
                                    "many, or give a guess");
    solution.evaluations = 0;
    solution.minimumDuration = solution.minimumTimePropellant = solution.savingPerDay = 0.0;
    solution.warning.clear();
    solution.failure.clear();
    const ValidityVerdict verdict = assessProblem(definition, InputNames::problemFile);
    if (verdict.validity == Validity::refused)
        throw std::invalid_argument(verdict.message);
    if (verdict.validity == Validity::doubtful) {
        if (verbose)
            say(MessageLevel::warning, "warning: %s\n", verdict.message.c_str());
        solution.warning = verdict.message;
    }
    // The number of revolutions, and so the total number of samples, is known only once solved.
    std::string refusal;
    if ((!context.outputFilename.empty() || samples) && !acceptSampling(context.outputNbOfPoints, 0.0, &refusal)) {
        solution.res = resultcode::outputFailed;
        solution.failure = refusal;
        return -1;
    }
    if (const std::string fault = outputFault(context); !fault.empty())
        return outputsFailed(solution, fault);
    const ThrusterData& propulsion = definition.spacecraft.propulsion;
    // Built also for the automatic strategy, which solves on objects of its own: a problem no setup can be built for
    // fails here, before any solver output.
    const ShootingSetup setup = buildShooting(definition, verbose);
    AveragedProblemNlp::Unknowns unknowns = guessOf(context);
    AveragedProblemNlp::Unknowns scaling;
    scaling.fill(1.0);

    if (verbose)
        say(MessageLevel::info, "Solving...\n");
    Nleq1Options options;
    options.NITMAX = context.maxIter;
    options.ERRLEVEL = 1;
    options.MONLEVEL = context.verbose;
    options.SOLLEVEL = 0;
    RestartSampler restarts;
    const bool multiStart = context.initGuessMultiStart && context.initGuessMultiStartMaxAttempts > 1;

    int result = noResult;
    const bool automatic = context.automaticGuess || warmStart;
    if (automatic) {
        const AutomaticSolveOutcome outcome = solveAutomatically(definition, context, verbose, warmStart);
        result = outcome.code;
        unknowns = outcome.unknowns;
        solution.evaluations = outcome.evaluations;
        if (outcome.minimumTimeFinal[TIME] > 0.0) {
            const CanonicalUnits units = transferUnits(definition);
            solution.minimumDuration = outcome.minimumTimeFinal[TIME] * daysPerTimeUnit(units);
            solution.minimumTimePropellant = (1.0 - outcome.minimumTimeFinal[MASS]) * units.massUnit;
        }
        if (verbose)
            say(MessageLevel::info, "automatic guess: %d residual evaluations, res = %d\n", outcome.evaluations,
                result);
    }
    for (int attempt = 0; !automatic && !isSolution(result);) {
        AveragedProblemNlp& problem = *setup.problem;
        if (multiStart && verbose)
            say(MessageLevel::info, "MULTISTART #%d\n", attempt);
        solution.failure.clear();
        try {
            result =
                problem.solve(AveragedProblemNlp::unknownCount, unknowns.data(), scaling.data(), context.rTol, options);
            if (verbose)
                say(MessageLevel::info, "res = %d\n", result);
            // A root that runs the transfer backwards (θ ≤ 0) or ends with more mass than it started with is no
            // transfer: the attempt failed, and the restarts go on.
            if (isSolution(result) && !problem.isPhysical(unknowns)) {
                result = resultcode::notPhysical;
                if (verbose)
                    say(MessageLevel::info,
                        "the root found is no physical transfer (theta = %g, final mass %g of the initial): "
                        "not a solution\n",
                        unknowns[AveragedProblemNlp::unknownCount - 1], problem.lastFinalState()[MASS]);
            }
        } catch (const std::exception& error) {
            // The attempt failed while evaluating the residuals: its code says so, and its message says why, for the
            // caller's report (the previous attempt's code would hide it).
            say(MessageLevel::info, "no solution found due to exception\n");
            result = resultcode::residualFailure;
            solution.failure = firstLine(error.what());
            if (verbose)
                say(MessageLevel::info, "the attempt failed: %s\n", solution.failure.c_str());
        }
        ++attempt;
        if (attempt >= context.initGuessMultiStartMaxAttempts || !context.initGuessMultiStart)
            break;
        if (!isSolution(result)) {
            unknowns = restarts.nextGuess();
            if (verbose) {
                say(MessageLevel::info, "xInitguess = ");
                for (double value : unknowns)
                    say(MessageLevel::info, "%f ", value);
                say(MessageLevel::info, "\n");
            }
        }
    }

    solution.res = result;
    if (!automatic)
        solution.evaluations = setup.problem->evaluations();
    if (!isSolution(result))
        return -1;

    const CanonicalUnits units = transferUnits(definition);
    const UnitRecord scales = unitRecord(units);
    const double epsilon = units.thrustAccel;
    const double theta = unknowns[AveragedProblemNlp::unknownCount - 1];
    // The averaged model describes transfers of many revolutions only.
    const ValidityVerdict found = assessSolution(theta / epsilon / twoPi);
    if (found.validity == Validity::refused) {
        say(MessageLevel::info, "No solution: %s\n", found.message.c_str());
        solution.res = resultcode::outsideModel;
        solution.failure = found.message;
        return -1;
    }
    if (found.validity == Validity::doubtful && solution.warning.empty()) {
        if (verbose)
            say(MessageLevel::warning, "warning: %s\n", found.message.c_str());
        solution.warning = found.message;
    }
    double finalVector[STATE_SIZE];
    // A file that cannot be written keeps the solution: the record and the samples receive it, and the failure says
    // what was not written.
    std::string writeFailure;
    const int propagated =
        propagateTransfer(definition, context, verbose, unknowns, finalVector, scales, samples, &writeFailure);
    if (propagated == outputFailure) {
        solution.res = resultcode::outputFailed;
        solution.failure = writeFailure;
        return -1;
    }
    if (propagated != reachedEnd) {
        say(MessageLevel::info, "No solution: the propagation of the converged solution failed (result %d)\n",
            propagated);
        solution.res = resultcode::finalPropagationFailed;
        return -1;
    }
    const double initialMass = definition.state0.mass;
    const double finalMass = finalVector[MASS];

    solution.dm = initialMass - finalMass;
    solution.dvcost = propulsion.g0Isp * std::log(initialMass / finalMass);
    // The time integrated along the transfer: the burn time plus any time the engine was off.
    const double daysPerTime = daysPerTimeUnit(units);
    solution.duration = finalVector[TIME] * daysPerTime;
    solution.shadowDuration = finalVector[SHADOW_TIME] * daysPerTime;
    solution.eclipseRevolutions = finalVector[SHADOW_LONGITUDE] / epsilon / twoPi;
    solution.nbRevolutions = theta / epsilon / twoPi;
    solution.finalLongitude = theta / epsilon;
    for (int k = 0; k < 6; ++k)
        solution.finalState[k] = finalVector[k];
    solution.finalMass = finalMass;
    solution.savingPerDay = objectiveOf(definition).savingPerDay(finalVector, units);
    solution.solution = unknowns;
    solution.scales = scales;
    // The Sun's formula is trusted for start epochs within its span; past its end it is extrapolated.
    if (definition.eclipses && !sunDirectionCovers(definition.epoch + solution.duration)) {
        const std::string past = "epoch: the transfer ends on " + isoDateText(definition.epoch + solution.duration) +
                                 ", past the span of the Sun's position for eclipses, " + sunDirectionSpan() +
                                 ": its last shadows are extrapolated";
        solution.warning = solution.warning.empty() ? past : solution.warning + "; " + past;
    }

    if (verbose) {
        say(MessageLevel::info, "Solution:\n");
        say(MessageLevel::info, "   lambda    = %f %f %f %f %f %f,  theta=%f\n", unknowns[0], unknowns[1], unknowns[2],
            unknowns[3], unknowns[4], unknowns[5], theta);
        say(MessageLevel::info, "   longitude = %f rad (%.1f revs)\n", solution.finalLongitude, solution.nbRevolutions);
        say(MessageLevel::info, "   tof       = %.3f days\n", solution.duration);
        say(MessageLevel::info, "   dm        = %.3f kg\n", solution.dm);
        say(MessageLevel::info, "   dv        = %.3f m/s\n", solution.dvcost);
    }
    if (!context.reportFilename.empty()) {
        std::string fault;
        if (!writeSolutionReport(context, definition, scales, solution, &fault)) {
            reportWriteFailure();
            if (writeFailure.empty())
                writeFailure = writeFailureText(context.reportFilename, fault);
        }
    }
    if (!writeFailure.empty()) {
        say(MessageLevel::info, "   %s\n", writeFailure.c_str());
        solution.res = resultcode::outputFailed;
        solution.failure = writeFailure;
        return -1;
    }
    return 0;
}
