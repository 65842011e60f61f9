/*
 * Builds an elliptic orbit from equinoctial elements and derives its Cartesian state. The
 * constructor refuses e ≥ 1, turns a mean or eccentric longitude into the true longitude L_, and
 * ends with computePV. computePV goes back from L_ to the eccentric longitude, places the body in
 * the orbit plane, and maps it onto the f and g axes from equinoctialFrame before storePV.
 * Eccentricity and inclination are derived from the stored fields on each call.
 */
#include "orbit/EquinoctialOrbit.hpp"

#include "orbit/Constants.hpp"
#include "orbit/EquinoctialFrame.hpp"
#include "orbit/OrvaneException.hpp"
#include "orbit/PositionAngle.hpp"

#include <cmath>
#include <cstdio>

namespace {
constexpr int messageBound = 255;
// Bound on the size of the last Halley correction, in radians, below which the eccentric longitude
// counts as converged.
constexpr double keplerTolerance = 1e-13;
// The Halley loop stops when its step counter, started at 1, reaches this value: at most 49 steps.
constexpr int keplerStepLimit = 50;
} // namespace

EquinoctialOrbit::EquinoctialOrbit(double sma, double ex, double ey, double hx, double hy, double longitude,
                                   int longitudeType, const Frame* frame, const EpochRecord& epoch, double mu)
    : Orbit(frame, epoch, mu, EQUINOCTIAL_ORBIT), sma_(sma), ex_(ex), ey_(ey), hx_(hx), hy_(hy), L_(0.0) {
    // The formulas below take sqrt(1 − ex² − ey²), which has no real value when ex² + ey² exceeds
    // 1.
    if (ex * ex + ey * ey >= 1.0) {
        char text[messageBound];
        std::snprintf(text, sizeof text,
                      "*** ERROR: EquinoctialOrbit : Hyperbolic orbit not handled!\nOE: sma=%f, ex=%f, ey=%f, hx=%f, "
                      "hy=%f\n",
                      sma, ex, ey, hx, hy);
        throw OrvaneException(text);
    }
    // Each accepted type ends as the true longitude L_; an unknown code throws before computePV,
    // so no state is stored.
    switch (longitudeType) {
    case MEAN_LONGITUDE:
        L_ = trueFromEccentricLongitude(meanToEccentric(longitude));
        break;
    case ECCENTRIC_LONGITUDE:
        L_ = trueFromEccentricLongitude(longitude);
        break;
    case TRUE_LONGITUDE:
        L_ = longitude;
        break;
    default:
        throw OrvaneException("EquinoctialOrbit::EquinoctialOrbit  PositionAngle type not supported! Must be one of "
                              "{MEAN_LONGITUDE, ECCENTRIC_LONGITUDE, TRUE_LONGITUDE}\n");
    }
    computePV();
}

double EquinoctialOrbit::eccentricity() const {
    return std::sqrt(ex_ * ex_ + ey_ * ey_);
}

double EquinoctialOrbit::inclination() const {
    return 2.0 * std::atan(std::sqrt(hx_ * hx_ + hy_ * hy_));
}

double EquinoctialOrbit::meanToEccentric(double longitude) const {
    // NOTE: solved for the longitude within half a turn of zero and the turns added back: a longitude cumulated over
    // hundreds of revolutions carries too few digits for the tolerance, and the iteration would never meet it.
    const double lM = std::remainder(longitude, constants::twoPi);
    // turns keeps the whole multiples of 2π removed: a longitude of 7 gives lM = 7 − 2π ≈ 0.717
    // and turns = 2π.
    const double turns = longitude - lM;
    // Halley iteration on the shift d = F − lM, which stays small for small eccentricities.
    double d = 0.0;
    double F = lM;
    double delta = 1.0;
    for (int k = 1; std::fabs(delta) > keplerTolerance;) {
        // With f(F) = F + ey·cos F − ex·sin F − lM = d + ey·cos F − ex·sin F, fd and fdd are f′
        // and f″, and g is f itself.
        const double fd = 1.0 - ex_ * std::cos(F) - ey_ * std::sin(F);
        const double fdd = ex_ * std::sin(F) - ey_ * std::cos(F);
        const double g = d - fdd;
        // Halley's step 2ff′/(2f′² − ff″); F is rebuilt from lM + d, so lM itself is never
        // altered.
        delta = 2.0 * fd * g / (2.0 * fd * fd - g * fdd);
        d -= delta;
        F = lM + d;
        // k starts at 1 and rises after each step, so the break follows the 49th step and leaves
        // that step's delta for the check below.
        if (++k == keplerStepLimit)
            break;
    }
    // A correction still above the tolerance after the last step throws rather than returning a
    // rough F.
    if (std::fabs(delta) > keplerTolerance)
        throw OrvaneException("meanToEccentric error!");
    // Puts the removed turns back: a longitude of 7 returns 2π plus the eccentric longitude of
    // 0.717.
    return turns + F;
}

double EquinoctialOrbit::trueFromEccentricLongitude(double lE) const {
    const double eta = std::sqrt(1.0 - ex_ * ex_ - ey_ * ey_);
    const double cE = std::cos(lE), sE = std::sin(lE);
    // The denominator is at least η + 1 − e > 0, so the added angle lies within (−π, π) and L
    // keeps lE's whole turns; e = 0 gives L = lE.
    return lE + 2.0 * std::atan2(ex_ * sE - ey_ * cE, eta + 1.0 - ex_ * cE - ey_ * sE);
}

double EquinoctialOrbit::eccentricLongitude() const {
    const double eta = std::sqrt(1.0 - ex_ * ex_ - ey_ * ey_);
    const double cL = std::cos(L_), sL = std::sin(L_);
    // Inverse of trueFromEccentricLongitude: the denominator is at least η + 1 − e > 0, so plain
    // atan suffices and the result keeps L_'s whole turns.
    return L_ + 2.0 * std::atan((ey_ * cL - ex_ * sL) / (eta + 1.0 + ex_ * cL + ey_ * sL));
}

void EquinoctialOrbit::computePV() {
    const double a = sma_, ex = ex_, ey = ey_, hx = hx_, hy = hy_;
    const double lE = eccentricLongitude();
    const double cE = std::cos(lE), sE = std::sin(lE);
    const double eta = std::sqrt(1.0 - ex * ex - ey * ey);
    const double beta = 1.0 / (1.0 + eta);
    // w = ex·cos lE + ey·sin lE, so 1 − w is r/a.
    const double w = ex * cE + ey * sE;

    // Coordinates and velocity in the equinoctial plane axes U, V.
    const double X = a * ((1.0 - beta * ey * ey) * cE + beta * ex * ey * sE - ex);
    const double Y = a * ((1.0 - beta * ex * ex) * sE + beta * ex * ey * cE - ey);
    // k = sqrt(μ/a)·a/r; with e = 0 the velocity is sqrt(μ/a)·(−sin lE, cos lE), the circular
    // speed.
    const double k = std::sqrt(mu() / a) / (1.0 - w);
    const double Xdot = k * (beta * ey * w - sE);
    const double Ydot = k * (cE - beta * ex * w);

    // Only f and g are used: position and velocity both lie in the orbit plane, so w is not
    // needed.
    const EquinoctialFrame frame = equinoctialFrame(hx, hy);
    const Vector3& U = frame.f;
    const Vector3& V = frame.g;

    Vector3 position, velocity;
    for (int j = 0; j < 3; ++j) {
        position[j] = X * U[j] + Y * V[j];
        velocity[j] = Xdot * U[j] + Ydot * V[j];
    }
    storePV(position, velocity);
}
