#include "dynamics/ZonalPerturbation.hpp"

#include "dynamics/EvaluationRecord.hpp"
#include "dynamics/StateLayout.hpp"
#include "orbit/OrvaneException.hpp"
#include "tests/support/OrbitTruth.hpp"
#include "tests/support/Tolerance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double earthMu = 3.986004418e14;
constexpr double earthJ2 = 1.08262668e-3;
constexpr double earthRadius = 6378136.3;
constexpr double distanceUnit = 7000e3;
constexpr double thrustAccel = 3.7e-4; // ε of the units: the ε-scaled θ and time of the averaged system

using Elements = std::array<double, 5>; // a, ex, ey, hx, hy
using Costates = std::array<double, 7>; // λa, λex, λey, λhx, λhy, λL, λm
using Rates = std::array<double, STATE_SIZE>;

// Textbook secular J2 rates per unit time with n = sqrt(μ/a³), p = a(1 − e²) (canonical: μ = 1, radius R/DU):
// ω̇ = ¾·n·J2·(R/p)²·(5cos²i − 1), Ω̇ = −³⁄₂·n·J2·(R/p)²·cos i, with i = 2·atan(sqrt(hx² + hy²)).
struct SecularRates {
    double perigee, node;
};

SecularRates textbookRates(const Elements& x) {
    const double R = earthRadius / distanceUnit;
    const double a = x[0], e2 = x[1] * x[1] + x[2] * x[2];
    const double i = 2.0 * std::atan(std::hypot(x[3], x[4]));
    const double p = a * (1.0 - e2);
    const double factor = std::pow(a, -1.5) * earthJ2 * (R / p) * (R / p);
    const double c = std::cos(i);
    return {0.75 * factor * (5 * c * c - 1), -1.5 * factor * c};
}

// dt/ds = θ/(n·ε).
double timePerS(const Elements& x, double theta) {
    return theta * std::pow(x[0], 1.5) / thrustAccel;
}

// The element rates ėx, ėy, ḣx, ḣy per unit of s: ϖ = ω + Ω turns the eccentricity vector, Ω the inclination vector.
std::array<double, 4> textbookDrifts(const Elements& x, double theta) {
    const SecularRates r = textbookRates(x);
    const double varpi = (r.perigee + r.node) * timePerS(x, theta), node = r.node * timePerS(x, theta);
    return {-varpi * x[2], varpi * x[1], -node * x[4], node * x[3]};
}

// The J2 part of the averaged Hamiltonian per unit of s: the costate-weighted drifts.
double hamiltonian(const Elements& x, const Costates& l, double theta) {
    const auto d = textbookDrifts(x, theta);
    return l[1] * d[0] + l[2] * d[1] + l[3] * d[2] + l[4] * d[3];
}

ZonalPerturbation canonicalEarth() {
    ZonalPerturbation zonal(earthJ2, 2, earthRadius, earthMu);
    CanonicalUnits units;
    units.DU = distanceUnit;
    units.muUnit = earthMu;
    units.thrustAccel = thrustAccel;
    zonal.setUnits(units);
    return zonal;
}

struct Sample {
    const char* name;
    Elements x;
    Costates l;
    double theta;
};

// What the effect adds to zero rates at the sample.
Rates addedRates(const ZonalPerturbation& zonal, const Sample& s) {
    EvaluationRecord record;
    std::copy(s.x.begin(), s.x.end(), record.values.begin() + EvaluationRecord::elementsPosition);
    record.values[EvaluationRecord::elementsPosition + MASS] = 0.8;
    std::copy(s.l.begin(), s.l.end(), record.values.begin() + EvaluationRecord::costatesPosition);
    record.values[EvaluationRecord::thetaPosition] = s.theta;
    Rates out{};
    zonal.addRates(record, out.data());
    return out;
}

