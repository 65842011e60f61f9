/*
 * Runs the averaged propagation of a transfer from a set of unknowns, with helpers for the
 * sampling limits and the messages of write failures. propagateTransfer first checks the requested
 * sampling. It then builds the start vector in canonical units and the dynamics with the
 * objective's control law, and gathers the file and memory sinks. It propagates from s = 0 to 1,
 * scales the final vector back to SI, and finishes the file only on success.
 * propagateInTransferUnits derives the units from the problem, rejects any that are not finite and
 * positive, and propagates the context's guess in them.
 */
#include "drivers/PropagateDriver.hpp"

#include "drivers/Objective.hpp"

#include "messages/Messages.hpp"

#include "orbit/Constants.hpp"

#include "control/ArcEventDetector.hpp"
#include "control/TransferModel.hpp"
#include "drivers/ShootingSetup.hpp"
#include "drivers/TransferUnits.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "propagation/StateNumericalPropagator.hpp"
#include "propagation/TrajectoryFile.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

using constants::twoPi;
// An exception during propagation yields 0, which is set apart from the propagator's positive
// results and from outputFailure (−1).
constexpr int propagationError = 0;
constexpr int messageSize = 256;
// Samples of a run beyond those spaced over its revolutions: the start, the end and one for rounding.
constexpr std::size_t samplesBeyondSpacing = 3;

} // namespace

void reportWriteFailure() {
    say(MessageLevel::error, "   Failed writing solution to file!\n");
}

std::string writeFailureText(const std::string& path, const std::string& reason) {
    return "cannot write " + std::string(path.c_str()) + ": " + reason;
}

bool acceptSampling(int samplesPerRevolution, double revolutions, std::string* why) {
    char text[messageSize];
    // With zero or fewer samples per revolution the count stays 0, so only the per-revolution
    // limit can refuse the request.
    const double count = samplesPerRevolution > 0 ? samplesPerRevolution * revolutions : 0.0;
    if (samplesPerRevolution > maximumSamplesPerRevolution) {
        std::snprintf(text, sizeof text, "%d samples per revolution asked, at most %d allowed", samplesPerRevolution,
                      maximumSamplesPerRevolution);
    } else if (count > maximumSampleCount) {
        // For example, 100 per revolution over 20000 revolutions makes 2e6 samples, which is
        // refused. The message suggests floor(1e6/20000) = 50 per revolution instead.
        std::snprintf(text, sizeof text,
                      "%d samples per revolution over %.1f revolutions make %.3g samples, at most %.3g allowed (at "
                      "most %d per revolution here)",
                      samplesPerRevolution, revolutions, count, maximumSampleCount,
                      static_cast<int>(std::floor(maximumSampleCount / revolutions)));
    } else {
        return true;
    }
    say(MessageLevel::warning, "Trajectory not sampled: %s\n", text);
    if (why)
        *why = std::string("trajectory not sampled: ") + text;
    return false;
}

