#include "orbit/SunDirection.hpp"

#include "orbit/Constants.hpp"
#include "orbit/Precession.hpp"

#include <charconv>
#include <cmath>

namespace {
// The almanac's low-precision solar coordinates, mean equator and equinox of date, in degrees and degrees per day
// from J2000.0.
constexpr double j2000 = 2451545.0;
constexpr double meanLongitudeAtJ2000 = 280.460;
constexpr double meanLongitudeRate = 0.9856474;
constexpr double meanAnomalyAtJ2000 = 357.528;
constexpr double meanAnomalyRate = 0.9856003;
constexpr double equationOfCentre1 = 1.915; // coefficient of sin g
constexpr double equationOfCentre2 = 0.020; // coefficient of sin 2g
constexpr double obliquityAtJ2000 = 23.439;
constexpr double obliquityRate = -0.0000004;
} // namespace

SunDirection sunDirection(double julianDate) {
    return sunDirectionAfterJ2000(julianDate - j2000);
}

double daysAfterJ2000(double julianDate) {
    return julianDate - j2000;
}

bool sunDirectionCovers(double julianDate) {
    return julianDate >= sunFirstJulianDate && julianDate <= sunLastJulianDate;
}

std::string sunDirectionSpan() {
    // Written with a point whatever the process locale.
    auto written = [](double julianDate) {
        char text[32];
        const std::to_chars_result end =
            std::to_chars(text, text + sizeof text, julianDate, std::chars_format::fixed, 1);
        return std::string(text, end.ptr);
    };
    return "1800-01-01 to 2200-01-01 (Julian dates " + written(sunFirstJulianDate) + " to " +
           written(sunLastJulianDate) + ")";
}

SunDirection sunDirectionAfterJ2000(double n) {
    using constants::degree;
    const double g = (meanAnomalyAtJ2000 + meanAnomalyRate * n) * degree;
    const double lambda = (meanLongitudeAtJ2000 + meanLongitudeRate * n + equationOfCentre1 * std::sin(g) +
                           equationOfCentre2 * std::sin(2.0 * g)) *
                          degree;
    const double epsilon = (obliquityAtJ2000 + obliquityRate * n) * degree;
    // NOTE: sin g and sin 2g are taken of g in radians while their coefficients are degrees: the chain rule brings
    // one factor of the degree for the coefficient and one for dg/dn.
    const double lambdaRate =
        (meanLongitudeRate +
         (equationOfCentre1 * std::cos(g) + 2.0 * equationOfCentre2 * std::cos(2.0 * g)) * meanAnomalyRate * degree) *
        degree;
    const double epsilonRate = obliquityRate * degree;

    const double cl = std::cos(lambda), sl = std::sin(lambda);
    const double ce = std::cos(epsilon), se = std::sin(epsilon);
    MovingDirection ofDate;
    ofDate.direction = {cl, ce * sl, se * sl};
    ofDate.ratePerDay = {-sl * lambdaRate, ce * cl * lambdaRate - se * sl * epsilonRate,
                         se * cl * lambdaRate + ce * sl * epsilonRate};
    const MovingDirection j2000Frame = precessToJ2000(n, ofDate);
    return {j2000Frame.direction, j2000Frame.ratePerDay};
}
