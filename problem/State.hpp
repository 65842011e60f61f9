#pragma once

#include "problem/Enumerations.hpp"

#include <array>
#include <optional>

class Frame;

// One orbit held in four element sets at once, plus a mass. SI units, angles in radians.
//   cartesian:    x, y, z, vx, vy, vz
//   equinoctialP: p = a(1 − e²), ex, ey, hx, hy, L
//   equinoctialA: a, ex, ey, hx, hy, L
//   keplerian:    a, e, i, ω, Ω, M (mean anomaly)
// with ex = e·cos(ω+Ω), ey = e·sin(ω+Ω), hx = tan(i/2)·cos Ω, hy = tan(i/2)·sin Ω and L the true longitude.
// The setters change only the elements they name (and their equinoctial images), so the blocks can disagree after a
// setter; whoever needs a consistent state builds a new one.
struct State {
    using Elements = std::array<double, 6>;

    State() = default;
    // From Keplerian elements with the mean anomaly; mu derives the other element sets. Throws OrvaneException for
    // elements that describe no conic.
    State(double sma, double eccentricity, double inclination, double argumentOfPericenter,
          double rightAscensionOfAscendingNode, double anomaly, const Frame* frame, double mu);
    // From equinoctial elements (a, ex, ey, hx, hy, true longitude L).
    static State fromEquinoctial(double a, double ex, double ey, double hx, double hy, double L, double mass,
                                 double mu);
    // From position (m) and velocity (m/s) x, y, z, vx, vy, vz around a body of gravitational parameter mu, through the
    // equinoctial elements of the osculating orbit; the Cartesian block keeps the given values. Nothing when they
    // describe no ellipse (mu or the radius not positive, zero angular momentum, energy not negative) or an
    // equatorial retrograde orbit, whose node the elements cannot express.
    static std::optional<State> fromCartesian(const Elements& positionVelocity, double mass, double mu);

    double getSma() const { return keplerian[0]; }
    double getEccentricity() const { return keplerian[1]; }
    double getInclination() const { return keplerian[2]; }
    double getArgumentOfPericenter() const { return keplerian[3]; }
    double getRightAscensionOfAscendingNode() const { return keplerian[4]; }

    void setSma(double a);
    void setEccentricity(double e);
    void setInclination(double i);
    void setArgumentOfPericenter(double w);
    void setRightAscensionOfAscendingNode(double raan);
    void setMass(double m) { mass = m; }

    const Frame* frame = nullptr;
    DYNAMICALMODEL_TYPE type = static_cast<DYNAMICALMODEL_TYPE>(0);
    Elements cartesian{};
    Elements equinoctialP{};
    Elements equinoctialA{};
    Elements keplerian{};
    double mass = 0.0;

private:
    void setEquinoctial(int index, double value);
    void updateEccentricityVector();
    void updateInclinationVector();
};
