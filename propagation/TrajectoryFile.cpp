/*
 * Writes trajectory samples as fixed-width text lines under a header whose titles follow the order
 * of each line: time, six columns, mass, the optional seven costates, the thrust level and the
 * optional five command columns. The constructor opens the file and prints the header only for a
 * supported format; otherwise file_ stays empty, so take writes nothing, finish returns false and
 * fault names the format. By format, sixColumns gives Cartesian position and velocity from an
 * orbit built on the sample, Keplerian elements derived from the equinoctial ones, or the
 * equinoctial elements unchanged. finish appends the end marker and commits.
 */
#include "propagation/TrajectoryFile.hpp"

#include "orbit/Constants.hpp"

#include "orbit/EquinoctialOrbit.hpp"
#include "orbit/InertialFrames.hpp"
#include "orbit/PositionAngle.hpp"
#include "problem/Enumerations.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr double degreesPerRadian = 1.0 / constants::degree;

// Column titles; the first two lines of the file start with "%". The time is in days since the start of the
// transfer (t0), whatever its epoch; its title keeps the width scripts read the columns by. Positions are metres and
// Cartesian velocities metres per second.
constexpr const char* cartesianTitles =
    "%\n%  t-t0[days]                  X[DU]              Y[DU]             Z[DU]            Vx[m/s]            "
    "Vy[m/s]            Vz[m/s]             mass[kg]";
constexpr const char* equinoctialTitles =
    "%\n%  t-t0[days]                  p[DU]                ex[-]                 ey[-]                 hx[-]      "
    "           hy[-]                 L[rad]               mass[kg]";
constexpr const char* keplerianTitles =
    "%\n%  t-t0[days]                   sma[m]                ecc[-]             inc[deg]               aop[deg]   "
    "          raan[deg]                 L[deg]             mass[kg]";
constexpr const char* costateTitles = "             lsma              lex              ley               lhx           "
                                      "     lhy               lL                lm   ";
constexpr const char* thrustLevelTitle = "          |u|";
constexpr const char* commandTitles = "          uT          uN          uW          psi(deg)          xi(deg)";

} // namespace

bool TrajectoryFile::supportsFormat(int format) {
    return format == D_KEPLERIAN || format == D_CARTESIAN || format == D_EQUINOCTIAL ||
           format == D_AVERAGED_EQUINOCTIAL;
}

TrajectoryFile::TrajectoryFile(const std::string& path, int format, bool withCostates, bool withCommand, double mu)
    : format_(format), withCostates_(withCostates), withCommand_(withCommand), mu_(mu) {
    if (!supportsFormat(format))
        return;
    file_.emplace(path);
    // Formats 4 and 8 both fall to the equinoctial titles; supportsFormat has already excluded
    // every other value.
    const char* titles = format_ == D_CARTESIAN   ? cartesianTitles
                         : format_ == D_KEPLERIAN ? keplerianTitles
                                                  : equinoctialTitles;
    // Each optional title block is printed exactly when take prints its columns, so the titles and
    // the values stay aligned.
    file_->print("%s%s%s%s\n", titles, withCostates_ ? costateTitles : "", thrustLevelTitle,
                 withCommand_ ? commandTitles : "");
}

void TrajectoryFile::sixColumns(const TrajectorySample& s, double* columns) const {
    const double sma = s[sampleColumn::SMA], ex = s[sampleColumn::EX], ey = s[sampleColumn::EY];
    const double hx = s[sampleColumn::HX], hy = s[sampleColumn::HY];
    if (format_ == D_CARTESIAN) {
        // NOTE: the longitude of the averaged state advances uniformly over the revolutions; it places the sample on
        // its osculating orbit as a mean longitude.
        EquinoctialOrbit orbit(sma, ex, ey, hx, hy, s[sampleColumn::TRUE_LONGITUDE], MEAN_LONGITUDE, eme2000Frame(),
                               EpochRecord{}, mu_);
        const PVRecord pv = orbit.pv();
        // Position fills columns 0 to 2 and velocity columns 3 to 5; this branch returns before
        // any element column is written.
        std::copy(pv.position().begin(), pv.position().end(), columns);
        std::copy(pv.velocity().begin(), pv.velocity().end(), columns + 3);
        return;
    }
    columns[0] = sma;
    if (format_ == D_KEPLERIAN) {
        // Keplerian angles from the equinoctial elements: raan is the angle of (hx, hy), the
        // inclination is twice the arctangent of |h| (hx = 1, hy = 0 gives 2·45° = 90°), and the
        // argument of periapsis is the angle of (ex, ey) less raan, left unwrapped, so it may be
        // negative.
        const double raan = std::atan2(hy, hx);
        columns[1] = std::sqrt(ex * ex + ey * ey);
        columns[2] = 2.0 * std::atan(std::sqrt(hx * hx + hy * hy)) * degreesPerRadian;
        columns[3] = (std::atan2(ey, ex) - raan) * degreesPerRadian;
        columns[4] = raan * degreesPerRadian;
    } else {
        columns[1] = ex;
        columns[2] = ey;
        columns[3] = hx;
        columns[4] = hy;
    }
    // Degrees of true longitude swept since the start of the run.
    columns[5] = s[sampleColumn::TRUE_LONGITUDE] * degreesPerRadian;
}

void TrajectoryFile::take(const TrajectorySample& s) {
    if (!isOpen())
        return;
    double columns[6];
    sixColumns(s, columns);
    file_->print("%17.11f %21.15g %21.15g %21.15g %21.15g %21.15g %21.15g %21.15g", s[sampleColumn::TIME], columns[0],
                 columns[1], columns[2], columns[3], columns[4], columns[5], s[sampleColumn::MASS]);
    if (withCostates_) {
        // The seven costates sit one after another from LAMBDA_SMA, so they are read through one
        // pointer.
        const double* l = &s.values[sampleColumn::LAMBDA_SMA];
        file_->print(" %17.11g %17.11g %17.11g %17.11g %17.11g %17.11g %17.11g", l[0], l[1], l[2], l[3], l[4], l[5],
                     l[6]);
    }
    file_->print(" %12.8f", s[sampleColumn::THRUST_LEVEL]);
    if (withCommand_) {
        file_->print(" %12.8f %12.8f %12.8f %12.8f %12.8f", s[sampleColumn::UT], s[sampleColumn::UN],
                     s[sampleColumn::UW], s[sampleColumn::IN_PLANE_ANGLE], s[sampleColumn::OUT_OF_PLANE_ANGLE]);
    }
    file_->print("\n");
}

std::string TrajectoryFile::fault() const {
    if (!file_)
        return "the format " + std::to_string(format_) + " is none of 1, 2, 4 and 8";
    return file_->fault();
}

bool TrajectoryFile::finish() {
    if (!isOpen())
        return false;
    // In the print format %% yields a single %, so the marker line reads %END and follows a blank
    // line.
    file_->print("\n%%END\n");
    return file_->commit();
}
