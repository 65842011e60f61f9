#pragma once

#include "dynamics/TOptimalControlBase.hpp"

// The minimum-time objective: full thrust all the way round every revolution (the thrust availability aside) along
// the primer vector, and a free final mass, whose costate vanishes at the end.
class MinTimeOptimalControl final : public TOptimalControlBase {
public:
    ThrustCommand command(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms,
                          const double* costates) const override;
    double thrustLevel(double) const override { return 1.0; }
    bool thrustArcs(const FrozenRevolution&, ThrustArcs&) const override { return true; }
    // λm(1).
    double transversality(const double* y) const override;
};
