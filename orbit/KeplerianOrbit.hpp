#pragma once

#include "orbit/Orbit.hpp"

// An orbit held in classical Keplerian elements: a (negative for a hyperbola), e, i, ω, Ω and the true anomaly v.
// The anomaly given to the constructor may be mean, eccentric or true (PositionAngle codes 100–102); only the true
// anomaly is stored.
class KeplerianOrbit : public Orbit {
public:
    KeplerianOrbit(double sma, double eccentricity, double inclination, double argumentOfPericenter,
                   double rightAscensionOfAscendingNode, double anomaly, int anomalyType, const Frame* frame,
                   const EpochRecord& epoch, double mu);

    double sma() const override { return sma_; }
    double eccentricity() const override { return eccentricity_; }
    double inclination() const override { return inclination_; }
    double hx() const override;
    double hy() const override;
    void computePV() override;

    double argumentOfPericenter() const { return argumentOfPericenter_; }
    double rightAscensionOfAscendingNode() const { return rightAscensionOfAscendingNode_; }
    double trueAnomaly() const { return trueAnomaly_; }

    // Eccentricity vector e·(cos(ω+Ω), sin(ω+Ω)).
    double ex() const;
    double ey() const;
    // Ω + ω + v, not reduced to any interval.
    double trueLongitude() const;
    // Elliptic E, or hyperbolic H when a < 0.
    double eccentricAnomaly() const;
    double meanAnomaly() const;

    // Position and velocity dt after the orbit's epoch, by Lagrange coefficients. Implemented for ellipses only: for
    // e ≥ 1 it says a notice and returns the orbit's own position and velocity, exact for dt = 0.
    PVRecord PropageKepLagr(double dt);

    // Kepler's equation M = E − e·sin E by a starter and two corrector passes; accurate without cancellation up to e
    // close to 1.
    static double meanToEllipticEccentric(double M, double e);
    // Hyperbolic Kepler equation M = e·sinh H − H; throws when 50 passes do not converge.
    static double meanToHyperbolicEccentric(double M, double e);

private:
    double sma_;
    double eccentricity_;
    double inclination_;
    double argumentOfPericenter_;
    double rightAscensionOfAscendingNode_;
    double trueAnomaly_;
};