int propagateTransfer(const LtProblemDefinition& definition, const LtProblemContext& context, bool verbose,
                      const AveragedProblemNlp::Unknowns& unknowns, double* finalVector, const UnitRecord& scales,
                      SampleSink* samples, std::string* writeFailure) {
    const bool withFile = !context.outputFilename.empty();
    const double theta = unknowns[AveragedProblemNlp::unknownCount - 1];
    // θ is the true longitude swept times ε.
    const double revolutions = std::fabs(theta) / scales[UNIT_THRUST_ACCEL] / twoPi;
    // The check runs before any object or file is made, and only when some output is wanted, so a
    // refusal leaves nothing behind.
    if ((withFile || samples) && !acceptSampling(context.outputNbOfPoints, revolutions, writeFailure))
        return outputFailure;

    const State::Elements& initial = definition.state0.equinoctialA;
    // Only the semi-major axis is divided by DU; the other four elements are passed as they are.
    const double elements[5] = {initial[0] / scales[UNIT_LENGTH], initial[1], initial[2], initial[3], initial[4]};
    const AveragedProblemNlp::StateVector start =
        AveragedProblemNlp::startVector(elements, definition.state0.mass / scales[UNIT_MASS], unknowns);
    const CanonicalUnits units = canonicalUnits(scales);
    const std::unique_ptr<TDynamicsAveragedEquinoctial> dynamics =
        makeAveragedDynamics(definition, units, objectiveOf(definition).controlLaw(definition, units));

    std::optional<TrajectoryFile> file;
    std::vector<SampleSink*> sinks;
    if (withFile) {
        // The file is opened before propagating, so that a file that cannot be created is found
        // first.
        file.emplace(context.outputFilename, context.outputFormat, context.outputCostates, true, definition.mu);
        if (!file->isOpen()) {
            reportWriteFailure();
            // Without writeFailure an unopenable file ends the call. With it, the reason is
            // recorded and propagation continues for the memory samples.
            if (!writeFailure)
                return outputFailure;
            *writeFailure = writeFailureText(context.outputFilename, file->fault());
            // Dropping the object keeps the failed file out of the sinks.
            file.reset();
        } else {
            sinks.push_back(&*file);
        }
    }
    if (samples) {
        // The number of samples spaced in longitude is known ahead, so that those kept in memory find room at once.
        if (context.outputNbOfPoints > 0 && std::isfinite(revolutions))
            samples->expect(static_cast<std::size_t>(std::ceil(context.outputNbOfPoints * revolutions)) +
                            samplesBeyondSpacing);
        sinks.push_back(samples);
    }

    // Declared after the sinks, destroyed before them: the propagator refers to them.
    StateNumericalPropagator propagator(*dynamics);
    const std::unique_ptr<ArcEventDetector> arcEventDetector = ArcEventDetector::of(*dynamics);
    propagator.setBreakpointDetector(arcEventDetector.get());
    propagator.setSamplesPerRevolution(context.outputNbOfPoints);
    propagator.setSampleOutput(sinks, TrajectoryScales{scales[UNIT_LENGTH], scales[UNIT_TIME_SCALE], scales[UNIT_MASS],
                                                       1.0 / scales[UNIT_THRUST_ACCEL]});

    if (verbose) {
        say(MessageLevel::info, "Propagating: theta0=0. thetaf=%f, format=%d\n", theta,
            static_cast<int>(context.outputFormat));
        // The vector a script sees: the eclipse components that follow it are not part of it.
        say(MessageLevel::info, "S0 = [");
        for (int k = 0; k < scriptVectorSize; ++k)
            say(MessageLevel::info, "%18.12f ", start[k]);
        say(MessageLevel::info, "]\n");
    }

    int result = propagationError;
    try {
        // The final value 1.0 is the end of the independent variable s.
        result = propagator.propagate(0.0, start.data(), 1.0);
    } catch (const std::exception&) {
        say(MessageLevel::info, "Exception during propagation\n");
        // Any standard exception becomes the 0 result instead of leaving the call.
        result = propagationError;
    }

    if (finalVector) {
        // The final state is read whatever the result, even after an exception. Only the
        // semi-major axis and the mass are scaled back, and every other value stays canonical.
        propagator.getFinalState(finalVector);
        finalVector[SMA] *= scales[UNIT_LENGTH];
        finalVector[MASS] *= scales[UNIT_MASS];
    }

    // The file of a failed propagation is discarded with the object.
    if (result > 0 && file) {
        if (verbose)
            say(MessageLevel::info, "Writing trajectory to file\n");
        // Without writeFailure a file that fails to finish turns even a successful propagation
        // into outputFailure; with writeFailure the propagator's result is kept.
        if (!file->finish()) {
            reportWriteFailure();
            if (!writeFailure)
                return outputFailure;
            *writeFailure = writeFailureText(context.outputFilename, file->fault());
        }
    }
    return result;
}

int propagateInTransferUnits(const LtProblemDefinition& definition, const LtProblemContext& context, bool verbose,
                             SampleSink* samples) {
    const UnitRecord units = unitRecord(transferUnits(definition));
    for (double unit : units) {
        // The negated test also catches NaN, so any missing or nonpositive unit throws before
        // anything is built.
        if (!(std::isfinite(unit) && unit > 0.0)) {
            char text[messageSize];
            std::snprintf(text, sizeof text,
                          "No units for the transfer: a target orbit, an initial mass, mu and a thrust are needed "
                          "(DU=%g, mu=%g, mass=%g, epsilon=%g)",
                          units[UNIT_LENGTH], units[UNIT_MU], units[UNIT_MASS], units[UNIT_THRUST_ACCEL]);
            throw LtException(text);
        }
    }
    // No final vector is asked for, and writeFailure stays null, so a file that cannot be written
    // returns outputFailure.
    return propagateTransfer(definition, context, verbose, guessOf(context), nullptr, units, samples);
}
