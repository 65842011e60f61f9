/*
 * Builds a conic orbit from Keplerian elements, an ellipse for a > 0 and a hyperbola for a < 0,
 * and derives its Cartesian state. The constructor turns any anomaly type into the true anomaly,
 * solving Kepler's equation with meanToEllipticEccentric or meanToHyperbolicEccentric for a mean
 * anomaly. It then refuses a true anomaly at or beyond the hyperbola's asymptotes and calls
 * computePV, which builds the perifocal axes and stores position and velocity. Equinoctial
 * elements and the mean and eccentric anomalies are derived from the stored elements on each call.
 * PropageKepLagr returns the state dt later by Lagrange coefficients without changing the orbit.
 */
#include "orbit/KeplerianOrbit.hpp"

#include "messages/Messages.hpp"

#include "orbit/Constants.hpp"

#include "orbit/OrvaneException.hpp"
#include "orbit/PositionAngle.hpp"

#include <cmath>
#include <cstdio>

namespace {

using constants::pi;
using constants::twoPi;
constexpr int messageBound = 256;

// Starter of the elliptic solver away from M = 0: A = 3(π−1)²/(3π+2), B = (6π−1)²/(6(3π+2)).
constexpr double starterA = 1.2043347651023166;
constexpr double starterB = 4.64788969626918;
// Cap on the terms of keplerSeries; the sum normally stops earlier, when a term no longer changes
// it.
constexpr int seriesMaxTerms = 100;
constexpr double hyperbolicStarterOffset = 1.8;
constexpr int hyperbolicMaxPasses = 50;
// Bound on the last correction of s that ends the hyperbolic iteration; a larger last correction
// after 50 passes throws.
constexpr double hyperbolicTolerance = 1e-12;

// β = e / (1 + sqrt(1 − e²)), the half-angle factor between the true and the eccentric anomaly.
double halfAngleFactor(double e) {
    // (1 − e)(1 + e) loses fewer digits than 1 − e² for e near 1; e = 0.6 gives 0.6/(1 + 0.8) =
    // 1/3.
    return e / (1.0 + std::sqrt((1.0 - e) * (1.0 + e)));
}

double ellipticEccentricToTrue(double E, double e) {
    const double beta = halfAngleFactor(e);
    // The added angle lies within (−π, π) since β < 1, so v keeps E's whole turns; e.g. E = π/2, e
    // = 0.6 gives v = π/2 + 2·atan(1/3) ≈ 2.214.
    return E + 2.0 * std::atan(beta * std::sin(E) / (1.0 - beta * std::cos(E)));
}

double hyperbolicEccentricToTrue(double H, double e) {
    // Since |tanh| < 1, v stays strictly between ±2·atan(sqrt((e+1)/(e−1))) = ±acos(−1/e), the
    // asymptote angles.
    return 2.0 * std::atan(std::sqrt((e + 1.0) / (e - 1.0)) * std::tanh(H / 2.0));
}

// E − e·sin E for small E and e close to 1, summed as (1 − e)·sin E + (E − sin E) with the series of E − sin E.
double keplerSeries(double E, double e) {
    double x = (1.0 - e) * std::sin(E);
    double term = E;
    double d = 0.0;
    // Each pass turns term into the next term of sin E's series (−E³/3!, then +E⁵/5!, …);
    // subtracting it adds E³/6 − E⁵/120 + … = E − sin E.
    for (int k = 0; k < seriesMaxTerms; ++k) {
        d += 2.0;
        term *= -E * E / ((d + 1.0) * d);
        const double next = x - term;
        if (next == x)
            break;
        x = next;
    }
    return x;
}

} // namespace

