#pragma once

#include "dynamics/TOptimalControlBase.hpp"

// The minimum-propellant objective at a fixed time of flight: full thrust along the primer vector where the switching
// function ψ = Φ/m − λm·E is positive, coasting where it is not (bang-bang), and the scaled final time fixed: the
// transversality residual is τ(1) − τf. A continuation towards such a transfer may fix the final mass costate instead
// (residual λm(1)/κ − 1), the time of flight then following.
class MinPropellantOptimalControl final : public TOptimalControlBase {
public:
    enum class Fixed { duration, finalMassCostate };

    // duration: τf, the final time in the scaled time of the dynamics; finalMassCostate: κ > 0.
    MinPropellantOptimalControl(Fixed fixed, double value) : fixed_(fixed), value_(value) {}

    ThrustCommand command(const EquinoctialShape& shape, const EquinoctialLongitudeTerms& terms,
                          const double* costates) const override;
    double thrustLevel(double switching) const override { return switching > 0.0 ? 1.0 : 0.0; }
    // The arcs where ψ > 0 (SwitchingFunction).
    bool thrustArcs(const FrozenRevolution& revolution, ThrustArcs& arcs) const override;
    bool arcsChange() const override { return true; }
    double arcMargin(const FrozenRevolution& revolution) const override;
    double transversality(const double* y) const override;
    // λm(1) > 0: with a non-positive price of the mass the propellant is no objective.
    bool acceptsFinalState(const double* y) const override;

private:
    Fixed fixed_;
    double value_;
};
