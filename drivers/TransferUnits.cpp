/*
 * Converts canonical units to a unit record and back; the record's sixth scale, seconds per scaled
 * time unit, is derived going out and dropped coming back.
 */
#include "drivers/TransferUnits.hpp"

#include "orbit/Constants.hpp"

UnitRecord unitRecord(const CanonicalUnits& units) {
    return {units.DU,          units.muUnit, units.massUnit,
            units.thrustAccel, units.VU,     daysPerTimeUnit(units) * constants::secondsPerDay};
}

CanonicalUnits canonicalUnits(const UnitRecord& scales) {
    return CanonicalUnits{scales[UNIT_LENGTH], scales[UNIT_MU], scales[UNIT_MASS], scales[UNIT_THRUST_ACCEL],
                          scales[UNIT_VELOCITY]};
}
