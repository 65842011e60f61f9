#include "orbit/SunDirection.hpp"

#include "orbit/CalendarDate.hpp"
#include "orbit/Constants.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using constants::degree;

double julianDate(int year, int month, int day, int hour = 0, int minute = 0) {
    CalendarDate date;
    date.year = year;
    date.month = month;
    date.day = day;
    date.hour = hour;
    date.minute = minute;
    return julianDay(date, JULIAN_DAY);
}

// Difference of two angles in degrees, reduced to (−180, 180].
double degreesApart(double x, double y) {
    return std::remainder(x - y, 360.0);
}

// The formula is good to about 0.01°; the references below are apparent positions, which differ from it by less.
constexpr double angleTolerance = 0.01; // degrees

// Right ascension and declination of the Sun at dates whose solar position is known independently:
// - Meeus, Astronomical Algorithms (2nd ed.), Example 25.a: 1992 October 13.0 (JD 2448908.5), α = 198.38083°,
//   δ = −7.78507° (dynamical time; UTC differs by a minute, 0.0007° of solar motion);
// - the equinoxes and solstices of 2000 and 2024 as tabulated by the U.S. Naval Observatory (UTC to the minute):
//   the Sun is at α = 0°, 90°, 180°, 270° and δ = 0 or ± the obliquity (23.439° in 2000, 23.436° in 2024).
TEST(SunDirection, MatchesTabulatedSolarPositions) {
    struct Case {
        const char* what;
        double julianDate;
        double rightAscension, declination; // degrees
    };
    const Case cases[] = {
        {"Meeus 25.a", 2448908.5, 198.38083, -7.78507},
        {"March equinox 2000", julianDate(2000, 3, 20, 7, 35), 0.0, 0.0},
        {"June solstice 2000", julianDate(2000, 6, 21, 1, 48), 90.0, 23.439},
        {"September equinox 2000", julianDate(2000, 9, 22, 17, 28), 180.0, 0.0},
        {"December solstice 2000", julianDate(2000, 12, 21, 13, 37), 270.0, -23.439},
        {"March equinox 2024", julianDate(2024, 3, 20, 3, 6), 0.0, 0.0},
        {"June solstice 2024", julianDate(2024, 6, 20, 20, 51), 90.0, 23.436},
    };
    for (const Case& c : cases) {
        const Vector3 s = sunDirection(c.julianDate).direction;
        const double rightAscension = std::atan2(s[1], s[0]) / degree;
        const double declination = std::asin(s[2]) / degree;
        EXPECT_NEAR(degreesApart(rightAscension, c.rightAscension), 0.0, angleTolerance) << c.what;
        EXPECT_NEAR(declination, c.declination, angleTolerance) << c.what;
    }
}

// Vallado, Fundamentals of Astrodynamics and Applications, Example 5-1: the Sun at 2006 April 2, 0h UTC is at
// (0.9771945, 0.1924424, 0.0834308) AU in the mean equator and equinox frame.
TEST(SunDirection, MatchesTheTextbookSunVector) {
    const Vector3 expected{0.9771945, 0.1924424, 0.0834308};
    const double distance =
        std::sqrt(expected[0] * expected[0] + expected[1] * expected[1] + expected[2] * expected[2]);
    const Vector3 s = sunDirection(julianDate(2006, 4, 2)).direction;
    const double cosine = (s[0] * expected[0] + s[1] * expected[1] + s[2] * expected[2]) / distance;
    EXPECT_LT(std::acos(std::fmin(cosine, 1.0)) / degree, angleTolerance);
}

// Over a century of dates: the direction has unit length, and its rate is the central difference of the direction.
TEST(SunDirection, UnitLengthAndRateAgainstFiniteDifferences) {
    std::mt19937 generator(2024);
    std::uniform_real_distribution<double> dates(julianDate(1950, 1, 1), julianDate(2050, 1, 1));
    const double step = 1e-3; // days
    for (int k = 0; k < 200; ++k) {
        const double jd = dates(generator);
        const SunDirection sun = sunDirection(jd);
        const Vector3& s = sun.direction;
        EXPECT_NEAR(s[0] * s[0] + s[1] * s[1] + s[2] * s[2], 1.0, 1e-15);
        // NOTE: a Julian date carries about 5e-10 days of rounding: divide by the step actually taken.
        const double later = jd + step, earlier = jd - step;
        const Vector3 ahead = sunDirection(later).direction, behind = sunDirection(earlier).direction;
        for (int j = 0; j < 3; ++j) {
            // Rates are about 0.017 per day; the difference is good to about 1e-11 at this step.
            EXPECT_NEAR(sun.ratePerDay[j], (ahead[j] - behind[j]) / (later - earlier), 1e-10)
                << "JD " << jd << " axis " << j;
        }
    }
}

} // namespace
