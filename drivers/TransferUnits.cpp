#include "drivers/TransferUnits.hpp"

#include "drivers/ShootingSetup.hpp"

UnitRecord transferUnits(const ShootingSetup& setup) {
    setup.problem->applyUnits();
    const CanonicalUnits units = setup.dynamics->getUnits();
    // The thruster's Fth in newtons.
    const double thrust = setup.dynamics->thruster().physicalThrust();
    return {units.DU, units.muUnit, units.massUnit, units.thrustAccel, units.VU, units.massUnit * units.VU / thrust};
}
