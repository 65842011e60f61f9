#include "orbit/Precession.hpp"

#include "orbit/EclipticPrecessionTruth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double j2000 = 2451545.0;

MovingDirection still(const Vector3& direction) {
    return {direction, {0.0, 0.0, 0.0}};
}

// Meeus, Astronomical Algorithms (2nd ed.), Example 21.b: θ Persei at 2028 November 13.19 TD (JDE 2462088.69) is at
// α = 41.547214°, δ = 49.348483° in the mean equator and equinox of date, and at α0 = 41.054063°, δ0 = 49.227750° in
// those of J2000.0 (its proper motion already applied). The values are given to 1e-6°.
TEST(Precession, CarriesMeeusExample21bBackToJ2000) {
    const double n = 2462088.69 - j2000;
    const Vector3 ofDate = ecliptic::fromRightAscension(41.547214, 49.348483);
    const Vector3 atJ2000 = precessToJ2000(n, still(ofDate)).direction;
    EXPECT_LT(ecliptic::degreesApart(atJ2000, ecliptic::fromRightAscension(41.054063, 49.227750)), 2e-6);
}

// The equator's angles ζ, z, θ against the ecliptic's η, Π, p of the same theory: any direction, any date from 1800 to
// 2200, the same place in J2000 to 0.001″ (the polynomials of the two forms part by 2e-4″ at the ends).
TEST(Precession, AgreesWithTheEclipticFormFrom1800To2200) {
    std::mt19937 generator(1976);
    std::uniform_real_distribution<double> days(-73050.0, 73050.0), longitude(-180.0, 180.0), sine(-1.0, 1.0);
    constexpr double tolerance = 0.001 / 3600.0; // degrees
    for (int k = 0; k < 500; ++k) {
        const double n = days(generator);
        const double lambda = longitude(generator) * ecliptic::degree, beta = std::asin(sine(generator));
        const Vector3 ofDate =
            ecliptic::toEquator(ecliptic::direction(lambda, beta), ecliptic::meanObliquity(n / 36525.0));
        const Vector3 carried = precessToJ2000(n, still(ofDate)).direction;
        EXPECT_LT(ecliptic::degreesApart(carried, ecliptic::j2000FromEclipticOfDate(lambda, beta, n)), tolerance)
            << "n " << n << " λ " << lambda << " β " << beta;
    }
}

// The rate is the derivative of the carried direction, for a direction fixed in the frame of date (the rate is then
// the frame's turning alone, about 6.7e-7 rad a day) and for one that moves as the Sun does.
TEST(Precession, RateIsTheDerivativeOfTheCarriedDirection) {
    struct Case {
        const char* what;
        double angularRate; // rad/day in the frame of date
        double step;        // days of the central difference
        double tolerance;   // of each component of the rate, per day
    };
    // Central differences err by step²/6 times the third derivative (angularRate³ for a steady turn) plus 1e-16/step
    // of rounding.
    const Case cases[] = {
        {"fixed in the frame of date", 0.0, 1.0, 1e-14},
        {"moving at the Sun's rate", 0.0172, 1e-3, 1e-11},
    };
    std::mt19937 generator(50);
    std::uniform_real_distribution<double> days(-73050.0, 73050.0), angle(-3.0, 3.0);
    for (const Case& c : cases) {
        for (int k = 0; k < 100; ++k) {
            const double n = days(generator), phase = angle(generator), tilt = angle(generator);
            // A turn at a steady rate about an axis tilted by `tilt` from z in the x-z plane.
            auto ofDate = [&](double at) {
                const double u = phase + c.angularRate * (at - n);
                const Vector3 inPlane{std::cos(u), std::sin(u), 0.0};
                const Vector3 inPlaneRate{-std::sin(u) * c.angularRate, std::cos(u) * c.angularRate, 0.0};
                auto tilted = [&](const Vector3& v) -> Vector3 {
                    return {std::cos(tilt) * v[0], v[1], -std::sin(tilt) * v[0]};
                };
                return MovingDirection{tilted(inPlane), tilted(inPlaneRate)};
            };
            const MovingDirection carried = precessToJ2000(n, ofDate(n));
            // NOTE: n of 1e5 days rounds n ± step by 1e-11 days: divide by the step actually taken.
            const double later = n + c.step, earlier = n - c.step;
            const Vector3 ahead = precessToJ2000(later, ofDate(later)).direction;
            const Vector3 behind = precessToJ2000(earlier, ofDate(earlier)).direction;
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(carried.ratePerDay[j], (ahead[j] - behind[j]) / (later - earlier), c.tolerance)
                    << c.what << " n " << n << " axis " << j;
        }
    }
}

} // namespace
