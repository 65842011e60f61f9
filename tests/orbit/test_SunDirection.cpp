#include "orbit/SunDirection.hpp"

#include "orbit/CalendarDate.hpp"
#include "orbit/EclipticPrecessionTruth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr double j2000 = 2451545.0;

double julianDate(int year, int month, int day, int hour = 0, int minute = 0, double second = 0.0) {
    return julianDay(CalendarDate{year, month, day, hour, minute, second}, JULIAN_DAY);
}

// A position of the Sun known independently, carried to the J2000 frame by the test's own precession.
struct Reference {
    const char* what;
    double julianDate;
    ecliptic::Vec3 j2000Direction;
};

// At an equinox or a solstice the Sun's ecliptic longitude of date is 0°, 90°, 180° or 270° (latitude below 1″).
Reference seasonStart(const char* what, double julianDate, double longitude) {
    return {what, julianDate, ecliptic::j2000FromEclipticOfDate(longitude * ecliptic::degree, 0.0, julianDate - j2000)};
}

Reference equatorOfDate(const char* what, double julianDate, const ecliptic::Vec3& direction) {
    return {what, julianDate, ecliptic::j2000FromEquatorOfDate(direction, julianDate - j2000)};
}

// The formula is good to 0.01° from 1950 to 2050. The references are apparent positions: nutation (up to 0.005°)
// separates their equinox from the mean one of the formula, and the instants of the seasons are given to the minute
// (0.0007° of solar motion); both are within the tolerance.
constexpr double tabulatedTolerance = 0.01; // degrees

// - the equinoxes and solstices of 2000, 2024 and 2026, UTC to the minute, as the U.S. Naval Observatory tabulates
//   them (Earth's Seasons);
// - Meeus, Astronomical Algorithms (2nd ed.), Example 25.b: 1992 October 13.0 TD, from the full VSOP87 theory,
//   α = 13h13m30.749s, δ = −7°47′01.74″ (apparent, equator and equinox of date);
// - Vallado, Fundamentals of Astrodynamics and Applications, Example 5-1: 2006 April 2, 0h UTC, the Sun at
//   (0.9771945, 0.1924424, 0.0834308) AU in the mean equator and equinox of date.
TEST(SunDirection, MatchesTabulatedPositionsCarriedToJ2000) {
    const Reference references[] = {
        seasonStart("March equinox 2000", julianDate(2000, 3, 20, 7, 35), 0.0),
        seasonStart("June solstice 2000", julianDate(2000, 6, 21, 1, 48), 90.0),
        seasonStart("September equinox 2000", julianDate(2000, 9, 22, 17, 27), 180.0),
        seasonStart("December solstice 2000", julianDate(2000, 12, 21, 13, 37), 270.0),
        seasonStart("March equinox 2024", julianDate(2024, 3, 20, 3, 6), 0.0),
        seasonStart("June solstice 2024", julianDate(2024, 6, 20, 20, 51), 90.0),
        seasonStart("September equinox 2024", julianDate(2024, 9, 22, 12, 44), 180.0),
        seasonStart("December solstice 2024", julianDate(2024, 12, 21, 9, 20), 270.0),
        seasonStart("March equinox 2026", julianDate(2026, 3, 20, 14, 46), 0.0),
        seasonStart("June solstice 2026", julianDate(2026, 6, 21, 8, 24), 90.0),
        seasonStart("September equinox 2026", julianDate(2026, 9, 23, 0, 5), 180.0),
        seasonStart("December solstice 2026", julianDate(2026, 12, 21, 20, 50), 270.0),
        equatorOfDate("Meeus 25.b", 2448908.5,
                      ecliptic::fromRightAscension((13.0 + 13.0 / 60.0 + 30.749 / 3600.0) * 15.0,
                                                   -(7.0 + 47.0 / 60.0 + 1.74 / 3600.0))),
        equatorOfDate("Vallado 5-1", julianDate(2006, 4, 2), {0.9771945, 0.1924424, 0.0834308}),
    };
    // Carried to J2000 these are no longer at the equinox: in 2026 the Sun of the March equinox is 0.146° south of the
    // J2000 equator, where the formula alone put it on the equator.
    for (const Reference& reference : references) {
        const Vector3 s = sunDirection(reference.julianDate).direction;
        EXPECT_LT(ecliptic::degreesApart(s, reference.j2000Direction), tabulatedTolerance) << reference.what;
    }
}