KeplerianOrbit::KeplerianOrbit(double sma, double eccentricity, double inclination, double argumentOfPericenter,
                               double rightAscensionOfAscendingNode, double anomaly, int anomalyType,
                               const Frame* frame, const EpochRecord& epoch, double mu)
    : Orbit(frame, epoch, mu, KEPLERIAN_ORBIT), sma_(sma), eccentricity_(eccentricity), inclination_(inclination),
      argumentOfPericenter_(argumentOfPericenter), rightAscensionOfAscendingNode_(rightAscensionOfAscendingNode),
      trueAnomaly_(0.0) {
    const double a = sma;
    const double e = eccentricity;
    char text[messageBound];
    // The product is negative when the sign of a does not match the conic: e = 1.2 with a = 7000
    // gives −1400 and throws; e = 1 or a = 0 passes.
    if ((1.0 - e) * a < 0.0) {
        std::snprintf(
            text, sizeof text,
            "** ERROR KeplerianOrbit ORBIT_A_E_MISMATCH_WITH_CONIC_TYPE sma=%f, e=%f\n   sma should be < 0 if "
            "e > 1.\n",
            a, e);
        throw OrvaneException(text);
    }
    double v = 0.0;
    // a < 0 selects the hyperbolic formulas for both mean and eccentric anomalies.
    switch (anomalyType) {
    case MEAN_ANOMALY:
        v = a < 0.0 ? hyperbolicEccentricToTrue(meanToHyperbolicEccentric(anomaly, e), e)
                    : ellipticEccentricToTrue(meanToEllipticEccentric(anomaly, e), e);
        break;
    case ECCENTRIC_ANOMALY:
        v = a < 0.0 ? hyperbolicEccentricToTrue(anomaly, e) : ellipticEccentricToTrue(anomaly, e);
        break;
    case TRUE_ANOMALY:
        v = anomaly;
        break;
    default:
        throw OrvaneException("Unknown anomaly type\n");
    }
    // 1 + e·cos v is p/r; it stays positive for e < 1, so only a hyperbola fails here, at or
    // beyond ±acos(−1/e): e = 2 allows |v| < 2π/3.
    if (1.0 + e * std::cos(v) <= 0.0) {
        const double vMax = std::acos(-1.0 / e);
        std::snprintf(text, sizeof text,
                      "**Error KeplerianOrbit ORBIT_ANOMALY_OUT_OF_HYPERBOLIC_RANGE v=%8.3f, ecc=%8.3f but v should be "
                      "in [%8g %8g]\n",
                      v, e, -vMax, vMax);
        throw OrvaneException(text);
    }
    // Only the true anomaly is stored; the mean and eccentric anomalies are recomputed from it.
    trueAnomaly_ = v;
    computePV();
}

double KeplerianOrbit::hx() const {
    return std::tan(inclination_ / 2.0) * std::cos(rightAscensionOfAscendingNode_);
}

double KeplerianOrbit::hy() const {
    return std::tan(inclination_ / 2.0) * std::sin(rightAscensionOfAscendingNode_);
}

// ex and ey place the eccentricity along the longitude of pericentre ω + Ω.
double KeplerianOrbit::ex() const {
    return eccentricity_ * std::cos(argumentOfPericenter_ + rightAscensionOfAscendingNode_);
}

double KeplerianOrbit::ey() const {
    return eccentricity_ * std::sin(argumentOfPericenter_ + rightAscensionOfAscendingNode_);
}

// The sum is not reduced to any interval.
double KeplerianOrbit::trueLongitude() const {
    return rightAscensionOfAscendingNode_ + argumentOfPericenter_ + trueAnomaly_;
}

double KeplerianOrbit::eccentricAnomaly() const {
    const double e = eccentricity_;
    const double v = trueAnomaly_;
    // For a hyperbola, sinh H = sqrt(e² − 1)·sin v/(1 + e·cos v), which asinh inverts without
    // ambiguity.
    if (sma_ < 0.0)
        return std::asinh(std::sqrt(e * e - 1.0) * std::sin(v) / (1.0 + e * std::cos(v)));
    const double beta = halfAngleFactor(e);
    // Inverse of ellipticEccentricToTrue, keeping v's whole turns; v ≈ 2.214 with e = 0.6 gives
    // 2.214 − 2·atan(1/3) = π/2.
    return v - 2.0 * std::atan(beta * std::sin(v) / (1.0 + beta * std::cos(v)));
}

double KeplerianOrbit::meanAnomaly() const {
    const double e = eccentricity_;
    const double E = eccentricAnomaly();
    if (sma_ < 0.0)
        return e * std::sinh(E) - E;
    return E - e * std::sin(E);
}

