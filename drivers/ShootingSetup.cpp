/*
 * Assembles the objects of one shooting solve. buildShooting creates the dynamics first, then the
 * constraint, then the shooting problem that uses both, and only then gives that problem its
 * initial state, target and search box for the seven unknowns. guessOf reads a context's guess in
 * the same order of unknowns, costates first and θ last.
 */
#include "drivers/ShootingSetup.hpp"

#include "drivers/Objective.hpp"

#include "messages/Messages.hpp"

#include "control/TerminalConstraints.hpp"
#include "control/TransferModel.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"

namespace {

// Costate guesses are searched in [−1, 1]; θ between a token positive burn time and the burn time of all the mass.
constexpr double costateBound = 1.0;
constexpr double minimumBurnTime = 1e-6;

// C_SMA_ECC_INC_AOP is served by ConstraintSmaExEyInc. A value outside the listed cases leaves the
// switch and throws.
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

} // namespace

ShootingSetup buildShooting(const LtProblemDefinition& definition, bool verbose,
                            std::unique_ptr<TerminalConstraintBase> constraint,
                            std::unique_ptr<TOptimalControlBase> law) {
    const SpacecraftData& spacecraft = definition.spacecraft;
    ShootingSetup setup;
    if (verbose)
        say(MessageLevel::info, "Initializing Dynamics...\n");
    const CanonicalUnits units = transferUnits(definition);
    setup.dynamics = makeAveragedDynamics(definition, units,
                                          law ? std::move(law) : objectiveOf(definition).controlLaw(definition, units));
    if (verbose)
        say(MessageLevel::info, "Initializing Constraints...\n");
    setup.constraint = constraint ? std::move(constraint) : makeConstraint(definition.constraintType);

    if (verbose)
        say(MessageLevel::info, "Initializing NLP...\n");
    // Built last because it takes the dynamics by reference and the constraint by raw pointer.
    // Both stay owned by the setup.
    setup.problem = std::make_unique<AveragedProblemNlp>(*setup.dynamics, setup.constraint.get());
    setup.problem->setInitialState(definition.state0.equinoctialA.data(), definition.state0.mass);
    setup.problem->setTarget(definition.statef);
    const ThrusterData& propulsion = spacecraft.propulsion;
    // Upper bound of θ: the time to burn the whole initial mass at full thrust, m·g0Isp/F. For
    // example, 1000 × 30000 / 0.5 gives 6e7.
    const double fullBurnTime = spacecraft.mass * propulsion.g0Isp / propulsion.Fth;
    setup.problem->setBounds(
        {-costateBound, -costateBound, -costateBound, -costateBound, -costateBound, -costateBound, minimumBurnTime},
        {costateBound, costateBound, costateBound, costateBound, costateBound, costateBound, fullBurnTime});
    // A zero or negative dry mass leaves the problem without the event.
    if (spacecraft.dryMass > 0.0)
        setup.problem->enableDryMassEvent(spacecraft.dryMass);
    return setup;
}

AveragedProblemNlp::Unknowns guessOf(const LtProblemContext& context) {
    const LtProblemContext::Guess& guess = context.initguess;
    return {guess[0], guess[1], guess[2], guess[3], guess[4], guess[5], context.initguess_duration};
}
