#include "dynamics/ShadowArc.hpp"

#include "orbit/EquinoctialOrbit.hpp"
#include "orbit/PositionAngle.hpp"
#include "tests/support/OrbitTruth.hpp"
#include "tests/support/Tolerance.hpp"

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using truth::angleDifference;
using truth::dot;
using truth::pi;
using truth::twoPi;
using Elements = std::array<double, 5>; // a, ex, ey, hx, hy

// Canonical units of the dynamics: the Earth's radius over the geostationary radius.
constexpr double radius = 6378.1363 / 42164.0;

Vector3 unit(const Vector3& v) {
    const double n = truth::norm(v);
    return {v[0] / n, v[1] / n, v[2] / n};
}

Vector3 position(const Elements& x, double L) {
    EquinoctialOrbit orbit(x[0], x[1], x[2], x[3], x[4], L, TRUE_LONGITUDE, nullptr, EpochRecord{}, 1.0);
    return orbit.pv().position();
}

// A unit vector at elevation β above the orbit plane, over the orbit's position at longitude L.
Vector3 tiltedSun(const Elements& x, double L, double beta) {
    const Vector3 d = unit(position(x, L));
    const double i = 2.0 * std::atan(std::hypot(x[3], x[4])), node = std::atan2(x[4], x[3]);
    const Vector3 normal{std::sin(i) * std::sin(node), -std::sin(i) * std::cos(node), std::cos(i)};
    const double c = std::cos(beta), s = std::sin(beta);
    return {c * d[0] + s * normal[0], c * d[1] + s * normal[1], c * d[2] + s * normal[2]};
}

// Distance from the shadow axis and the side of the body, from the Cartesian position of the system's conversion.
double axisDistance(const Vector3& r, const Vector3& sun) {
    const double along = dot(r, sun);
    return truth::norm({r[0] - along * sun[0], r[1] - along * sun[1], r[2] - along * sun[2]});
}

bool inShadow(const Elements& x, double L, const Vector3& sun) {
    const Vector3 r = position(x, L);
    return dot(r, sun) < 0.0 && axisDistance(r, sun) < radius;
}

