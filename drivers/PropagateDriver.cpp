#include "drivers/PropagateDriver.hpp"

#include "orbit/Constants.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "control/ShadowEventDetector.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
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

using StateVector = std::array<double, STATE_SIZE>;

using constants::twoPi;
constexpr int propagationError = 0;
constexpr int messageSize = 256;
// Samples of a run beyond those spaced over its revolutions: the start, the end and one for rounding.
constexpr std::size_t samplesBeyondSpacing = 3;

// Initial averaged vector: the elements of state0 (a in length units), L = 0, the mass in mass units, the costate
// guess with λL = 0, θ, t = 0 and the time costate −1 of a minimum-time transfer.
StateVector initialVector(const LtProblemDefinition& definition, const LtProblemContext& context,
                          const UnitRecord& scales) {
    const State& start = definition.state0;
    const LtProblemContext::Guess& guess = context.initguess;
    StateVector y{};
    y[SMA] = start.equinoctialA[0] / scales[UNIT_LENGTH];
    for (int k = EX; k <= HY; ++k)
        y[k] = start.equinoctialA[k];
    y[LONGITUDE] = 0.0;
    y[MASS] = start.mass / scales[UNIT_MASS];
    for (int k = 0; k < 5; ++k)
        y[LAMBDA_SMA + k] = guess[k];
    y[LAMBDA_LONGITUDE] = 0.0;
    y[LAMBDA_MASS] = guess[5];
    y[THETA] = context.initguess_duration;
    y[TIME] = 0.0;
    y[LAMBDA_TIME] = -1.0;
    return y;
}

} // namespace

void reportWriteFailure() {
    std::printf("   Failed writing solution to file!\n");
}

bool acceptSampling(int samplesPerRevolution, double revolutions) {
    if (samplesPerRevolution > maximumSamplesPerRevolution) {
        std::printf("Trajectory not sampled: %d samples per revolution asked, at most %d allowed\n",
                    samplesPerRevolution, maximumSamplesPerRevolution);
        return false;
    }
    const double count = samplesPerRevolution > 0 ? samplesPerRevolution * revolutions : 0.0;
    if (count > maximumSampleCount) {
        std::printf(
            "Trajectory not sampled: %d samples per revolution over %.1f revolutions make %.3g samples, at most "
            "%.3g allowed\n",
            samplesPerRevolution, revolutions, count, maximumSampleCount);
        return false;
    }
    return true;
}

int propagateTransfer(const LtProblemDefinition& definition, const LtProblemContext& context, bool verbose,
                      double* finalVector, const UnitRecord& scales, SampleSink* samples) {
    const bool withFile = !context.outputFilename.empty();
    // θ is the true longitude swept times ε.
    const double revolutions = std::fabs(context.initguess_duration) / scales[UNIT_THRUST_ACCEL] / twoPi;
    if ((withFile || samples) && !acceptSampling(context.outputNbOfPoints, revolutions))
        return outputFailure;

    const StateVector start = initialVector(definition, context, scales);
    ThrusterData thruster = definition.spacecraft.propulsion;
    thruster.propulsionType = ThrusterData::ELECTRIC_PROPULSION;
    TDynamicsAveragedEquinoctial dynamics(definition.mu, definition.cj2, definition.radius, thruster);
    dynamics.setUnits(CanonicalUnits{scales[UNIT_LENGTH], scales[UNIT_MU], scales[UNIT_MASS], scales[UNIT_THRUST_ACCEL],
                                     scales[UNIT_VELOCITY]});
    if (definition.eclipses)
        dynamics.enableEclipses(definition.epoch);
    MinTimeOptimalControl control(&dynamics, 0);

    std::optional<TrajectoryFile> file;
    std::vector<SampleSink*> sinks;
    if (withFile) {
        file.emplace(context.outputFilename, context.outputFormat, context.outputCostates, true, definition.mu);
        if (!file->isOpen()) {
            reportWriteFailure();
            return outputFailure;
        }
        sinks.push_back(&*file);
    }
    if (samples) {
        // The number of samples spaced in longitude is known ahead, so that those kept in memory find room at once.
        if (context.outputNbOfPoints > 0 && std::isfinite(revolutions))
            samples->expect(static_cast<std::size_t>(std::ceil(context.outputNbOfPoints * revolutions)) +
                            samplesBeyondSpacing);
        sinks.push_back(samples);
    }

    // Declared after the sinks and the control law, destroyed before them: the propagator refers to them.
    StateNumericalPropagator propagator(dynamics, &control);
    ShadowEventDetector shadowDetector(dynamics);
    propagator.setBreakpointDetector(&shadowDetector);
    propagator.setSamplesPerRevolution(context.outputNbOfPoints);
    propagator.setSampleOutput(sinks, TrajectoryScales{scales[UNIT_LENGTH], scales[UNIT_TIME_SCALE], scales[UNIT_MASS],
                                                       1.0 / scales[UNIT_THRUST_ACCEL]});

    if (verbose) {
        std::printf("Propagating: theta0=0. thetaf=%f, format=%d\n", context.initguess_duration,
                    static_cast<int>(context.outputFormat));
        // The vector a script sees: the eclipse components that follow it are not part of it.
        std::printf("S0 = [");
        for (int k = 0; k < scriptVectorSize; ++k)
            std::printf("%18.12f ", start[k]);
        std::printf("]\n");
    }

    int result = propagationError;
    try {
        result = propagator.propagate(0.0, start.data(), 1.0);
    } catch (const std::exception&) {
        std::printf("Exception during propagation\n");
        result = propagationError;
    }

    if (finalVector) {
        propagator.getFinalState(finalVector);
        finalVector[SMA] *= scales[UNIT_LENGTH];
        finalVector[MASS] *= scales[UNIT_MASS];
    }

    // The file of a failed propagation is discarded with the object.
    if (result > 0 && file) {
        if (verbose)
            std::printf("Writing trajectory to file\n");
        if (!file->finish()) {
            reportWriteFailure();
            return outputFailure;
        }
    }
    return result;
}

int propagateInTransferUnits(const LtProblemDefinition& definition, const LtProblemContext& context, bool verbose,
                             SampleSink* samples) {
    const ShootingSetup setup = buildShooting(definition, context, false);
    const UnitRecord units = transferUnits(setup);
    for (double unit : units) {
        if (!(std::isfinite(unit) && unit > 0.0)) {
            char text[messageSize];
            std::snprintf(text, sizeof text,
                          "No units for the transfer: a target orbit, an initial mass, mu and a thrust are needed "
                          "(DU=%g, mu=%g, mass=%g, epsilon=%g)",
                          units[UNIT_LENGTH], units[UNIT_MU], units[UNIT_MASS], units[UNIT_THRUST_ACCEL]);
            throw LtException(text);
        }
    }
    return propagateTransfer(definition, context, verbose, nullptr, units, samples);
}
