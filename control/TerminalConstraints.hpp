#pragma once

#include "control/TerminalConstraintBase.hpp"

// The five terminal constraints, one per TerminalConstraintType. Each fixes the final semi-major axis and frees the
// final longitude (r[0] and r[5] of the base); they differ in r[1..4].

// C_ENERGY: only a is imposed; ex, ey, hx, hy are free, so their costates vanish.
class ConstraintEnergy : public TerminalConstraintBase {
public:
    // Keeps only the target semi-major axis.
    void setTarget(const State& state) override;
    bool computeResiduals(double scale, const double* y, double* r) const override;
};

// C_ORBIT: the whole orbit a, ex, ey, hx, hy is imposed.
class ConstraintOrbit : public TerminalConstraintBase {
public:
    bool computeResiduals(double scale, const double* y, double* r) const override;
};

// C_SMA_ECC_INC: a, e and i are imposed; the pericentre and the node are free, so the costates are orthogonal to a
// rotation of the eccentricity vector alone and to a rotation of the inclination vector alone.
class ConstraintSmaEccInc : public TerminalConstraintBase {
public:
    bool computeResiduals(double scale, const double* y, double* r) const override;
};

// C_SMA_ECC_INC_AOP: a, e, i and the argument of pericentre are imposed; only the node is free. Moving the node
// rotates the eccentricity and the inclination vectors together, so the final costates are orthogonal to that common
// rotation: ex·λey − ey·λex + hx·λhy − hy·λhx = 0.
class ConstraintSmaExEyInc : public TerminalConstraintBase {
public:
    void setTarget(const State& state) override;
    bool computeResiduals(double scale, const double* y, double* r) const override;

    double targetTanHalfInc2() const { return targetTanHalfInc2_; }
    double targetAop() const { return targetAop_; }
    double targetRaan() const { return targetRaan_; }

private:
    double targetTanHalfInc2_ = 0.0;
    double targetAop_ = 0.0;
    double targetRaan_ = 0.0;
};

// C_SMA_ECC_INC_RAAN: a, e, i and the node are imposed; only the pericentre is free.
class ConstraintSmaEccIncRaan : public TerminalConstraintBase {
public:
    bool computeResiduals(double scale, const double* y, double* r) const override;
};

// A constraint assembled from how the final eccentricity vector and the final inclination vector are imposed: fixed
// (both components), by size only (its angle free: the size, and the transversality of a rotation of that vector
// alone), or free (both costates vanish). C_ENERGY, C_ORBIT, C_SMA_ECC_INC and C_SMA_ECC_INC_RAAN are such
// combinations. It also states them well-posed at degenerate targets: for a circular target "e² = 0 with a free
// pericentre" has a double root and an identically vanishing transversality, whereas a fixed zero eccentricity vector
// says the same with a regular Jacobian; likewise an equatorial target's inclination vector.
//
// A circular target reached from a circular start in its own plane is the same problem whichever way the orbits of
// the transfer point their pericentres: its extremals come in families turned about the orbit normal, along which the
// shooting Jacobian is singular. Part::zeroAlongAxis (for the eccentricity vector) picks the extremals symmetric about
// the axis at angle `axis` in the plane: the eccentricity vector along the axis is zero, and the eccentricity costate
// has no component across it. (Across the axis the eccentricity vanishes by itself on such extremals.)
class ConstraintComposed : public TerminalConstraintBase {
public:
    enum class Part { fixed, sizeOnly, free, zeroAlongAxis };

    ConstraintComposed(Part eccentricity, Part inclination, double axis = 0.0)
        : eccentricity_(eccentricity), inclination_(inclination), axis_(axis) {}

    bool computeResiduals(double scale, const double* y, double* r) const override;

private:
    Part eccentricity_;
    Part inclination_;
    double axis_; // rad, from the x axis of the equinoctial frame
};
