#include "drivers/PropagateDriver.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "propagation/StateNumericalPropagator.hpp"

#include <array>
#include <cstdio>
#include <exception>

namespace {

using Vector16 = std::array<double, STATE_SIZE>;

// Initial averaged vector: the elements of state0 (a in length units), L = 0, the mass in mass units, the costate
// guess with λL = 0, θ, and t = 0.
Vector16 initialVector(const LtProblemDefinition& definition, const LtProblemContext& context,
                       const UnitRecord& scales) {
    const State& start = definition.state0;
    const LtProblemContext::Guess& guess = context.initguess;
    Vector16 y{};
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
    return y;
}

} // namespace

int propagateTransfer(const LtProblemDefinition& definition, const LtProblemContext& context, bool verbose,
                      double* finalVector, const UnitRecord& scales) {
    const Vector16 start = initialVector(definition, context, scales);

    ThrusterData thruster = definition.spacecraft.propulsion;
    thruster.propulsionType = ThrusterData::ELECTRIC_PROPULSION;
    TDynamicsAveragedEquinoctial dynamics(definition.mu, definition.cj2, definition.radius, thruster);
    dynamics.setUnits(CanonicalUnits{scales[UNIT_LENGTH], scales[UNIT_MU], scales[UNIT_MASS], scales[UNIT_THRUST_ACCEL],
                                     scales[UNIT_VELOCITY]});
    MinTimeOptimalControl control(&dynamics, 0);
    // Declared last, destroyed first: the propagator refers to the control law and the dynamics.
    StateNumericalPropagator propagator(dynamics, &control);
    propagator.setSamplesPerRevolution(context.outputNbOfPoints);

    if (verbose) {
        std::printf("Propagating: theta0=0. thetaf=%f, format=%d\n", context.initguess_duration,
                    static_cast<int>(context.outputFormat));
        std::printf("S0 = [");
        for (double value : start)
            std::printf("%18.12f ", value);
        std::printf("]\n");
    }

    int result = 0;
    try {
        result = propagator.propagate(0.0, start.data(), 1.0, context.outputFormat);
    } catch (const std::exception&) {
        std::printf("Exception during propagation\n");
        result = 0;
    }

    if (finalVector) {
        propagator.getFinalState(finalVector);
        finalVector[SMA] *= scales[UNIT_LENGTH];
        finalVector[MASS] *= scales[UNIT_MASS];
    }

    if (result > 0 && !context.outputFilename.empty()) {
        if (verbose)
            std::printf("Writing trajectory to file\n");
        const bool written =
            propagator.writeTrajectory(context.outputFilename, context.outputCostates, scales[UNIT_LENGTH],
                                       scales[UNIT_TIME_SCALE], scales[UNIT_MASS], 1.0 / scales[UNIT_THRUST_ACCEL]);
        if (!written)
            std::printf("   Failed writing solution to file!\n");
    }
    return result;
}