void KeplerianOrbit::computePV() {
    const double cO = std::cos(rightAscensionOfAscendingNode_), sO = std::sin(rightAscensionOfAscendingNode_);
    const double cw = std::cos(argumentOfPericenter_), sw = std::sin(argumentOfPericenter_);
    const double ci = std::cos(inclination_), si = std::sin(inclination_);
    // Perifocal axes: P towards the pericentre, Q a quarter turn ahead in the orbit plane.
    const Vector3 P{cw * cO - sw * sO * ci, sw * cO * ci + cw * sO, si * sw};
    const Vector3 Q{-sw * cO - cw * sO * ci, cw * cO * ci - sw * sO, si * cw};

    const double a = sma_;
    const double e = eccentricity_;
    double p1, q1, p2, q2; // position = p1·P + q1·Q, velocity = p2·P + q2·Q
    // a > 0 works from the eccentric anomaly; the other branch uses the true anomaly and p = a(1 −
    // e²), which is positive for a < 0 with e > 1.
    if (a > 0.0) {
        const double E = eccentricAnomaly();
        const double cE = std::cos(E), sE = std::sin(E);
        const double b = std::sqrt((1.0 - e) * (1.0 + e));
        // 1 − e·cos E is r/a; at pericentre (E = 0) the speed is q2 = sqrt(μ/a)·sqrt((1 + e)/(1 −
        // e)).
        const double k = std::sqrt(mu() / a) / (1.0 - e * cE);
        p1 = a * (cE - e);
        q1 = a * b * sE;
        p2 = -k * sE;
        q2 = k * b * cE;
    } else {
        const double v = trueAnomaly_;
        const double p = (1.0 - e * e) * a;
        const double r = p / (1.0 + e * std::cos(v));
        const double k = std::sqrt(mu() / p);
        p1 = r * std::cos(v);
        q1 = r * std::sin(v);
        p2 = -k * std::sin(v);
        q2 = k * (std::cos(v) + e);
    }
    Vector3 position, velocity;
    for (int j = 0; j < 3; ++j) {
        position[j] = p1 * P[j] + q1 * Q[j];
        velocity[j] = p2 * P[j] + q2 * Q[j];
    }
    storePV(position, velocity);
}

PVRecord KeplerianOrbit::PropageKepLagr(double dt) {
    const PVRecord start = pv();
    // Only ellipses are propagated; for e ≥ 1 an error message goes out and the starting state is
    // returned unchanged.
    if (eccentricity_ >= 1.0) {
        say(MessageLevel::error, "KeplerianOrbit::PropageKepLagr not implemented for ecc > 1!\n");
        return start;
    }
    const Vector3& r0 = start.position();
    const Vector3& v0 = start.velocity();
    const double a = sma_;
    const double sqrtMu = std::sqrt(mu());
    const double sqrtA = std::sqrt(a);
    const double r0Norm = std::sqrt(r0[0] * r0[0] + r0[1] * r0[1] + r0[2] * r0[2]);
    // sigma0 is r0·v0/sqrt(μ), the radial-velocity term of the Lagrange coefficients.
    const double sigma0 = (r0[0] * v0[0] + r0[1] * v0[1] + r0[2] * v0[2]) / sqrtMu;

    const double E0 = eccentricAnomaly();
    // E is the eccentric anomaly dt later, from the mean anomaly advanced by meanMotion()·dt; only
    // E − E0 enters below.
    const double E = Mean2EccentricAnomaly(meanAnomaly() + meanMotion() * dt, eccentricity_);
    const double c = std::cos(E - E0), s = std::sin(E - E0);
    // r is the radius at E; with position F·r0 + G·v0 and velocity Fdot·r0 + Gdot·v0, E = E0 gives
    // F = Gdot = 1 and G = Fdot = 0, the starting state.
    const double r = a + (r0Norm - a) * c + sigma0 * sqrtA * s;
    const double F = 1.0 - (a / r0Norm) * (1.0 - c);
    const double G = a * sigma0 / sqrtMu * (1.0 - c) + r0Norm * sqrtA / sqrtMu * s;
    const double Fdot = -sqrtMu * sqrtA * s / (r0Norm * r);
    const double Gdot = 1.0 - (a / r) * (1.0 - c);
    Vector3 position, velocity;
    for (int j = 0; j < 3; ++j) {
        position[j] = F * r0[j] + G * v0[j];
        velocity[j] = Fdot * r0[j] + Gdot * v0[j];
    }
    return PVRecord(position, velocity);
}

