#include "drivers/PropagateDriver.hpp"

#include "drivers/ShootingSetup.hpp"
#include "drivers/TransferUnits.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "tests/support/FileSizeLimit.hpp"
#include "tests/support/OrbitTruth.hpp"
#include "tests/support/SpiralTruth.hpp"
#include "tests/support/Tolerance.hpp"
#include "tests/support/TrajectoryText.hpp"

#include "tests/support/CapturedMessages.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr double earthMu = 3.986004418e14;
constexpr double g0 = 9.80665;
constexpr double secondsPerDay = 86400.0;
constexpr double pi = truth::pi;

std::string filePath(const std::string& name) {
    return ::testing::TempDir() + "propagate_driver_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name + ".txt";
}

// A problem around the Earth (no J2) with the units the solve driver gives a propagation: DU the target semi-major
// axis, the initial mass as mass unit, ε from the thrust, and the seconds per unit of the scaled time.
struct EarthProblem {
    EarthProblem(const State& start, double mass, double thrust, double isp, double targetSma, double revolutions) {
        definition.mu = earthMu;
        definition.radius = 6378137.0;
        definition.spacecraft = SpacecraftData("probe", ThrusterData(thrust, isp * g0), mass);
        definition.state0 = start;
        definition.state0.mass = mass;
        const CanonicalUnits u = transferUnits(targetSma, earthMu, mass, thrust);
        units = unitRecord(u);
        theta = u.thrustAccel * 2.0 * pi * revolutions;
        context.setInitialGuess(1.0, 0.0, 0.0, 0.0, 0.0, theta, 0.0);
    }

    double exhaustVelocity() const { return definition.spacecraft.propulsion.g0Isp; }

    LtProblemDefinition definition;
    LtProblemContext context;
    UnitRecord units;
    double theta;
};

// LEO to a higher circular orbit: 1000 kg, 0.5 N, Isp 2000 s, 50 revolutions.
EarthProblem circularSpiral() {
    return EarthProblem(State(7000e3, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu), 1000.0, 0.5, 2000.0, 42164e3, 50.0);
}

// In physical units along the whole file: the mass falls linearly in time at Fth/g0Isp, the velocity as the rocket
// equation says (a = μ/v²), the orbit stays circular and equatorial, and the longitude is the one the closed form
// sweeps.
TEST(PropagateDriver, CircularSpiralInPhysicalUnitsFollowsTheRocketEquation) {
    EarthProblem problem = circularSpiral();
    problem.context.outputFilename = filePath("kep");
    problem.context.outputFormat = D_KEPLERIAN;
    problem.context.outputNbOfPoints = 10;
    std::array<double, STATE_SIZE> final;
    final.fill(-1.0);
    captureMessages();
    const int result = propagateTransfer(problem.definition, problem.context, false, guessOf(problem.context),
                                         final.data(), problem.units);
    EXPECT_EQ(capturedMessages(), "");
    ASSERT_EQ(result, 1);

    const spiral::CircularSpiral truth{earthMu, 7000e3, 1000.0, 0.5, problem.exhaustVelocity()};
    const trajectory::Text text = trajectory::read(problem.context.outputFilename);
    ASSERT_GT(text.rows.size(), 400u);
    for (size_t i = 0; i < text.rows.size(); ++i) {
        const auto& row = text.rows[i];
        const double t = row[0] * secondsPerDay, m = row[7];
        EXPECT_TRUE(nearMixed(m, truth.mass(t), 1e-9, 0.0)) << "line " << i;
        EXPECT_TRUE(nearMixed(row[1], truth.sma(m), 0.0, 1e-9)) << "line " << i;
        EXPECT_LT(row[2], 1e-12) << "line " << i;
        EXPECT_EQ(row[3], 0.0) << "line " << i;
        EXPECT_TRUE(nearMixed(row[6], truth.longitude(m) * 180.0 / pi, 1e-6, 1e-8)) << "line " << i;
    }
    EXPECT_EQ(text.rows.front()[0], 0.0);
    EXPECT_TRUE(nearMixed(text.rows.back()[6], 50.0 * 360.0, 0.0, 1e-12));

    // The final vector: a in metres and mass in kilograms, the rest as propagated.
    const auto& last = text.rows.back();
    EXPECT_TRUE(nearMixed(final[SMA], last[1], 0.0, 1e-14));
    EXPECT_TRUE(nearMixed(final[MASS], last[7], 0.0, 1e-14));
    EXPECT_TRUE(nearMixed(final[LONGITUDE], problem.theta, 0.0, 1e-12));
    EXPECT_TRUE(nearMixed(final[TIME] * problem.units[UNIT_TIME_SCALE], last[0] * secondsPerDay, 1e-5, 0.0));
}

