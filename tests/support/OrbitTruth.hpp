#pragma once
// Independent references for the orbit and dynamics tests: textbook conversions between Cartesian and classical
// elements, and element rates under thrust obtained by finite differences of those conversions.

#include "orbit/KeplerianOrbit.hpp"
#include "orbit/PositionAngle.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace truth {

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

using Vec3 = std::array<double, 3>;

inline double dot(const Vec3& x, const Vec3& y) {
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
}

inline Vec3 cross(const Vec3& x, const Vec3& y) {
    return {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
}

inline double norm(const Vec3& x) {
    return std::sqrt(dot(x, x));
}

inline Vec3 scaled(const Vec3& x, double k) {
    return {k * x[0], k * x[1], k * x[2]};
}

inline Vec3 plus(const Vec3& x, const Vec3& y) {
    return {x[0] + y[0], x[1] + y[1], x[2] + y[2]};
}

// Difference of two angles reduced to (−π, π].
inline double angleDifference(double x, double y) {
    double d = std::fmod(x - y, twoPi);
    if (d > pi)
        d -= twoPi;
    if (d <= -pi)
        d += twoPi;
    return d;
}

// |actual − expected| ≤ tolerance·max(1, |expected|).
inline ::testing::AssertionResult near(double actual, double expected, double tolerance) {
    const double bound = tolerance * std::fmax(1.0, std::fabs(expected));
    if (std::fabs(actual - expected) <= bound)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " differs from " << expected << " by "
                                         << std::fabs(actual - expected) << " > " << bound;
}

struct Equinoctial {
    double a, ex, ey, hx, hy, L;
};

// Classical route: angular momentum → i, Ω; eccentricity vector → e, ω; argument of latitude → L = Ω + u.
inline Equinoctial fromCartesian(const Vec3& r, const Vec3& v, double mu) {
    const double rn = norm(r);
    const double a = 1.0 / (2.0 / rn - dot(v, v) / mu);
    const Vec3 h = cross(r, v);
    const Vec3 w = scaled(h, 1.0 / norm(h));
    const double i = std::atan2(std::hypot(w[0], w[1]), w[2]);
    const double raan = std::atan2(w[0], -w[1]);
    const Vec3 node{std::cos(raan), std::sin(raan), 0.0};
    const Vec3 nodeNormal = cross(w, node); // in the plane, a quarter turn ahead of the node
    const Vec3 e = plus(scaled(cross(v, h), 1.0 / mu), scaled(r, -1.0 / rn));
    const double ecc = norm(e);
    const double perigee = std::atan2(dot(e, nodeNormal), dot(e, node));  // ω
    const double latitude = std::atan2(dot(r, nodeNormal), dot(r, node)); // ω + ν
    const double t = std::tan(i / 2.0);
    return {a,
            ecc * std::cos(perigee + raan),
            ecc * std::sin(perigee + raan),
            t * std::cos(raan),
            t * std::sin(raan),
            raan + latitude};
}

// Position and velocity of equinoctial elements (true longitude), built through the Keplerian orbit.
inline PVRecord toCartesian(const Equinoctial& x, double mu) {
    const double e = std::hypot(x.ex, x.ey);
    const double i = 2.0 * std::atan(std::hypot(x.hx, x.hy));
    const double raan = std::atan2(x.hy, x.hx);
    const double perigeeLongitude = std::atan2(x.ey, x.ex);
    KeplerianOrbit orbit(x.a, e, i, perigeeLongitude - raan, raan, x.L - perigeeLongitude, TRUE_ANOMALY, nullptr,
                         EpochRecord{}, mu);
    return orbit.pv();
}

// Rates of a, ex, ey, hx, hy under the acceleration (uT, uN, uW)/m in the local frame (T along the velocity, W along
// the angular momentum, N = W × T), by central differences of the classical conversion along the velocity change;
// the sixth value is the Keplerian longitude rate |r × v|/r². μ = 1.
inline std::array<double, 6> gaussRates(const Equinoctial& x, double m, const Vec3& u) {
    const PVRecord pv = toCartesian(x, 1.0);
    const Vec3 r = pv.position(), v = pv.velocity();
    const Vec3 T = scaled(v, 1.0 / norm(v));
    const Vec3 h = cross(r, v);
    const Vec3 W = scaled(h, 1.0 / norm(h));
    const Vec3 N = cross(W, T);
    const Vec3 f = plus(plus(scaled(T, u[0] / m), scaled(N, u[1] / m)), scaled(W, u[2] / m));
    const double step = 1e-6;
    const Equinoctial up = fromCartesian(r, plus(v, scaled(f, step)), 1.0);
    const Equinoctial down = fromCartesian(r, plus(v, scaled(f, -step)), 1.0);
    const double r2 = dot(r, r);
    return {(up.a - down.a) / (2 * step),   (up.ex - down.ex) / (2 * step), (up.ey - down.ey) / (2 * step),
            (up.hx - down.hx) / (2 * step), (up.hy - down.hy) / (2 * step), norm(h) / r2};
}

// Seeded random elements a, ex, ey, hx, hy: a in [minSma, minSma + smaSpan), e < 0.9 with any pericentre, and an
// inclination between minInclination and maxInclination degrees with any node.
inline std::array<double, 5> randomElements(std::mt19937& generator, double minSma, double smaSpan,
                                            double minInclination, double maxInclination) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double e = 0.9 * unit(generator), varpi = twoPi * unit(generator);
    const double i = (minInclination + (maxInclination - minInclination) * unit(generator)) * pi / 180.0;
    const double raan = twoPi * unit(generator);
    const double t = std::tan(i / 2.0);
    const double a = minSma + smaSpan * unit(generator);
    return {a, e * std::cos(varpi), e * std::sin(varpi), t * std::cos(raan), t * std::sin(raan)};
}

} // namespace truth
