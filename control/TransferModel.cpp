/*
 * Builds the averaged model of a transfer problem from its definition. The effects list is
 * assembled from the definition's J2 coefficient and eclipse flag, the units come from the target
 * and the spacecraft, and makeAveragedDynamics joins these with a control law, taking ownership of
 * it. The dynamics are built first and given their units afterwards.
 */
#include "control/TransferModel.hpp"

#include "control/MinPropellantOptimalControl.hpp"
#include "dynamics/CentralBodyShadow.hpp"
#include "dynamics/ZonalPerturbation.hpp"
#include "problem/LtProblemDefinition.hpp"

namespace {
// Degree of the zonal term passed to ZonalPerturbation, so the term built is J2.
constexpr int j2Order = 2;
} // namespace

std::unique_ptr<TOptimalControlBase> makeFixedMassCostateLaw(double kappa) {
    return std::make_unique<MinPropellantOptimalControl>(MinPropellantOptimalControl::Fixed::finalMassCostate, kappa);
}

AveragedEffects makeAveragedEffects(const LtProblemDefinition& definition) {
    AveragedEffects effects;
    // A zero coefficient adds no zonal effect at all.
    if (definition.cj2 != 0.0)
        effects.push_back(
            std::make_unique<ZonalPerturbation>(definition.cj2, j2Order, definition.radius, definition.mu));
    if (definition.eclipses)
        effects.push_back(std::make_unique<CentralBodyShadow>(definition.radius, definition.epoch));
    return effects;
}

CanonicalUnits transferUnits(const LtProblemDefinition& definition) {
    return transferUnits(definition.statef.getSma(), definition.mu, definition.state0.mass,
                         definition.spacecraft.propulsion.Fth);
}

std::unique_ptr<TDynamicsAveragedEquinoctial> makeAveragedDynamics(const LtProblemDefinition& definition,
                                                                   const CanonicalUnits& units,
                                                                   std::unique_ptr<TOptimalControlBase> law) {
    // A local copy, so forcing the electric-propulsion type leaves the definition's thruster
    // record unchanged.
    ThrusterData thruster = definition.spacecraft.propulsion;
    thruster.propulsionType = ThrusterData::ELECTRIC_PROPULSION;
    auto dynamics = std::make_unique<TDynamicsAveragedEquinoctial>(definition.mu, thruster, std::move(law),
                                                                   makeAveragedEffects(definition));
    dynamics->setUnits(units);
    return dynamics;
}
