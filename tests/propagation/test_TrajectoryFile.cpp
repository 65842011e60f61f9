// The trajectory file of a propagation's samples: headers, line layout, conversions, refusals, and no file left by a
// run that fails.
#include "propagation/TrajectoryFile.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "problem/LtException.hpp"
#include "problem/State.hpp"
#include "propagation/StateNumericalPropagator.hpp"
#include "tests/support/FileSizeLimit.hpp"
#include "tests/support/Tolerance.hpp"
#include "tests/support/TrajectoryText.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using StateVector = std::array<double, STATE_SIZE>;

constexpr double pi = 3.141592653589793;
constexpr double epsilon = 2e-3;
constexpr double revolutions = 3.0;

// Scales of the columns (any consistent set does for the layout): metres per DU, seconds per scaled time unit,
// kilograms per mass unit, 1/ε.
constexpr double lengthUnit = 7.0e6;
constexpr double timeScale = 4.5e5;
constexpr double massUnit = 1500.0;
// The gravitational parameter of these scales (μ = 1 in the dynamics): DU³/TU² with TU = ε·timeScale.
constexpr double physicalMu = lengthUnit * lengthUnit * lengthUnit / (epsilon * timeScale * epsilon * timeScale);

const std::string cartesianTitles =
    "%  t-t0[days]                  X[DU]              Y[DU]             Z[DU]            "
    "Vx[m/s]            Vy[m/s]            Vz[m/s]             mass[kg]";
const std::string equinoctialTitles =
    "%  t-t0[days]                  p[DU]                ex[-]                 ey[-]      "
    "           hx[-]                 hy[-]                 L[rad]               "
    "mass[kg]";
const std::string keplerianTitles =
    "%  t-t0[days]                   sma[m]                ecc[-]             inc[deg]    "
    "           aop[deg]             raan[deg]                 L[deg]             "
    "mass[kg]";
const std::string costateTitles =
    "             lsma              lex              ley               lhx                lhy"
    "               lL                lm   ";
const std::string thrustLevelTitle = "          |u|";
const std::string commandTitles = "          uT          uN          uW          psi(deg)          xi(deg)";

