#pragma once

#include "propagation/SimulationEventHandler.hpp"

// Event of the mass reaching the dry mass: the spacecraft has burnt all its propellant. The threshold is in the units
// of the mass component of the state (the mass unit of the run).
class DryMassEventDetector final : public SimulationEventHandler {
public:
    explicit DryMassEventDetector(double dryMass);

    // Mass minus dry mass.
    double switchingValue(double x, const double* y) override;
    // Only the mass.
    ComponentSet componentsRead() const override;
    // The interpolated mass of a step stays within |r2| + |r3| + |r4| + |r5| of its start value r1 (the continuous
    // extension with θ and 1 − θ in [0, 1]); when the threshold lies farther away, the sign cannot change.
    bool keepsSignOver(const DenseOutput& dense) const override;

    double dryMass() const { return dryMass_; }
    void setDryMass(double dryMass) { dryMass_ = dryMass; }

private:
    double dryMass_;
};
