#pragma once

#include "orbit/Orbit.hpp"

// An elliptic orbit in equinoctial elements: a, ex = e·cos(ω+Ω), ey = e·sin(ω+Ω), hx = tan(i/2)·cos Ω,
// hy = tan(i/2)·sin Ω and the true longitude L = Ω + ω + v. The longitude given to the constructor may be mean,
// eccentric or true (PositionAngle codes 103–105); only the true longitude is stored. Hyperbolic orbits are refused.
class EquinoctialOrbit : public Orbit {
public:
    EquinoctialOrbit(double sma, double ex, double ey, double hx, double hy, double longitude, int longitudeType,
                     const Frame* frame, const EpochRecord& epoch, double mu);

    double sma() const override { return sma_; }
    double eccentricity() const override;
    double inclination() const override;
    double hx() const override { return hx_; }
    double hy() const override { return hy_; }
    void computePV() override;

    double ex() const { return ex_; }
    double ey() const { return ey_; }
    // True longitude, not reduced to any interval.
    double trueLongitude() const { return L_; }

    // Eccentric longitude of the stored true longitude.
    double eccentricLongitude() const;
    // True longitude of an eccentric longitude lE on this orbit.
    double trueFromEccentricLongitude(double lE) const;
    // Eccentric longitude F of a mean longitude lM on this orbit: Kepler's equation lM = F + ey·cos F − ex·sin F,
    // solved by Halley steps to 1e-13 within the revolution, F keeping lM's whole turns (a longitude cumulated over a
    // transfer of many revolutions included). Throws when 49 steps do not converge.
    double meanToEccentric(double lM) const;

private:
    double sma_;
    double ex_;
    double ey_;
    double hx_;
    double hy_;
    double L_;
};