// The Cartesian file of a run and the equinoctial file of the same run describe the same orbits: the position and the
// velocity (metres per second) give back the elements, the energy −μ/2a, and the sample's longitude as the mean
// longitude of the position.
TEST(PropagateDriver, CartesianFileMatchesTheEquinoctialFileOfTheSameRun) {
    EarthProblem problem(State(24396e3, 0.72, 0.12, 3.0, 0.5, 0.0, nullptr, earthMu), 1500.0, 0.35, 2000.0, 42164e3,
                         5.0);
    problem.context.setInitialGuess(1.0, 0.3, -0.1, 0.2, 0.05, problem.theta, 0.0);
    problem.context.outputNbOfPoints = 16;
    const std::string cartesian = filePath("car"), equinoctial = filePath("eq");
    problem.context.outputFilename = cartesian;
    problem.context.outputFormat = D_CARTESIAN;
    ASSERT_EQ(
        propagateTransfer(problem.definition, problem.context, false, guessOf(problem.context), nullptr, problem.units),
        1);
    problem.context.outputFilename = equinoctial;
    problem.context.outputFormat = D_EQUINOCTIAL;
    ASSERT_EQ(
        propagateTransfer(problem.definition, problem.context, false, guessOf(problem.context), nullptr, problem.units),
        1);

    const trajectory::Text c = trajectory::read(cartesian), q = trajectory::read(equinoctial);
    ASSERT_EQ(c.rows.size(), q.rows.size());
    ASSERT_GT(c.rows.size(), 70u);
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const auto& cr = c.rows[i];
        const auto& qr = q.rows[i];
        EXPECT_EQ(cr[0], qr[0]);
        EXPECT_EQ(cr[7], qr[7]);
        const truth::Vec3 r{cr[1], cr[2], cr[3]}, v{cr[4], cr[5], cr[6]};
        const double a = qr[1], ex = qr[2], ey = qr[3];
        const double energy = 0.5 * truth::dot(v, v) - earthMu / truth::norm(r);
        EXPECT_TRUE(nearMixed(energy, -earthMu / (2.0 * a), 0.0, 1e-11)) << "line " << i;
        const double e2 = ex * ex + ey * ey;
        EXPECT_TRUE(nearMixed(truth::norm(truth::cross(r, v)), std::sqrt(earthMu * a * (1.0 - e2)), 0.0, 1e-11))
            << "line " << i;

        const truth::Equinoctial back = truth::fromCartesian(r, v, earthMu);
        EXPECT_TRUE(nearMixed(back.ex, ex, 1e-11, 0.0)) << "line " << i;
        EXPECT_TRUE(nearMixed(back.ey, ey, 1e-11, 0.0)) << "line " << i;
        EXPECT_TRUE(nearMixed(back.hx, qr[4], 1e-11, 0.0)) << "line " << i;
        EXPECT_TRUE(nearMixed(back.hy, qr[5], 1e-11, 0.0)) << "line " << i;
        // True longitude of the position → mean longitude through the classical anomalies.
        const double e = std::sqrt(e2), perigee = std::atan2(ey, ex);
        const double nu = back.L - perigee;
        const double E =
            2.0 * std::atan2(std::sqrt(1.0 - e) * std::sin(nu / 2.0), std::sqrt(1.0 + e) * std::cos(nu / 2.0));
        const double meanLongitude = E - e * std::sin(E) + perigee;
        EXPECT_LT(std::fabs(truth::angleDifference(meanLongitude, qr[6] * pi / 180.0)), 1e-9) << "line " << i;
    }
}