// Seeded random orbits and costates, and the orbits where a careless formula divides by zero: circular, equatorial
// (where the pericentre still drifts), polar, and both at once.
std::vector<Sample> samples() {
    const Costates l{0.3, -0.2, 0.5, 0.7, -0.4, 0.9, -0.6};
    const double t = std::tan(0.5);
    std::vector<Sample> all{
        {"circular inclined", {1.1, 0.0, 0.0, t * std::cos(0.3), t * std::sin(0.3)}, l, 1.7},
        {"equatorial eccentric", {0.6, 0.7, -0.1, 0.0, 0.0}, l, 0.9},
        {"circular equatorial", {1.0, 0.0, 0.0, 0.0, 0.0}, l, 2.0},
        {"polar", {1.2, 0.1, 0.0, 1.0, 0.0}, l, 1.0},
        {"retrograde", {0.9, 0.2, 0.3, -3.0, 1.5}, l, 1.0},
    };
    std::mt19937 generator(99);
    std::uniform_real_distribution<double> costate(-1.0, 1.0), theta(0.1, 3.0);
    for (int n = 0; n < 100; ++n) {
        const auto x = truth::randomElements(generator, 0.95, 6.0, 0.0, 179.0);
        Costates random;
        for (double& v : random)
            v = costate(generator);
        all.push_back({"random", {x[0], x[1], x[2], x[3], x[4]}, random, theta(generator)});
    }
    return all;
}

TEST(ZonalPerturbation, StateRowsAreTheTextbookSecularRatesPerUnitOfS) {
    const ZonalPerturbation zonal = canonicalEarth();
    for (const Sample& s : samples()) {
        const Rates out = addedRates(zonal, s);
        const auto expected = textbookDrifts(s.x, s.theta);
        const SecularRates r = textbookRates(s.x);
        const double scale = (std::fabs(r.perigee) + 2.0 * std::fabs(r.node)) * timePerS(s.x, s.theta);
        for (int k = EX; k <= HY; ++k)
            EXPECT_TRUE(nearMixed(out[k], expected[k - EX], 1e-13 * scale, 1e-12)) << s.name << " row " << k;
        for (int k : {SMA, LONGITUDE, MASS, LAMBDA_MASS, THETA, TIME, LAMBDA_TIME, SHADOW_TIME, SHADOW_LONGITUDE})
            EXPECT_EQ(out[k], 0.0) << s.name << " row " << k;
    }
}

// The costate rows are −∂H/∂x of the J2 Hamiltonian, by central differences of the textbook one (the a row includes
// the a^(3/2) of dt/ds), and the θ condition's row is −H.
TEST(ZonalPerturbation, CostateRowsAndTheThetaRowAreMinusTheGradientAndMinusTheHamiltonian) {
    const ZonalPerturbation zonal = canonicalEarth();
    for (const Sample& s : samples()) {
        const Rates out = addedRates(zonal, s);
        const double H = hamiltonian(s.x, s.l, s.theta);
        const double eta2 = 1.0 - s.x[1] * s.x[1] - s.x[2] * s.x[2];
        const SecularRates r = textbookRates(s.x);
        // What a row is made of: H over the scale of its element, and a drift times a costate.
        const double drift = (std::fabs(r.perigee) + 2.0 * std::fabs(r.node)) * timePerS(s.x, s.theta);
        EXPECT_TRUE(nearMixed(out[LAMBDA_LONGITUDE], -H, 1e-13 * drift, 1e-12)) << s.name;
        for (int k = 0; k < 5; ++k) {
            const double unit = k == 0 ? s.x[0] : k <= 2 ? eta2 : 1.0;
            const double h = 1e-6 * unit;
            Elements up = s.x, down = s.x;
            up[k] += h;
            down[k] -= h;
            const double expected = -(hamiltonian(up, s.l, s.theta) - hamiltonian(down, s.l, s.theta)) / (2 * h);
            EXPECT_TRUE(nearMixed(out[LAMBDA_SMA + k], expected, 1e-8 * (drift + std::fabs(H) / unit), 0.0))
                << s.name << " row " << LAMBDA_SMA + k;
        }
    }
}

