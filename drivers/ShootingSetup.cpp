#include "drivers/ShootingSetup.hpp"

#include "control/TerminalConstraints.hpp"
#include "dynamics/StateLayout.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"

#include <cstdio>

namespace {

// Costate guesses are searched in [−1, 1]; θ between a token positive burn time and the burn time of all the mass.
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

// The solve's thruster is the spacecraft's with the electric-propulsion model, whatever the record named.
ThrusterData electricThruster(const ThrusterData& propulsion) {
    ThrusterData thruster = propulsion;
    thruster.propulsionType = ThrusterData::ELECTRIC_PROPULSION;
    return thruster;
}

} // namespace

ShootingSetup buildShooting(const LtProblemDefinition& definition, const LtProblemContext& context, bool verbose,
                            std::unique_ptr<TerminalConstraintBase> constraint) {
    const SpacecraftData& spacecraft = definition.spacecraft;
    ShootingSetup setup;
    if (verbose)
        std::printf("Initializing Dynamics...\n");
    setup.dynamics = std::make_unique<TDynamicsAveragedEquinoctial>(definition.mu, definition.cj2, definition.radius,
                                                                    electricThruster(spacecraft.propulsion));
    if (definition.eclipses)
        setup.dynamics->enableEclipses(definition.epoch);
    if (verbose)
        std::printf("Initializing Constraints...\n");
    setup.constraint = constraint ? std::move(constraint) : makeConstraint(definition.constraintType);

    if (verbose)
        std::printf("Initializing NLP...\n");
    setup.problem = std::make_unique<AveragedProblemNlp>(*setup.dynamics, setup.constraint.get());
    const State::Elements& start = definition.state0.equinoctialA;
    const LtProblemContext::Guess& guess = context.initguess;
    const double startVector[STATE_SIZE] = {
        start[0], start[1], start[2], start[3], start[4], 0.0,      definition.state0.mass,     guess[0],
        guess[1], guess[2], guess[3], guess[4], 0.0,      guess[5], context.initguess_duration, 0.0};
    setup.problem->setInitialState(startVector);
    setup.problem->setTarget(definition.statef);
    const ThrusterData& propulsion = spacecraft.propulsion;
    const double fullBurnTime = spacecraft.mass * propulsion.g0Isp / propulsion.Fth;
    setup.problem->setBounds(
        {-costateBound, -costateBound, -costateBound, -costateBound, -costateBound, -costateBound, minimumBurnTime},
        {costateBound, costateBound, costateBound, costateBound, costateBound, costateBound, fullBurnTime});
    if (spacecraft.dryMass > 0.0)
        setup.problem->enableDryMassEvent(spacecraft.dryMass);
    return setup;
}