TEST(PropagateDriver, VerboseRunPrintsTheStartAndTheWriting) {
    EarthProblem problem = circularSpiral();
    problem.context.outputFilename = filePath("kep");
    problem.context.outputFormat = D_KEPLERIAN;
    captureMessages();
    ASSERT_EQ(
        propagateTransfer(problem.definition, problem.context, true, guessOf(problem.context), nullptr, problem.units),
        1);
    const std::string output = capturedMessages();

    // S0: a and mass divided by their units, the guess, θ; L, λL and t zero.
    const double start[scriptVectorSize] = {
        7000e3 / problem.units[UNIT_LENGTH], 0, 0, 0, 0, 0, 1000.0 / 1000.0, 1, 0, 0, 0, 0, 0, 0, problem.theta, 0};
    char line[256];
    std::snprintf(line, sizeof line, "Propagating: theta0=0. thetaf=%f, format=%d\n", problem.theta, 1);
    std::string expected = line;
    expected += "S0 = [";
    for (double value : start) {
        std::snprintf(line, sizeof line, "%18.12f ", value);
        expected += line;
    }
    expected += "]\nWriting trajectory to file\n";
    EXPECT_EQ(output, expected);

    // Without a file name there is no writing, and no line about it.
    problem.context.outputFilename.clear();
    captureMessages();
    ASSERT_EQ(
        propagateTransfer(problem.definition, problem.context, true, guessOf(problem.context), nullptr, problem.units),
        1);
    EXPECT_EQ(capturedMessages().find("Writing trajectory"), std::string::npos);
}

TEST(PropagateDriver, PropagationErrorGivesZeroAndNoFile) {
    EarthProblem problem = circularSpiral();
    problem.context.setInitialGuess(0.0, 0.0, 0.0, 0.0, 0.0, problem.theta, 0.0); // no thrust direction: NaN command
    problem.context.outputFilename = filePath("none");
    std::remove(problem.context.outputFilename.c_str());
    std::array<double, STATE_SIZE> final;
    final.fill(-1.0);
    captureMessages();
    const int result = propagateTransfer(problem.definition, problem.context, false, guessOf(problem.context),
                                         final.data(), problem.units);
    const std::string output = capturedMessages();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(output.rfind("Command contains NaN!", 0), 0u) << output;
    const std::string ending = "Exception during propagation\n";
    ASSERT_GE(output.size(), ending.size());
    EXPECT_EQ(output.substr(output.size() - ending.size()), ending);
    EXPECT_FALSE(std::ifstream(problem.context.outputFilename).good());
    // The buffer receives what the propagator holds: nothing was accepted, so zeros.
    for (double value : final)
        EXPECT_EQ(value, 0.0);
}

// A file that cannot be created or has no format is found before anything is propagated: the final vector stays as
// it was.
TEST(PropagateDriver, UnwritableFileIsReportedAsAFailureBeforePropagating) {
    EarthProblem problem = circularSpiral();
    struct Case {
        std::string path;
        int format;
    };
    for (const Case& c : {Case{::testing::TempDir() + "no-such-folder/trajectory.txt", D_KEPLERIAN},
                          Case{filePath("none"), 0}, Case{filePath("three"), 3}}) {
        problem.context.outputFilename = c.path;
        problem.context.outputFormat = static_cast<DYNAMICALMODEL_TYPE>(c.format);
        std::array<double, STATE_SIZE> final;
        final.fill(-1.0);
        captureMessages();
        EXPECT_EQ(propagateTransfer(problem.definition, problem.context, false, guessOf(problem.context), final.data(),
                                    problem.units),
                  outputFailure)
            << c.path;
        EXPECT_EQ(capturedMessages(), "   Failed writing solution to file!\n");
        EXPECT_EQ(final[MASS], -1.0);
        EXPECT_FALSE(std::ifstream(c.path).good()) << c.path;
    }
}