std::string filePath(const std::string& name) {
    return ::testing::TempDir() + "trajectory_file_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "_" + name + ".txt";
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// Averaged canonical dynamics (μ = 1, ε = 2e-3) and a control law for the command columns.
class TrajectoryFileTest : public ::testing::Test {
protected:
    TrajectoryFileTest() {
        CanonicalUnits units;
        units.thrustAccel = epsilon;
        dynamics.setUnits(units);
    }

    // An eccentric, inclined start with all costates of the elements: every column is non-trivial.
    static StateVector eccentricStart() {
        const State orbit(0.6, 0.3, 0.4, 0.7, 1.1, 0.0, nullptr, 1.0);
        StateVector y{};
        for (int k = SMA; k <= HY; ++k)
            y[k] = orbit.equinoctialA[k];
        y[MASS] = 1.0;
        y[LAMBDA_SMA] = 1.0;
        y[LAMBDA_EX] = 0.2;
        y[LAMBDA_EY] = -0.1;
        y[LAMBDA_HX] = 0.05;
        y[LAMBDA_HY] = 0.03;
        y[LAMBDA_MASS] = 0.01;
        y[THETA] = epsilon * 2.0 * pi * revolutions;
        y[LAMBDA_TIME] = -1.0;
        return y;
    }

    // Propagates `start` into a file of `format`; returns what finishing the file returned.
    bool write(const std::string& path, int format, bool withCostates, bool withCommand, const StateVector& start,
               int perRevolution = 8) {
        TrajectoryFile file(path, format, withCostates, withCommand, physicalMu);
        StateNumericalPropagator propagator(dynamics);
        propagator.setSamplesPerRevolution(perRevolution);
        propagator.setSampleOutput({&file}, scales);
        EXPECT_EQ(propagator.propagate(0.0, start.data(), 1.0), 1);
        return file.finish();
    }

    const TrajectoryScales scales{lengthUnit, timeScale, massUnit, 1.0 / epsilon};

    TDynamicsAveragedEquinoctial dynamics{1.0, ThrusterData(1.0, 1.0), std::make_unique<MinTimeOptimalControl>()};
};

TEST_F(TrajectoryFileTest, HeadersNameTheColumnsOfEachFormat) {
    struct Case {
        int format;
        bool withCostates, withCommand;
        std::string titles;
    };
    const Case cases[] = {
        {1, true, true, keplerianTitles + costateTitles + thrustLevelTitle + commandTitles},
        {2, true, true, cartesianTitles + costateTitles + thrustLevelTitle + commandTitles},
        {4, true, true, equinoctialTitles + costateTitles + thrustLevelTitle + commandTitles},
        {8, true, false, equinoctialTitles + costateTitles + thrustLevelTitle},
        {1, false, true, keplerianTitles + thrustLevelTitle + commandTitles},
        {2, false, false, cartesianTitles + thrustLevelTitle},
    };
    for (const Case& c : cases) {
        const std::string path = filePath(std::to_string(c.format));
        ASSERT_TRUE(write(path, c.format, c.withCostates, c.withCommand, eccentricStart()));
        const trajectory::Text text = trajectory::read(path);
        ASSERT_EQ(text.header.size(), 2u) << c.format;
        EXPECT_EQ(text.header[0], "%");
        EXPECT_EQ(text.header[1], c.titles) << c.format;
        EXPECT_EQ(text.trailer, (std::vector<std::string>{"", "%END"})) << c.format;
        EXPECT_EQ(text.contents.substr(text.contents.size() - 6), "\n%END\n");
        // time, six values, mass, [7 costates], level, [uT uN uW psi xi]
        const size_t columns = 9 + (c.withCostates ? 7 : 0) + (c.withCommand ? 5 : 0);
        for (const auto& row : text.rows)
            ASSERT_EQ(row.size(), columns) << c.format;
    }
}

// The first line is the start of the run, whose values are known: the exact text in the formats of the file.
TEST_F(TrajectoryFileTest, FirstLineIsTheStartInTheFileFormats) {
    StateVector y{};
    y[SMA] = 0.75;
    y[EX] = 0.01;
    y[EY] = -0.02;
    y[HX] = 0.003;
    y[HY] = 0.004;
    y[MASS] = 0.9;
    y[LAMBDA_SMA] = 1.5;
    y[LAMBDA_EX] = 0.25;
    y[LAMBDA_EY] = -0.125;
    y[LAMBDA_MASS] = 0.5;
    y[THETA] = epsilon * 2.0 * pi;
    y[LAMBDA_TIME] = -1.0;
    const std::string path = filePath("eq");
    ASSERT_TRUE(write(path, 4, true, false, y));
    const trajectory::Text text = trajectory::read(path);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "%17.11f %21.15g %21.15g %21.15g %21.15g %21.15g %21.15g %21.15g %17.11g %17.11g %17.11g %17.11g "
                  "%17.11g %17.11g %17.11g %12.8f",
                  0.0, 0.75 * lengthUnit, 0.01, -0.02, 0.003, 0.004, 0.0, 0.9 * massUnit, 1.5, 0.25, -0.125, 0.0, 0.0,
                  0.0, 0.5, 1.0);
    ASSERT_FALSE(text.lines.empty());
    EXPECT_EQ(text.lines[0], expected);

    // On a circular equatorial orbit with only λa the command is tangential: uT = 1, both angles 0.
    StateVector circular{};
    circular[SMA] = 1.0;
    circular[MASS] = 1.0;
    circular[LAMBDA_SMA] = 1.0;
    circular[THETA] = epsilon;
    ASSERT_TRUE(write(path, 4, false, true, circular));
    const std::string line = trajectory::read(path).lines.at(0);
    const std::string command = "   1.00000000   1.00000000   0.00000000   0.00000000   0.00000000   0.00000000";
    EXPECT_EQ(line.substr(line.size() - command.size()), command) << line;
}

TEST_F(TrajectoryFileTest, EquinoctialFormatsFourAndEightWriteTheSameFile) {
    const std::string four = filePath("4"), eight = filePath("8");
    ASSERT_TRUE(write(four, 4, true, true, eccentricStart()));
    ASSERT_TRUE(write(eight, 8, true, true, eccentricStart()));
    EXPECT_EQ(trajectory::read(four).contents, trajectory::read(eight).contents);
}