// A second solar theory written here: Meeus, Astronomical Algorithms (2nd ed.), ch. 25, whose mean longitude, mean
// anomaly and equation of centre carry their secular terms, with aberration (−0.00569°), carried to J2000 as above.
// Over the span the formula covers the two stay within 0.015°; the linear formula parts from it most at the ends.
TEST(SunDirection, StaysNearMeeusSolarTheoryFrom1800To2200) {
    auto meeus = [](double n) {
        const double T = n / ecliptic::daysPerCentury;
        const double L0 = 280.46646 + T * (36000.76983 + T * 0.0003032);
        const double M = (357.52911 + T * (35999.05029 - T * 0.0001537)) * ecliptic::degree;
        const double C = (1.914602 - T * (0.004817 + T * 0.000014)) * std::sin(M) +
                         (0.019993 - 0.000101 * T) * std::sin(2.0 * M) + 0.000289 * std::sin(3.0 * M);
        const double aberration = -0.00569;
        return ecliptic::j2000FromEclipticOfDate((L0 + C + aberration) * ecliptic::degree, 0.0, n);
    };
    constexpr double tolerance = 0.015; // degrees
    std::mt19937 generator(1800);
    std::uniform_real_distribution<double> days(sunFirstJulianDate - j2000, sunLastJulianDate - j2000);
    for (int k = 0; k < 1000; ++k) {
        const double n = days(generator);
        EXPECT_LT(ecliptic::degreesApart(sunDirectionAfterJ2000(n).direction, meeus(n)), tolerance) << "n " << n;
    }
}

// Over the span covered: the direction has unit length, and its rate is the central difference of the direction.
TEST(SunDirection, UnitLengthAndRateAgainstFiniteDifferences) {
    std::mt19937 generator(2024);
    std::uniform_real_distribution<double> days(sunFirstJulianDate - j2000, sunLastJulianDate - j2000);
    const double step = 3e-3; // days
    for (int k = 0; k < 200; ++k) {
        const double n = days(generator);
        const SunDirection sun = sunDirectionAfterJ2000(n);
        const Vector3& s = sun.direction;
        EXPECT_NEAR(s[0] * s[0] + s[1] * s[1] + s[2] * s[2], 1.0, 1e-15);
        // NOTE: n of 1e5 days rounds n ± step by 1e-11 days: divide by the step actually taken.
        const double later = n + step, earlier = n - step;
        const Vector3 ahead = sunDirectionAfterJ2000(later).direction,
                      behind = sunDirectionAfterJ2000(earlier).direction;
        for (int j = 0; j < 3; ++j) {
            // Rates are about 0.017 per day, the turning of the frame 7e-7 of them; the difference is good to about
            // 1e-11 at this step, the rounding of arguments of 1e3 radians to a few 1e-11.
            EXPECT_NEAR(sun.ratePerDay[j], (ahead[j] - behind[j]) / (later - earlier), 1e-10)
                << "n " << n << " axis " << j;
        }
    }
}

// The span the formula is used for, from 1800-01-01 to 2200-01-01 (0h UTC).
TEST(SunDirection, CoversStartEpochsFrom1800To2200) {
    struct Case {
        double julianDate;
        bool covered;
    };
    const Case cases[] = {
        {julianDate(1800, 1, 1), true},
        {julianDate(1799, 12, 31, 23, 59, 59.0), false},
        {julianDate(2200, 1, 1), true},
        {julianDate(2200, 1, 1, 0, 0, 1.0), false},
        {julianDate(2026, 3, 20), true},
        {1e15, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sunDirectionCovers(c.julianDate), c.covered) << c.julianDate;
}

} // namespace