// Where the shadow condition switches between two longitudes, by bisection to 1e-14.
double switchBetween(const Elements& x, double lo, double hi, const Vector3& sun) {
    const bool atLo = inShadow(x, lo, sun);
    while (hi - lo > 1e-14) {
        const double mid = 0.5 * (lo + hi);
        (inShadow(x, mid, sun) == atLo ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Shadow arcs by a scan of the shadow condition over one revolution and bisection at every switch: (entry, exit)
// pairs with exit − entry in (0, 2π).
constexpr int scanPoints = 2048;

std::vector<std::array<double, 2>> scannedArcs(const Elements& x, const Vector3& sun) {
    const double step = twoPi / scanPoints;
    std::vector<double> entries, exits;
    bool previous = inShadow(x, -pi, sun);
    for (int k = 1; k <= scanPoints; ++k) {
        const double L = -pi + k * step;
        const bool now = inShadow(x, L, sun);
        if (now != previous)
            (now ? entries : exits).push_back(switchBetween(x, L - step, L, sun));
        previous = now;
    }
    std::vector<std::array<double, 2>> arcs;
    for (double entry : entries) {
        double exit = entry + 2.0 * twoPi; // the first exit after the entry
        for (double candidate : exits)
            exit = std::fmin(exit, entry + std::fmod(candidate - entry + twoPi, twoPi));
        arcs.push_back({entry, exit});
    }
    return arcs;
}

// A seeded table of orbits and Sun directions: low, transfer, geostationary, inclined and eccentric orbits, all with
// their pericentre above the surface; half of the Sun directions drawn over the sphere, half within 30° of the orbit
// plane where shadows are longest and where they appear and vanish.
struct Case {
    std::string kind;
    Elements x;
    Vector3 sun;
};

std::vector<Case> randomCases() {
    struct Kind {
        const char* name;
        double minSma, maxSma; // km
        double maxEccentricity;
        double minInclination, maxInclination; // degrees
    };
    const Kind kinds[] = {
        {"LEO", 6700, 7500, 0.01, 0, 100},       {"GTO", 24000, 25000, 0.73, 0, 30},
        {"GEO", 42000, 42300, 0.001, 0, 1},      {"inclined", 8000, 30000, 0.2, 50, 130},
        {"eccentric", 15000, 40000, 0.8, 0, 70},
    };
    std::mt19937 generator(1414);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal;
    std::vector<Case> cases;
    for (const Kind& kind : kinds) {
        for (int k = 0; k < 24; ++k) {
            const double a = (kind.minSma + (kind.maxSma - kind.minSma) * uniform(generator)) / 42164.0;
            // Pericentre at least 100 km above the surface.
            const double e = std::fmin(kind.maxEccentricity * uniform(generator), 1.0 - (radius * 1.0157) / a);
            const double i = (kind.minInclination + (kind.maxInclination - kind.minInclination) * uniform(generator)) *
                             truth::pi / 180.0;
            const double varpi = twoPi * uniform(generator), node = twoPi * uniform(generator);
            const double t = std::tan(i / 2.0);
            const Elements x{a, e * std::cos(varpi), e * std::sin(varpi), t * std::cos(node), t * std::sin(node)};
            Vector3 sun = unit({normal(generator), normal(generator), normal(generator)});
            if (k % 2 == 1) {
                const double elevation = (uniform(generator) - 0.5) * pi / 3.0;
                sun = tiltedSun(x, twoPi * uniform(generator), elevation);
            }
            cases.push_back({kind.name + std::string(" ") + std::to_string(k), x, sun});
        }
    }
    return cases;
}

TEST(ShadowArc, EntryAndExitMatchAScanOfTheShadowCondition) {
    int withArc = 0, without = 0;
    for (const Case& c : randomCases()) {
        const ShadowArc arc = findShadowArc(c.x.data(), radius, c.sun);
        const auto scanned = scannedArcs(c.x, c.sun);
        ASSERT_LE(scanned.size(), 1u) << c.kind;
        if (scanned.empty()) {
            ++without;
            // An arc shorter than the scan step may slip through it: then its middle is in shadow.
            if (arc.present) {
                EXPECT_LT(arc.exit - arc.entry, twoPi / scanPoints) << c.kind;
                EXPECT_TRUE(inShadow(c.x, 0.5 * (arc.entry + arc.exit), c.sun)) << c.kind;
            }
            continue;
        }
        ++withArc;
        ASSERT_TRUE(arc.present) << c.kind;
        EXPECT_GT(arc.entry, -pi) << c.kind;
        EXPECT_LE(arc.entry, pi) << c.kind;
        EXPECT_NEAR(angleDifference(arc.entry, scanned[0][0]), 0.0, 1e-10) << c.kind;
        EXPECT_NEAR(arc.exit - arc.entry, scanned[0][1] - scanned[0][0], 2e-10) << c.kind;
    }
    // Both outcomes are well represented.
    EXPECT_GT(withArc, 30);
    EXPECT_GT(without, 30);
}

// Equatorial circular orbit of radius a, Sun at elevation β above the plane and right ascension λ: the shadow is
// centred on λ + π with half-width θ, cos θ = sqrt(1 − (R/a)²)/cos β.
TEST(ShadowArc, CircularOrbitClosedForm) {
    struct Circular {
        double a, beta, lambda;
    };
    const Circular cases[] = {{1.1 * radius, 0.0, 0.3},
                              {6.6107 * radius, 0.0, -2.0},
                              {6.6107 * radius, 0.1, 1.0},
                              {1.5 * radius, 0.6, 3.0},
                              {3.0 * radius, -0.25, -3.1}};
    for (const Circular& c : cases) {
        const Elements x{c.a, 0.0, 0.0, 0.0, 0.0};
        const Vector3 sun{std::cos(c.beta) * std::cos(c.lambda), std::cos(c.beta) * std::sin(c.lambda),
                          std::sin(c.beta)};
        const ShadowArc arc = findShadowArc(x.data(), radius, sun);
        const double halfWidth = std::acos(std::sqrt(1.0 - (radius / c.a) * (radius / c.a)) / std::cos(c.beta));
        ASSERT_TRUE(arc.present) << c.a << " " << c.beta;
        EXPECT_NEAR(angleDifference(arc.entry, c.lambda + pi - halfWidth), 0.0, 1e-13);
        EXPECT_NEAR(arc.exit - arc.entry, 2.0 * halfWidth, 1e-13);
    }
    // Above the critical elevation there is no shadow at all: cos β < sqrt(1 − (R/a)²).
    const Elements geo{6.6107 * radius, 0.0, 0.0, 0.0, 0.0};
    const double critical = std::acos(std::sqrt(1.0 - 1.0 / (6.6107 * 6.6107)));
    for (double beta : {critical + 1e-9, 0.5, pi / 2.0})
        EXPECT_FALSE(findShadowArc(geo.data(), radius, {std::cos(beta), 0.0, std::sin(beta)}).present) << beta;
}

// The eight partial derivatives of entry and exit against central differences of findShadowArc.
struct Derivatives {
    std::array<double, 8> entry, exit;
};

Derivatives analytic(const ShadowArc& arc) {
    Derivatives d;
    for (int k = 0; k < 5; ++k) {
        d.entry[k] = arc.entryByElements[k];
        d.exit[k] = arc.exitByElements[k];
    }
    for (int j = 0; j < 3; ++j) {
        d.entry[5 + j] = arc.entryBySun[j];
        d.exit[5 + j] = arc.exitBySun[j];
    }
    return d;
}

// Fourth-order central differences, f' ≈ (8(f(h) − f(−h)) − (f(2h) − f(−2h)))/12h, so that steps can stay far inside
// the distance to tangency and still clear the rounding of the roots. Steps: relative for a, absolute for the others
// (ŝ's components are moved one at a time, off the unit sphere).
Derivatives centralDifferences(const Elements& x, const Vector3& sun, double step) {
    Derivatives d;
    for (int k = 0; k < 8; ++k) {
        const double h = k == 0 ? step * x[0] : step;
        // Entry and length of the arc at a multiple of the step; the entry is unwrapped against the unmoved one.
        const double entry0 = findShadowArc(x.data(), radius, sun).entry;
        const auto moved = [&](double multiple, double& entry, double& length) {
            Elements xm = x;
            Vector3 sm = sun;
            (k < 5 ? xm[k] : sm[k - 5]) += multiple * h;
            const ShadowArc arc = findShadowArc(xm.data(), radius, sm);
            EXPECT_TRUE(arc.present) << "variable " << k;
            entry = entry0 + angleDifference(arc.entry, entry0);
            length = arc.exit - arc.entry;
        };
        double e[4], l[4];
        const double multiples[4] = {2.0, 1.0, -1.0, -2.0};
        for (int j = 0; j < 4; ++j)
            moved(multiples[j], e[j], l[j]);
        const auto slope = [h](const double* f) { return (8.0 * (f[1] - f[2]) - (f[0] - f[3])) / (12.0 * h); };
        const double exits[4] = {e[0] + l[0], e[1] + l[1], e[2] + l[2], e[3] + l[3]};
        d.entry[k] = slope(e);
        d.exit[k] = slope(exits);
    }
    return d;
}

void expectDerivativesMatch(const ShadowArc& arc, const Elements& x, const Vector3& sun, double step, double relative,
                            const std::string& what) {
    const Derivatives exact = analytic(arc), fd = centralDifferences(x, sun, step);
    double scale = 0.0; // the size of the derivatives of this arc
    for (int k = 0; k < 8; ++k)
        scale = std::fmax(scale, std::fmax(std::fabs(exact.entry[k]), std::fabs(exact.exit[k])));
    for (int k = 0; k < 8; ++k) {
        EXPECT_TRUE(nearMixed(exact.entry[k], fd.entry[k], relative * scale, relative))
            << what << " entry, variable " << k;
        EXPECT_TRUE(nearMixed(exact.exit[k], fd.exit[k], relative * scale, relative))
            << what << " exit, variable " << k;
    }
}

TEST(ShadowArc, DerivativesAgainstFiniteDifferences) {
    int checked = 0;
    for (const Case& c : randomCases()) {
        const ShadowArc arc = findShadowArc(c.x.data(), radius, c.sun);
        // Arcs close to appearing or vanishing have their own test with steps to suit.
        if (!arc.present || shadowMargin(c.x.data(), radius, c.sun) > -1e-3)
            continue;
        expectDerivativesMatch(arc, c.x, c.sun, 1e-5, 1e-7, c.kind);
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

// The Sun tilted by β out of the plane of an orbit, from a fixed direction of the plane: as β grows the shadow arc
// shrinks and vanishes.
struct TiltFamily {
    const char* name;
    Elements x;
    double longitude; // of the in-plane direction of the Sun at β = 0

    Vector3 sun(double beta) const { return tiltedSun(x, longitude, beta); }
    double margin(double beta) const { return shadowMargin(x.data(), radius, sun(beta)); }

    // The tilt in [0, π/2] where the margin takes a value, by bisection (the margin grows with the tilt here).
    double tiltAt(double target) const {
        double lo = 0.0, hi = pi / 2.0;
        for (int k = 0; k < 200 && hi - lo > 1e-16; ++k) {
            const double mid = 0.5 * (lo + hi);
            (margin(mid) < target ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    }
};

const TiltFamily families[] = {
    {"GTO, apogee towards the shadow", {24505.9 / 42164.0, 0.6, 0.35, 0.05, -0.04}, 0.4},
    {"GTO, perigee towards the shadow", {24505.9 / 42164.0, 0.6, 0.35, 0.05, -0.04}, 0.4 + pi},
    {"inclined LEO", {7000.0 / 42164.0, 0.002, -0.001, 0.6, 0.3}, 1.0},
    {"GEO", {1.0, 0.0002, 0.0001, 0.001, 0.0005}, -2.5},
};

// Near tangency the arc ends move like the square root of the distance to it: derivatives grow large but still match
// central differences taken with steps well inside that distance.
TEST(ShadowArc, DerivativesOfArcsAboutToAppear) {
    for (const TiltFamily& family : families) {
        // Closer to tangency the roots carry more rounding relative to the steps that still resolve them.
        const struct { double margin, tolerance; } distances[] = {{-1e-4, 1e-5}, {-1e-6, 1e-5}, {-1e-8, 1e-3}};
        for (const auto [margin, tolerance] : distances) {
            const double beta = family.tiltAt(margin);
            const Vector3 sun = family.sun(beta);
            const ShadowArc arc = findShadowArc(family.x.data(), radius, sun);
            ASSERT_TRUE(arc.present) << family.name << " " << margin;
            // The margin moves by about (a/R)² per unit of ŝ or of the elements: steps a hundredth of the way.
            const double step = 1e-2 * std::fabs(margin) * (radius / family.x[0]) * (radius / family.x[0]);
            expectDerivativesMatch(arc, family.x, sun, step, tolerance,
                                   family.name + std::string(", margin ") + std::to_string(margin));
        }
    }
}

// Least distance from the shadow axis over the anti-Sun half, by a scan and golden-section refinement of the
// Cartesian positions: (ρ/R)² − 1 at the best point.
double scannedMargin(const Elements& x, const Vector3& sun) {
    const auto value = [&](double L) {
        const Vector3 r = position(x, L);
        if (dot(r, sun) > 0.0)
            return 1e300;
        const double rho = axisDistance(r, sun);
        return (rho / radius) * (rho / radius) - 1.0;
    };
    const double step = twoPi / scanPoints;
    int best = 0;
    for (int k = 1; k < scanPoints; ++k)
        if (value(-pi + k * step) < value(-pi + best * step))
            best = k;
    double lo = -pi + (best - 1) * step, hi = -pi + (best + 1) * step;
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    while (hi - lo > 1e-9) {
        const double m1 = hi - ratio * (hi - lo), m2 = lo + ratio * (hi - lo);
        (value(m1) < value(m2) ? hi : lo) = (value(m1) < value(m2) ? m2 : m1);
    }
    return value(0.5 * (lo + hi));
}

TEST(ShadowArc, MarginAgreesWithTheArcAndWithAScan) {
    for (const Case& c : randomCases()) {
        const double margin = shadowMargin(c.x.data(), radius, c.sun);
        EXPECT_EQ(margin < 0.0, findShadowArc(c.x.data(), radius, c.sun).present) << c.kind;
        EXPECT_TRUE(nearMixed(margin, scannedMargin(c.x, c.sun), 1e-9, 1e-9)) << c.kind;
    }
}

// The margin crosses zero where the arc appears, smoothly (equal slopes on both sides), and the arc grows like the
// square root of the distance to that tilt.
TEST(ShadowArc, MarginCrossesZeroWhereTheArcAppears) {
    for (const TiltFamily& family : families) {
        const double tangency = family.tiltAt(0.0);
        EXPECT_TRUE(findShadowArc(family.x.data(), radius, family.sun(tangency - 1e-9)).present) << family.name;
        EXPECT_FALSE(findShadowArc(family.x.data(), radius, family.sun(tangency + 1e-9)).present) << family.name;
        const double h = 1e-5;
        const double before = family.margin(tangency) - family.margin(tangency - h);
        const double after = family.margin(tangency + h) - family.margin(tangency);
        EXPECT_TRUE(nearMixed(after, before, 0.0, 1e-3)) << family.name;
        EXPECT_GT(before, 0.0) << family.name;
        const auto length = [&](double beta) {
            const ShadowArc arc = findShadowArc(family.x.data(), radius, family.sun(beta));
            return arc.exit - arc.entry;
        };
        EXPECT_TRUE(nearMixed(length(tangency - 1e-8) / length(tangency - 4e-8), 0.5, 0.0, 1e-3)) << family.name;
    }
}

} // namespace
