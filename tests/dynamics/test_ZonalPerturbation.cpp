#include "dynamics/ZonalPerturbation.hpp"

#include "dynamics/StateLayout.hpp"
#include "orbit/OrvaneException.hpp"
#include "tests/support/OrbitTruth.hpp"

#include <array>
#include <cmath>
#include <random>
#include <string>

namespace {

using truth::near;

constexpr double earthMu = 3.986004418e14;
constexpr double earthJ2 = 1.08262668e-3;
constexpr double earthRadius = 6378136.3;
constexpr double distanceUnit = 7000e3;

using Elements = std::array<double, 5>; // a, ex, ey, hx, hy
using Costates = std::array<double, 6>; // λa, λex, λey, λhx, λhy, λL

// Textbook secular J2 rates with n = sqrt(μ/a³), p = a(1 − e²) (canonical: μ = 1, radius R/DU):
// ω̇ = ¾·n·J2·(R/p)²·(5cos²i − 1), Ω̇ = −³⁄₂·n·J2·(R/p)²·cos i, Ṁ − n = ¾·n·J2·(R/p)²·sqrt(1 − e²)·(3cos²i − 1).
struct SecularRates {
    double perigee, node, meanAnomaly;
};

SecularRates textbookRates(const Elements& x) {
    const double R = earthRadius / distanceUnit;
    const double a = x[0], e2 = x[1] * x[1] + x[2] * x[2];
    const double i = 2.0 * std::atan(std::hypot(x[3], x[4]));
    const double p = a * (1.0 - e2);
    const double factor = std::pow(a, -1.5) * earthJ2 * (R / p) * (R / p);
    const double c = std::cos(i);
    return {0.75 * factor * (5 * c * c - 1), -1.5 * factor * c, 0.75 * factor * std::sqrt(1 - e2) * (3 * c * c - 1)};
}

// H = −λex·ϖ̇·ey + λey·ϖ̇·ex − λhx·Ω̇·hy + λhy·Ω̇·hx + λL·Ṁ.
double hamiltonian(const Elements& x, const Costates& l) {
    const SecularRates r = textbookRates(x);
    const double varpi = r.perigee + r.node;
    return -l[1] * varpi * x[2] + l[2] * varpi * x[1] - l[3] * r.node * x[4] + l[4] * r.node * x[3] +
           l[5] * r.meanAnomaly;
}

ZonalPerturbation canonicalEarth() {
    ZonalPerturbation zonal(earthJ2, 2, earthRadius, earthMu);
    zonal.rescale(distanceUnit, earthMu);
    return zonal;
}

struct Sample {
    Elements x;
    Costates l;
};

std::vector<Sample> randomSamples(int count) {
    std::mt19937 generator(99);
    std::uniform_real_distribution<double> costate(-1.0, 1.0);
    std::vector<Sample> samples;
    for (int n = 0; n < count; ++n) {
        const auto x = truth::randomElements(generator, 0.95, 6.0, 1.0, 179.0);
        samples.push_back({{x[0], x[1], x[2], x[3], x[4]},
                           {costate(generator), costate(generator), costate(generator), costate(generator),
                            costate(generator), costate(generator)}});
    }
    return samples;
}

TEST(ZonalPerturbation, ElementRatesAreTheTextbookSecularRates) {
    const ZonalPerturbation zonal = canonicalEarth();
    for (const Sample& s : randomSamples(100)) {
        std::array<double, STATE_SIZE> out;
        ASSERT_TRUE(zonal.secularRates(s.x.data(), s.l.data(), out.data()));
        const SecularRates r = textbookRates(s.x);
        const double varpi = r.perigee + r.node;
        const double scale = std::fabs(varpi) + std::fabs(r.node);
        EXPECT_NEAR(out[EX], -varpi * s.x[2], 1e-12 * scale);
        EXPECT_NEAR(out[EY], varpi * s.x[1], 1e-12 * scale);
        EXPECT_NEAR(out[HX], -r.node * s.x[4], 1e-12 * scale * std::hypot(s.x[3], s.x[4]));
        EXPECT_NEAR(out[HY], r.node * s.x[3], 1e-12 * scale * std::hypot(s.x[3], s.x[4]));
        for (int k : {SMA, LONGITUDE, MASS, LAMBDA_LONGITUDE, LAMBDA_MASS, THETA, TIME})
            EXPECT_EQ(out[k], 0.0) << "row " << k;
    }
}

// Rows 7–11 are −∂H/∂x: compared with central differences of the textbook Hamiltonian.
TEST(ZonalPerturbation, CostateRowsAreFiniteDifferencesOfMinusH) {
    const ZonalPerturbation zonal = canonicalEarth();
    for (const Sample& s : randomSamples(100)) {
        std::array<double, STATE_SIZE> out;
        ASSERT_TRUE(zonal.secularRates(s.x.data(), s.l.data(), out.data()));
        for (int k = 0; k < 5; ++k) {
            const double h = 1e-6 * (k == 0 ? s.x[0] : 1.0);
            Elements up = s.x, down = s.x;
            up[k] += h;
            down[k] -= h;
            const double expected = -(hamiltonian(up, s.l) - hamiltonian(down, s.l)) / (2 * h);
            const double scale =
                std::fabs(hamiltonian(s.x, s.l)) / (k == 0 ? s.x[0] : 1.0 - std::hypot(s.x[1], s.x[2]));
            EXPECT_NEAR(out[LAMBDA_SMA + k], expected, 1e-8 * scale + 1e-14) << "row " << LAMBDA_SMA + k;
        }
    }
}

TEST(ZonalPerturbation, SpecialOrbits) {
    const ZonalPerturbation zonal = canonicalEarth();
    const Costates l{0.3, -0.2, 0.5, 0.7, -0.4, 0.9};
    std::array<double, STATE_SIZE> out;

    // Circular inclined orbit: the eccentricity vector stays at zero and its partials vanish without division by e.
    const double t = std::tan(0.5);
    const Elements circular{1.1, 0.0, 0.0, t * std::cos(0.3), t * std::sin(0.3)};
    ASSERT_TRUE(zonal.secularRates(circular.data(), l.data(), out.data()));
    EXPECT_EQ(out[EX], 0.0);
    EXPECT_EQ(out[EY], 0.0);
    const SecularRates r = textbookRates(circular);
    EXPECT_TRUE(near(out[HX], -r.node * circular[4], 1e-12));
    EXPECT_TRUE(near(out[HY], r.node * circular[3], 1e-12));
    for (int k = LAMBDA_SMA; k <= LAMBDA_HY; ++k)
        EXPECT_TRUE(std::isfinite(out[k]));

    // Polar orbit: the node does not move and the pericentre regresses at −k/r.
    const Elements polar{1.2, 0.1, 0.0, 1.0, 0.0};
    ASSERT_TRUE(zonal.secularRates(polar.data(), l.data(), out.data()));
    const double k = 0.75 * zonal.coefficientScaled();
    const double rFactor = std::pow(1.2, 3.5) * std::pow(1.0 - 0.01, 2);
    EXPECT_NEAR(out[HY], 0.0, 1e-15 * k / rFactor); // cos(π/2) is not exactly 0
    EXPECT_TRUE(near(out[EY], -k / rFactor * 0.1, 1e-12));
}

TEST(ZonalPerturbation, NoContributionWithoutCoefficientOrOnEquatorialOrbits) {
    const Costates l{1, 1, 1, 1, 1, 1};
    std::array<double, STATE_SIZE> out;
    out.fill(-7.0);
    const Elements inclined{1.0, 0.1, 0.0, 0.2, 0.1};
    ZonalPerturbation none(0.0, 2, earthRadius, earthMu);
    EXPECT_FALSE(none.secularRates(inclined.data(), l.data(), out.data()));
    const Elements equatorial{1.0, 0.1, 0.0, 0.0, 0.0};
    EXPECT_FALSE(canonicalEarth().secularRates(equatorial.data(), l.data(), out.data()));
    for (double v : out)
        EXPECT_EQ(v, -7.0);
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