// Regression: a failed write went unnoticed and the result was that of a written file.
TEST(PropagateDriver, AFailedWriteIsReportedAndLeavesNoFile) {
    EarthProblem problem = circularSpiral();
    problem.context.outputFilename = filePath("full");
    std::remove(problem.context.outputFilename.c_str());
    captureMessages();
    int result;
    {
        const FileSizeLimit full(10000); // a few dozen of the 500 lines
        result = propagateTransfer(problem.definition, problem.context, false, guessOf(problem.context), nullptr,
                                   problem.units);
    }
    EXPECT_EQ(capturedMessages(), "   Failed writing solution to file!\n");
    EXPECT_EQ(result, outputFailure);
    EXPECT_FALSE(std::ifstream(problem.context.outputFilename).good());
}

// Requests for more samples than the limits allow are refused before anything is propagated or written; the limits
// themselves are accepted.
TEST(PropagateDriver, AbsurdSampleRequestsAreRefusedBeforePropagating) {
    struct Case {
        int perRevolution;
        double revolutions;
        const char* message;
    };
    const Case cases[] = {
        {maximumSamplesPerRevolution + 1, 50.0,
         "Trajectory not sampled: 10001 samples per revolution asked, at most 10000 allowed\n"},
        {1000000, 50.0, "Trajectory not sampled: 1000000 samples per revolution asked, at most 10000 allowed\n"},
        {maximumSamplesPerRevolution, 150.0,
         "Trajectory not sampled: 10000 samples per revolution over 150.0 revolutions make 1.5e+06 samples, at most "
         "1e+06 allowed (at most 6666 per revolution here)\n"},
    };
    for (const Case& c : cases) {
        EarthProblem problem(State(7000e3, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu), 1000.0, 0.5, 2000.0, 42164e3,
                             c.revolutions);
        problem.context.outputFilename = filePath("refused");
        problem.context.outputNbOfPoints = c.perRevolution;
        std::remove(problem.context.outputFilename.c_str());
        std::array<double, STATE_SIZE> final;
        final.fill(-1.0);
        captureMessages();
        EXPECT_EQ(propagateTransfer(problem.definition, problem.context, false, guessOf(problem.context), final.data(),
                                    problem.units),
                  outputFailure)
            << c.perRevolution;
        EXPECT_EQ(capturedMessages(), c.message);
        EXPECT_EQ(final[MASS], -1.0);
        EXPECT_FALSE(std::ifstream(problem.context.outputFilename).good());
    }

    EXPECT_TRUE(acceptSampling(maximumSamplesPerRevolution, 0.0));
    EXPECT_TRUE(acceptSampling(maximumSamplesPerRevolution, maximumSampleCount / maximumSamplesPerRevolution));
    EXPECT_TRUE(acceptSampling(0, 1e9)); // every step: bounded by the step limit

    // Without a file nothing is sampled, so nothing is refused.
    EarthProblem problem = circularSpiral();
    problem.context.outputNbOfPoints = 1000000;
    EXPECT_EQ(
        propagateTransfer(problem.definition, problem.context, false, guessOf(problem.context), nullptr, problem.units),
        1);

    EXPECT_TRUE(acceptSampling(maximumSamplesPerRevolution, 0.0));
    EXPECT_TRUE(acceptSampling(maximumSamplesPerRevolution, maximumSampleCount / maximumSamplesPerRevolution));
    EXPECT_TRUE(acceptSampling(0, 1e9)); // every step: bounded by the step limit
}

} // namespace
