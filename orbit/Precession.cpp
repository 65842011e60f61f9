#include "orbit/Precession.hpp"

#include "orbit/Constants.hpp"

#include <cmath>

namespace {

constexpr double daysPerJulianCentury = 36525.0;
constexpr double arcsecond = constants::degree / 3600.0;

// An angle of the IAU 1976 precession, a cubic without constant term in T, Julian centuries from J2000.0; coefficients
// in arcseconds.
struct PrecessionAngle {
    double c1, c2, c3;

    double at(double T) const { return ((c3 * T + c2) * T + c1) * T * arcsecond; }
    double ratePerDay(double T) const {
        return ((3.0 * c3 * T + 2.0 * c2) * T + c1) * arcsecond / daysPerJulianCentury;
    }
};

// Lieske et al. (1977), for the fixed epoch J2000.0 (also the Astronomical Almanac and Meeus, Astronomical
// Algorithms, eq. 21.3).
constexpr PrecessionAngle zeta{2306.2181, 0.30188, 0.017998};
constexpr PrecessionAngle zAngle{2306.2181, 1.09468, 0.018203};
constexpr PrecessionAngle theta{2004.3109, -0.42665, -0.041833};

// Turns a direction and its rate together by an angle about the z axis (x towards y). The angle changes at
// `angleRate`, so the turned rate gains angleRate · (z × turned direction).
void turnAboutZ(double angle, double angleRate, MovingDirection& moving) {
    const double c = std::cos(angle), s = std::sin(angle);
    const Vector3& u = moving.direction;
    const Vector3& du = moving.ratePerDay;
    const Vector3 v{c * u[0] - s * u[1], s * u[0] + c * u[1], u[2]};
    moving.ratePerDay = {c * du[0] - s * du[1] - angleRate * v[1], s * du[0] + c * du[1] + angleRate * v[0], du[2]};
    moving.direction = v;
}

// The same about the y axis (z towards x); y × v = (v_z, 0, −v_x).
void turnAboutY(double angle, double angleRate, MovingDirection& moving) {
    const double c = std::cos(angle), s = std::sin(angle);
    const Vector3& u = moving.direction;
    const Vector3& du = moving.ratePerDay;
    const Vector3 v{c * u[0] + s * u[2], u[1], -s * u[0] + c * u[2]};
    moving.ratePerDay = {c * du[0] + s * du[2] + angleRate * v[2], du[1], -s * du[0] + c * du[2] - angleRate * v[0]};
    moving.direction = v;
}

} // namespace

MovingDirection precessToJ2000(double n, const MovingDirection& ofDate) {
    const double T = n / daysPerJulianCentury;
    // From J2000 to the date the axes turn by −ζ about z, then by θ about the new y, then by −z about the newest z
    // (P = R3(−z)·R2(θ)·R3(−ζ) in rotations of the axes). Undoing them in reverse order turns the coordinates by −z
    // about z, then by θ about y, then by −ζ about z.
    MovingDirection moving = ofDate;
    turnAboutZ(-zAngle.at(T), -zAngle.ratePerDay(T), moving);
    turnAboutY(theta.at(T), theta.ratePerDay(T), moving);
    turnAboutZ(-zeta.at(T), -zeta.ratePerDay(T), moving);
    return moving;
}
