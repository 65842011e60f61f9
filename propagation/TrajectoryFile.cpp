#include "propagation/TrajectoryFile.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "problem/Enumerations.hpp"

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double degreesPerRadian = 57.29577951308232;
constexpr double secondsPerDay = 86400.0;

// Column titles; the first two lines of the file start with "%". Positions are metres (the first six columns are
// multiplied by the length unit) and Cartesian velocities metres per second.
constexpr const char* cartesianTitles =
    "%\n%     t (MJD)                  X[DU]              Y[DU]             Z[DU]            Vx[m/s]            "
    "Vy[m/s]            Vz[m/s]             mass[kg]";
constexpr const char* equinoctialTitles =
    "%\n%     t (MJD)                  p[DU]                ex[-]                 ey[-]                 hx[-]      "
    "           hy[-]                 L[rad]               mass[kg]";
constexpr const char* keplerianTitles =
    "%\n%     t (MJD)                   sma[m]                ecc[-]             inc[deg]               aop[deg]   "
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

TrajectoryFile::TrajectoryFile(const std::string& path, int format, bool withCostates, bool withCommand,
                               const TrajectoryScales& scales)
    : file_(std::fopen(path.c_str(), "w")), format_(format), withCostates_(withCostates), withCommand_(withCommand),
      scales_(scales) {}

TrajectoryFile::~TrajectoryFile() {
    if (file_)
        std::fclose(file_);
}

void TrajectoryFile::writeHeader() {
    const char* titles = format_ == D_CARTESIAN   ? cartesianTitles
                         : format_ == D_KEPLERIAN ? keplerianTitles
                                                  : equinoctialTitles;
    std::fputs(titles, file_);
    if (withCostates_)
        std::fputs(costateTitles, file_);
    std::fputs(thrustLevelTitle, file_);
    if (withCommand_)
        std::fputs(commandTitles, file_);
    std::fputc('\n', file_);
}

void TrajectoryFile::writeSample(double time, double longitude, const double* converted, double thrustLevel,
                                 const Vector3* command) {
    double columns[6];
    const double length = scales_.lengthUnit;
    if (format_ == D_CARTESIAN) {
        // NOTE: canonical velocities are DU per canonical time unit, and the canonical time unit is timeScale·ε
        // seconds: hence DU/(ε·timeScale) = DU·inverseScale/timeScale metres per second.
        const double velocity = length * scales_.inverseScale / scales_.timeScale;
        for (int k = 0; k < 3; ++k) {
            columns[k] = converted[k] * length;
            columns[k + 3] = converted[k + 3] * velocity;
        }
    } else {
        columns[0] = converted[0] * length;
        for (int k = 1; k < 5; ++k)
            columns[k] = converted[k];
        if (format_ == D_KEPLERIAN) {
            for (int k = 2; k < 5; ++k)
                columns[k] *= degreesPerRadian;
        }
        // Degrees of true longitude swept since the start of the run.
        columns[5] = longitude * 180.0 / pi * scales_.inverseScale;
    }

    std::fprintf(file_, "%17.11f", time * scales_.timeScale / secondsPerDay);
    std::fprintf(file_, " %21.15g %21.15g %21.15g %21.15g %21.15g %21.15g", columns[0], columns[1], columns[2],
                 columns[3], columns[4], columns[5]);
    std::fprintf(file_, " %21.15g", converted[6] * scales_.massUnit);
    if (withCostates_) {
        std::fprintf(file_, " %17.11g %17.11g %17.11g %17.11g %17.11g %17.11g %17.11g", converted[7], converted[8],
                     converted[9], converted[10], converted[11], converted[12], converted[13]);
    }
    std::fprintf(file_, " %12.8f", thrustLevel);
    if (withCommand_ && command) {
        const Vector3& u = *command;
        std::fprintf(file_, " %12.8f %12.8f %12.8f", u[0], u[1], u[2]);
        std::fprintf(file_, " %12.8f %12.8f", MinTimeOptimalControl::inPlaneAngle(u),
                     MinTimeOptimalControl::outOfPlaneAngle(u));
    }
    std::fprintf(file_, "\n");
}

void TrajectoryFile::writeEnd() {
    std::fprintf(file_, "\n%%END\n");
}
