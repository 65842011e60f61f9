#include "drivers/SolveDriver.hpp"

#include "control/AveragedProblemNlp.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "control/TerminalConstraints.hpp"
#include "drivers/PropagateDriver.hpp"
#include "drivers/RestartSampler.hpp"
#include "dynamics/StateLayout.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "problem/SolutionReport.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double secondsPerDay = 86400.0;
// Newton result codes that count as a solution: converged, and converged while convergence slowed down.
constexpr int converged = 0;
constexpr int convergenceSlowedDown = 4;
// Before any attempt has returned.
constexpr int noResult = 1;
// Costate guesses are searched in [−1, 1]; θ between a token positive value and the burn time of all the mass.
constexpr double costateBound = 1.0;
constexpr double minimumBurnTime = 1e-6;

std::unique_ptr<TerminalConstraintBase> makeConstraint(TerminalConstraintType type) {
    switch (type) {
    case C_ENERGY:
        return std::make_unique<ConstraintEnergy>();
    case C_ORBIT:
        return std::make_unique<ConstraintOrbit>();
    case C_SMA_ECC_INC:
        return std::make_unique<ConstraintSmaEccInc>();
    case C_SMA_ECC_INC_AOP:
        return std::make_unique<ConstraintSmaExEyInc>();
    case C_SMA_ECC_INC_RAAN:
        return std::make_unique<ConstraintSmaEccIncRaan>();
    }
    throw LtException("Unknown constraint type!");
}

bool isSolution(int result) {
    return result == converged || result == convergenceSlowedDown;
}

// The driver's thruster is the spacecraft's with the electric-propulsion model, whatever the record named.
ThrusterData electricThruster(const SpacecraftData& spacecraft) {
    ThrusterData thruster = spacecraft.propulsion;
    thruster.propulsionType = ThrusterData::ELECTRIC_PROPULSION;
    return thruster;
}

} // namespace

int solveTransfer(LtProblemDefinition definition, LtProblemContext context, LtProblemSolution& solution, bool verbose) {
    const SpacecraftData& spacecraft = definition.spacecraft;
    const ThrusterData& propulsion = spacecraft.propulsion;

    if (verbose)
        std::printf("Initializing Dynamics...\n");
    TDynamicsAveragedEquinoctial dynamics(definition.mu, definition.cj2, definition.radius,
                                          electricThruster(spacecraft));
    if (verbose)
        std::printf("Initializing Constraints...\n");
    const std::unique_ptr<TerminalConstraintBase> constraint = makeConstraint(definition.constraintType);

    if (verbose)
        std::printf("Initializing NLP...\n");
    AveragedProblemNlp problem(dynamics, constraint.get());
    const State::Elements& start = definition.state0.equinoctialA;
    const double startVector[STATE_SIZE] = {start[0],
                                            start[1],
                                            start[2],
                                            start[3],
                                            start[4],
                                            0.0,
                                            definition.state0.mass,
                                            context.initguess[0],
                                            context.initguess[1],
                                            context.initguess[2],
                                            context.initguess[3],
                                            context.initguess[4],
                                            0.0,
                                            context.initguess[5],
                                            context.initguess_duration,
                                            0.0};
    problem.setInitialState(startVector);
    problem.setTarget(definition.statef);
    const double fullBurnTime = spacecraft.mass * propulsion.g0Isp / propulsion.Fth;
    problem.setBounds(
        {-costateBound, -costateBound, -costateBound, -costateBound, -costateBound, -costateBound, minimumBurnTime},
        {costateBound, costateBound, costateBound, costateBound, costateBound, costateBound, fullBurnTime});
    if (spacecraft.dryMass > 0.0)
        problem.enableDryMassEvent(spacecraft.dryMass);

    AveragedProblemNlp::Unknowns unknowns = {context.initguess[0],      context.initguess[1], context.initguess[2],
                                             context.initguess[3],      context.initguess[4], context.initguess[5],
                                             context.initguess_duration};
    AveragedProblemNlp::Unknowns scaling;
    scaling.fill(1.0);

    if (verbose)
        std::printf("Solving...\n");
    Nleq1Options options;
    options.NITMAX = context.maxIter;
    options.ERRLEVEL = 1;
    options.MONLEVEL = context.verbose;
    options.SOLLEVEL = 0;
    RestartSampler restarts;
    const bool multiStart = context.initGuessMultiStart && context.initGuessMultiStartMaxAttempts > 1;

    int result = noResult;
    for (int attempt = 0; !isSolution(result);) {
        if (multiStart && verbose)
            std::printf("MULTISTART #%d\n", attempt);
        try {
            result =
                problem.solve(AveragedProblemNlp::unknownCount, unknowns.data(), scaling.data(), context.rTol, options);
            if (verbose)
                std::printf("res = %d\n", result);
        } catch (const std::exception&) {
            std::printf("no solution found due to exception\n");
        }
        ++attempt;
        if (attempt >= context.initGuessMultiStartMaxAttempts || !context.initGuessMultiStart)
            break;
        if (!isSolution(result)) {
            unknowns = restarts.nextGuess();
            if (verbose) {
                std::printf("xInitguess = ");
                for (double value : unknowns)
                    std::printf("%f ", value);
                std::printf("\n");
            }
        }
    }

    solution.res = result;
    if (!isSolution(result))
        return -1;

    const CanonicalUnits units = dynamics.getUnits();
    const UnitRecord scales = {units.DU,          units.muUnit, units.massUnit,
                               units.thrustAccel, units.VU,     units.massUnit * units.VU / propulsion.Fth};
    const double epsilon = units.thrustAccel;
    const double theta = unknowns[AveragedProblemNlp::unknownCount - 1];
    for (int k = 0; k < 6; ++k)
        context.initguess[k] = unknowns[k];
    context.initguess[6] = theta;
    context.initguess_duration = theta;

    double finalVector[finalVectorSize];
    propagateTransfer(definition, context, verbose, finalVector, scales);
    const double initialMass = definition.state0.mass;
    const double finalMass = finalVector[MASS];

    solution.dm = initialMass - finalMass;
    solution.dvcost = propulsion.g0Isp * std::log(initialMass / finalMass);
    solution.duration = solution.dm / (propulsion.Fth / propulsion.g0Isp) / secondsPerDay;
    solution.nbRevolutions = theta / epsilon / twoPi;
    solution.finalLongitude = theta / epsilon;
    for (int k = 0; k < 6; ++k)
        solution.finalState[k] = finalVector[k];
    solution.finalMass = finalMass;
    solution.solution = unknowns;
    solution.scales = scales;

    if (verbose) {
        std::printf("Solution:\n");
        std::printf("   lambda    = %f %f %f %f %f %f,  theta=%f\n", unknowns[0], unknowns[1], unknowns[2], unknowns[3],
                    unknowns[4], unknowns[5], theta);
        std::printf("   longitude = %f rad (%.1f revs)\n", solution.finalLongitude, solution.nbRevolutions);
        std::printf("   tof       = %.3f days\n", solution.duration);
        std::printf("   dm        = %.3f kg\n", solution.dm);
        std::printf("   dv        = %.3f m/s\n", solution.dvcost);
    }
    if (!context.reportFilename.empty())
        writeSolutionReport(context, definition, scales, solution);
    return 0;
}
