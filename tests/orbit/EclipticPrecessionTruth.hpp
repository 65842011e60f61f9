#pragma once
// An independent way from the mean equinox of a date to the mean equator and equinox of J2000.0, for the precession and
// Sun tests: through the ecliptic, with the IAU 1976 ecliptic precession (Lieske et al. 1977) as Meeus writes it,
// Astronomical Algorithms (2nd ed.), eqs. 21.5 and 21.7 (the motion of the ecliptic η, Π and the general precession
// p), and the obliquities of eq. 22.2. The code under test turns the equator instead (ζ, z, θ); both forms hold the
// same theory to about 0.001″ over the centuries these tests span.

#include <array>
#include <cmath>

namespace ecliptic {

using Vec3 = std::array<double, 3>;

constexpr double degree = 3.141592653589793 / 180.0;
constexpr double arcsecond = degree / 3600.0;
constexpr double daysPerCentury = 36525.0;

// Mean obliquity of the ecliptic at T Julian centuries from J2000.0 (Meeus eq. 22.2), radians.
inline double meanObliquity(double T) {
    return (84381.448 + T * (-46.8150 + T * (-0.00059 + T * 0.001813))) * arcsecond;
}

// Direction of ecliptic longitude and latitude (radians) in the ecliptic frame.
inline Vec3 direction(double longitude, double latitude) {
    return {std::cos(latitude) * std::cos(longitude), std::cos(latitude) * std::sin(longitude), std::sin(latitude)};
}

// From the ecliptic of an obliquity to its equator: a turn of the obliquity about the equinox's direction.
inline Vec3 toEquator(const Vec3& v, double obliquity) {
    const double c = std::cos(obliquity), s = std::sin(obliquity);
    return {v[0], c * v[1] - s * v[2], s * v[1] + c * v[2]};
}

inline Vec3 toEcliptic(const Vec3& v, double obliquity) {
    return toEquator(v, -obliquity);
}

// The direction in the J2000.0 equator of ecliptic longitude and latitude (radians) of the mean ecliptic and equinox of
// n days after J2000.0.
inline Vec3 j2000FromEclipticOfDate(double longitude, double latitude, double n) {
    // Meeus eq. 21.5 from the epoch T (the date) over t centuries (back to J2000.0).
    const double T = n / daysPerCentury, t = -T;
    const double eta =
        ((47.0029 - 0.06603 * T + 0.000598 * T * T) * t + (-0.03302 + 0.000598 * T) * t * t + 0.000060 * t * t * t) *
        arcsecond;
    const double Pi = 174.876384 * degree +
                      (3289.4789 * T + 0.60622 * T * T - (869.8089 + 0.50491 * T) * t + 0.03536 * t * t) * arcsecond;
    const double p =
        ((5029.0966 + 2.22226 * T - 0.000042 * T * T) * t + (1.11113 - 0.000042 * T) * t * t - 0.000006 * t * t * t) *
        arcsecond;
    // Meeus eq. 21.7.
    const double A = std::cos(eta) * std::cos(latitude) * std::sin(Pi - longitude) - std::sin(eta) * std::sin(latitude);
    const double B = std::cos(latitude) * std::cos(Pi - longitude);
    const double C = std::cos(eta) * std::sin(latitude) + std::sin(eta) * std::cos(latitude) * std::sin(Pi - longitude);
    return toEquator(direction(p + Pi - std::atan2(A, B), std::asin(C)), meanObliquity(0.0));
}

// The same for a direction in the mean equator and equinox of the date.
inline Vec3 j2000FromEquatorOfDate(const Vec3& v, double n) {
    const Vec3 e = toEcliptic(v, meanObliquity(n / daysPerCentury));
    const double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    return j2000FromEclipticOfDate(std::atan2(e[1], e[0]), std::asin(e[2] / length), n);
}

// Direction of a right ascension and declination, degrees: the same form in the equator's frame.
inline Vec3 fromRightAscension(double rightAscension, double declination) {
    return direction(rightAscension * degree, declination * degree);
}

// Angle between two directions, degrees; good for small angles too.
inline double degreesApart(const Vec3& a, const Vec3& b) {
    const Vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), dot) / degree;
}

} // namespace ecliptic