// The Keplerian columns against the classical elements the start was built from, and against the run's physics:
// time and longitude scaled back to days and degrees of true longitude.
TEST_F(TrajectoryFileTest, KeplerianColumnsAreClassicalElementsInMetresDaysAndDegrees) {
    const std::string keplerian = filePath("kep"), equinoctial = filePath("eq");
    const StateVector start = eccentricStart();
    ASSERT_TRUE(write(keplerian, 1, true, true, start));
    ASSERT_TRUE(write(equinoctial, 4, true, true, start));
    const trajectory::Text k = trajectory::read(keplerian), q = trajectory::read(equinoctial);
    ASSERT_EQ(k.rows.size(), q.rows.size());

    // The start: a = 0.6, e = 0.3, i = 0.4, ω = 0.7, Ω = 1.1 (radians) of the State it came from.
    const auto& first = k.rows.front();
    EXPECT_TRUE(nearMixed(first[1], 0.6 * lengthUnit, 0.0, 1e-14));
    EXPECT_TRUE(nearMixed(first[2], 0.3, 1e-14, 0.0));
    EXPECT_TRUE(nearMixed(first[3], 0.4 * 180.0 / pi, 1e-12, 0.0));
    EXPECT_TRUE(nearMixed(first[4], 0.7 * 180.0 / pi, 1e-12, 0.0));
    EXPECT_TRUE(nearMixed(first[5], 1.1 * 180.0 / pi, 1e-12, 0.0));
    EXPECT_EQ(first[6], 0.0);
    EXPECT_EQ(first[7], massUnit);

    // The last line is the end of the run: θ/ε of true longitude, about 360 degrees per revolution.
    EXPECT_TRUE(nearMixed(k.rows.back()[6], 360.0 * revolutions, 0.0, 1e-11));
    for (size_t i = 0; i < k.rows.size(); ++i) {
        const auto& kr = k.rows[i];
        const auto& qr = q.rows[i];
        EXPECT_EQ(kr[0], qr[0]); // same time
        EXPECT_EQ(kr[6], qr[6]); // same longitude column
        EXPECT_TRUE(nearMixed(kr[2], std::hypot(qr[2], qr[3]), 1e-14, 0.0));
        EXPECT_TRUE(nearMixed(std::tan(kr[3] * pi / 360.0), std::hypot(qr[4], qr[5]), 1e-12, 0.0));
        EXPECT_TRUE(nearMixed(std::cos(kr[5] * pi / 180.0), qr[4] / std::hypot(qr[4], qr[5]), 1e-12, 0.0));
        EXPECT_TRUE(nearMixed(std::cos((kr[4] + kr[5]) * pi / 180.0), qr[2] / std::hypot(qr[2], qr[3]), 1e-12, 0.0));
        // The command is a unit vector; psi and xi are its two angles.
        const double uT = kr[16], uN = kr[17], uW = kr[18];
        EXPECT_TRUE(nearMixed(uT * uT + uN * uN + uW * uW, 1.0, 1e-7, 0.0));
        EXPECT_TRUE(nearMixed(kr[19], std::atan2(uN, uT) * 180.0 / pi, 1e-5, 0.0));
        EXPECT_TRUE(nearMixed(kr[20], std::asin(std::fmax(-1.0, std::fmin(1.0, uW))) * 180.0 / pi, 1e-5, 0.0));
        EXPECT_GT(kr[19], -180.0);
        EXPECT_LE(kr[19], 180.0);
        EXPECT_LE(std::fabs(kr[20]), 90.0);
    }
}

TEST_F(TrajectoryFileTest, UnsupportedFormatOrUnopenablePathWritesNothing) {
    for (int format : {0, 3, 16}) {
        const std::string path = filePath(std::to_string(format));
        std::remove(path.c_str());
        EXPECT_FALSE(write(path, format, true, true, eccentricStart())) << format;
        EXPECT_FALSE(exists(path)) << format;
    }
    EXPECT_FALSE(write(::testing::TempDir() + "no-such-folder/trajectory.txt", 1, true, true, eccentricStart()));
}

// The lines of a run that fails are never seen under the file's name: an earlier file stays as it was.
TEST_F(TrajectoryFileTest, ARunThatFailsLeavesTheEarlierFile) {
    const std::string path = filePath("kept");
    ASSERT_TRUE(write(path, 4, true, true, eccentricStart()));
    const std::string earlier = trajectory::read(path).contents;
    StateVector noCostate = eccentricStart();
    for (int k = LAMBDA_SMA; k <= LAMBDA_MASS; ++k)
        noCostate[k] = 0.0;
    {
        TrajectoryFile file(path, 4, true, true, physicalMu);
        StateNumericalPropagator propagator(dynamics);
        propagator.setSampleOutput({&file}, scales);
        EXPECT_THROW(propagator.propagate(0.0, noCostate.data(), 1.0), LtException);
    }
    EXPECT_EQ(trajectory::read(path).contents, earlier);
}

// Regression: the lines were written without a check, so a full disk gave a truncated file that looked written.
TEST_F(TrajectoryFileTest, AFullDiskFailsTheFileAndLeavesNone) {
    const std::string path = filePath("full");
    std::remove(path.c_str());
    const FileSizeLimit full(2000);
    EXPECT_FALSE(write(path, 4, true, true, eccentricStart()));
    EXPECT_FALSE(exists(path));
}

} // namespace