double KeplerianOrbit::meanToEllipticEccentric(double M, double e) {
    // Mr lies in [−π, π): M = 7 gives floor((7 + π)/2π) = 1 and Mr = 7 − 2π ≈ 0.717.
    const double Mr = M - twoPi * std::floor((M + pi) / twoPi);
    double E;
    // Each starter is (1 − e)·Mr + e·S for a guess S: a cube-root form for small |Mr|, otherwise a
    // rational form in w mirrored for negative Mr; e = 0 starts at Mr exactly.
    if (std::fabs(Mr) < 1.0 / 6.0) {
        E = Mr + e * (std::cbrt(6.0 * Mr) - Mr);
    } else if (Mr < 0.0) {
        const double w = pi + Mr;
        E = Mr + e * (starterA * w / (starterB - w) - pi - Mr);
    } else {
        const double w = pi - Mr;
        E = Mr + e * (pi - starterA * w / (starterB - w) - Mr);
    }
    // Near E = 0 with e close to 1, E − e·sin E cancels badly; the series form keeps its accuracy there.
    const bool noCancellationRisk = (1.0 - e) + E * E / 6.0 >= 0.1;
    // Always exactly two corrector passes, with no convergence test or error.
    for (int pass = 0; pass < 2; ++pass) {
        // With f(E) = E − e·sin E − Mr, fdd and fddd are f″ and f‴.
        const double fdd = e * std::sin(E);
        const double fddd = e * std::cos(E);
        double f, fd;
        if (noCancellationRisk) {
            f = (E - fdd) - Mr;
            fd = 1.0 - fddd;
        } else {
            const double halfSin = std::sin(0.5 * E);
            f = keplerSeries(E, e) - Mr;
            // 1 − e·cos E rewritten as (1 − e) + 2e·sin²(E/2) avoids the same cancellation.
            fd = (1.0 - e) + 2.0 * e * halfSin * halfSin;
        }
        // Third-order corrector (Halley-type step refined by one more term).
        const double dee = f * fd / (0.5 * f * fdd - fd * fd);
        // With h = dee, w estimates (f(E + h) − f(E))/h and the updated fd estimates f′(E + h),
        // both to h²; the last line equals (E + h) − f(E + h)/f′(E + h), a Newton step from E + h.
        const double w = fd + 0.5 * dee * (fdd + dee * fddd / 3.0);
        fd += dee * (fdd + 0.5 * dee * fddd);
        E -= (f - dee * (fd - w)) / fd;
    }
    // Adds back the whole turns removed from M, 2π for M = 7.
    return E + (M - Mr);
}

double KeplerianOrbit::meanToHyperbolicEccentric(double M, double e) {
    // NOTE: a start near the root: Halley steps from H = −M run away from it whenever e is close to 1 or |M| is a few
    // units, so the usual asymptotic starter sign(M)·ln(2|M|/e + 1.8) is used.
    double H = std::copysign(std::log(2.0 * std::fabs(M) / e + hyperbolicStarterOffset), M);
    // Iterates on s = H + M, so f0 = e·sinh H − H − M is the residual, f1 its derivative and f2
    // the second; e.g. M = 10, e = 2 starts at H = ln 11.8 ≈ 2.47.
    double s = H + M;
    double shift = 0.0;
    for (int pass = 0; pass < hyperbolicMaxPasses; ++pass) {
        const double f2 = e * std::sinh(H);
        const double f1 = e * std::cosh(H) - 1.0;
        const double f0 = f2 - s;
        // Halley step 2f0·f1/(2f1² − f0·f2); since M is fixed, a step in s is the same step in H.
        shift = f0 * 2.0 * f1 / (f1 * 2.0 * f1 - f0 * f2);
        s -= shift;
        H = s - M;
        if (std::fabs(shift) <= hyperbolicTolerance)
            break;
    }
    // The negated test also throws when shift is NaN.
    if (!(std::fabs(shift) <= hyperbolicTolerance))
        throw OrvaneException("meanToHyperbolicEccentric error!");
    return H;
}