// An exactly equatorial orbit gets the limit of the rates of inclined ones: J2 turns its pericentre as it does at any
// small inclination (it once added nothing there, the node being undefined). Every row is a part even in (hx, hy),
// a function of hx² + hy², plus an odd part of the first order: at i = 1e-9 the mean of two opposite nodes is the
// equatorial value to rounding, and either node alone is within its first-order part, 1e-9 of the rates.
TEST(ZonalPerturbation, EquatorialOrbitsGetTheLimitOfTheInclinedRates) {
    const ZonalPerturbation zonal = canonicalEarth();
    const Costates l{0.3, -0.2, 0.5, 0.7, -0.4, 0.9, -0.6};
    for (const Elements& equatorial : {Elements{0.6, 0.7, -0.1, 0.0, 0.0}, Elements{1.0, 0.0, 0.0, 0.0, 0.0}}) {
        const double x = std::tan(0.5e-9); // i = 1e-9
        Elements east = equatorial, west = equatorial;
        east[3] = x * std::cos(2.0);
        east[4] = x * std::sin(2.0);
        west[3] = -east[3];
        west[4] = -east[4];
        const Rates limit = addedRates(zonal, {"equatorial", equatorial, l, 1.3});
        const Rates eastRates = addedRates(zonal, {"east", east, l, 1.3});
        const Rates westRates = addedRates(zonal, {"west", west, l, 1.3});
        double scale = 0.0;
        for (double v : limit)
            scale = std::max(scale, std::fabs(v));
        ASSERT_GT(scale, 0.0);
        for (int k = 0; k < STATE_SIZE; ++k) {
            EXPECT_TRUE(nearMixed(0.5 * (eastRates[k] + westRates[k]), limit[k], 1e-12 * scale, 1e-12)) << "row " << k;
            EXPECT_TRUE(nearMixed(eastRates[k], limit[k], 1e-8 * scale, 0.0)) << "row " << k;
        }
    }
    // The pericentre turns at ϖ̇ = ω̇ + Ω̇ = 2k/(a^(7/2)·η⁴): ėx = −ϖ̇·ey.
    const Elements eccentric{0.6, 0.7, -0.1, 0.0, 0.0};
    const SecularRates r = textbookRates(eccentric);
    const double varpi = (r.perigee + r.node) * timePerS(eccentric, 1.3);
    EXPECT_TRUE(nearMixed(addedRates(zonal, {"equatorial", eccentric, l, 1.3})[EX], -varpi * eccentric[2], 0.0, 1e-12));
}

// At zero strength (a continuation's start) or with no coefficient, nothing is added; the rates scale with the
// strength.
TEST(ZonalPerturbation, RatesScaleWithTheStrengthAndVanishWithoutACoefficient) {
    const Sample s{"inclined", {1.0, 0.1, 0.0, 0.2, 0.1}, {1, 1, 1, 1, 1, 1, 1}, 1.0};
    ZonalPerturbation zonal = canonicalEarth();
    const Rates whole = addedRates(zonal, s);
    zonal.setStrength(0.25);
    const Rates quarter = addedRates(zonal, s);
    for (int k = 0; k < STATE_SIZE; ++k)
        EXPECT_TRUE(nearMixed(quarter[k], 0.25 * whole[k], 0.0, 1e-15)) << "row " << k;
    zonal.setStrength(0.0);
    EXPECT_EQ(addedRates(zonal, s), Rates{});
    ZonalPerturbation none(0.0, 2, earthRadius, earthMu);
    EXPECT_EQ(addedRates(none, s), Rates{});
}

TEST(ZonalPerturbation, CoefficientAndScaling) {
    ZonalPerturbation zonal(earthJ2, 2, earthRadius, earthMu);
    EXPECT_DOUBLE_EQ(zonal.coefficient(), earthJ2 * earthRadius * earthRadius);
    EXPECT_EQ(zonal.coefficientScaled(), zonal.coefficient());
    EXPECT_EQ(zonal.muScaled(), earthMu);
    zonal.rescale(earthRadius, earthMu);
    EXPECT_DOUBLE_EQ(zonal.coefficientScaled(), earthJ2);
    EXPECT_EQ(zonal.muScaled(), 1.0);
    zonal.rescale(earthRadius, earthMu); // rescaling divides the physical values again
    EXPECT_DOUBLE_EQ(zonal.coefficientScaled(), earthJ2);

    ZonalPerturbation third(2.0, 3, 10.0, 1.0);
    EXPECT_DOUBLE_EQ(third.coefficient(), 2000.0);
    third.rescale(10.0, 1.0);
    EXPECT_DOUBLE_EQ(third.coefficientScaled(), 2.0);
}

TEST(ZonalPerturbation, RefusesOrdersOutsideTwoToSix) {
    for (int order : {1, 7, -1, 0}) {
        try {
            ZonalPerturbation(earthJ2, order, earthRadius, earthMu);
            FAIL() << "order " << order << " accepted";
        } catch (const OrvaneException& error) {
            EXPECT_EQ(std::string(error.what()), "Invalid order for zonal perturbation. 2 <= order <= 6.\n");
        }
    }
    for (int order = 2; order <= 6; ++order)
        EXPECT_NO_THROW(ZonalPerturbation(earthJ2, order, earthRadius, earthMu));
}

} // namespace
