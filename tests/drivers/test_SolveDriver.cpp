// What a solve reports when the propagation of its solution or its outputs fail, and the samples it hands out.
#include "drivers/SolveDriver.hpp"

#include "control/AveragedProblemNlp.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "drivers/PropagateDriver.hpp"
#include "drivers/ResultCodes.hpp"
#include "drivers/ShootingSetup.hpp"
#include "dynamics/StateLayout.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "propagation/SampleCollector.hpp"
#include "tests/support/FileSizeLimit.hpp"
#include "tests/support/Tolerance.hpp"

#include "tests/support/CapturedMessages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr double earthMu = 3.986004418e14;
constexpr double g0 = 9.80665;

std::string filePath(const std::string& name) {
    return ::testing::TempDir() + "solve_driver_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "_" + name + ".txt";
}

// A coplanar raise between circular orbits, 7000 km to 9000 km, that the Newton solver finds from a tangential guess
// in a fraction of a second: 1000 kg, 0.5 N, Isp 3000 s.
struct Raise {
    Raise() {
        definition.mu = earthMu;
        definition.radius = 6378137.0;
        definition.spacecraft = SpacecraftData("test", ThrusterData(0.5, 3000.0 * g0), 1000.0);
        definition.state0 = State(7000e3, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
        definition.state0.mass = 1000.0;
        definition.statef = State(9000e3, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
        definition.constraintType = C_ORBIT;
        context.rTol = 1e-10;
        // A tangential spiral sweeps a longitude of about |(a0/a1)^-2 - 1| / (4ε), and θ is ε times it.
        const double theta = std::fabs(std::pow(7000.0 / 9000.0, -2.0) - 1.0) / 4.0;
        context.setInitialGuess(0.5, 0.0, 0.0, 0.0, 0.0, theta, -0.3);
    }

    int solve(SampleSink* samples = nullptr) {
        captureMessages();
        const int result = solveTransfer(definition, context, solution, false, samples);
        output = capturedMessages();
        return result;
    }

    LtProblemDefinition definition;
    LtProblemContext context;
    LtProblemSolution solution;
    std::string output;
};

// Fails after a number of samples, as a sink that runs out of memory does.
class FailingSink final : public SampleSink {
public:
    explicit FailingSink(int samples) : left_(samples) {}
    void take(const TrajectorySample&) override {
        if (--left_ < 0)
            throw std::bad_alloc();
    }

private:
    int left_;
};

// The samples of a solve end where its solution record does: the final mass and time of flight, the target orbit.
TEST(SolveDriver, SamplesOfASolveEndWithItsSolution) {
    Raise raise;
    SampleCollector samples;
    ASSERT_EQ(raise.solve(&samples), 0) << raise.output;
    ASSERT_GT(samples.size(), 100u);
    const auto last = [&](const char* name) {
        for (int k = 0; k < sampleColumn::count; ++k)
            if (std::string(sampleColumn::names[k]) == name)
                return samples.value(samples.size() - 1, k);
        ADD_FAILURE() << name;
        return 0.0;
    };
    EXPECT_TRUE(nearMixed(last("mass_kg"), raise.solution.finalMass, 0.0, 1e-14));
    EXPECT_TRUE(nearMixed(last("t_days"), raise.solution.duration, 0.0, 1e-6));
    EXPECT_TRUE(nearMixed(last("a_m"), 9000e3, 0.0, 1e-8));
    EXPECT_TRUE(nearMixed(last("L_rad"), raise.solution.finalLongitude, 0.0, 1e-12));
    EXPECT_EQ(samples.value(0, sampleColumn::TIME), 0.0);
}

// A solve announces the samples of its trajectory before handing them over, so that a sink keeping them makes room
// once: as many as come, give or take the run's start, its end and a rounding. Samples at every step are not known
// ahead and are not announced.
TEST(SolveDriver, AnnouncesTheSamplesItHandsOver) {
    struct CountingSink final : SampleSink {
        void expect(std::size_t samples) override { announced.push_back(samples); }
        void take(const TrajectorySample&) override { ++taken; }
        std::vector<std::size_t> announced;
        std::size_t taken = 0;
    };
    for (int perRevolution : {0, 7, 40}) {
        Raise raise;
        raise.context.outputNbOfPoints = perRevolution;
        CountingSink sink;
        ASSERT_EQ(raise.solve(&sink), 0) << raise.output;
        ASSERT_GT(sink.taken, 10u) << perRevolution;
        if (perRevolution == 0) {
            EXPECT_TRUE(sink.announced.empty());
            continue;
        }
        ASSERT_EQ(sink.announced.size(), 1u) << perRevolution;
        EXPECT_GE(sink.announced[0], sink.taken) << perRevolution;
        EXPECT_LE(sink.announced[0], sink.taken + 3) << perRevolution;
    }
}

// Regression: a final propagation that raised was swallowed, and the solve reported the state where it stopped as
// the transfer.
TEST(SolveDriver, AFailedFinalPropagationFailsTheSolve) {
    Raise raise;
    FailingSink sink(50);
    EXPECT_EQ(raise.solve(&sink), -1);
    EXPECT_EQ(raise.solution.res, resultcode::finalPropagationFailed);
    EXPECT_EQ(raise.solution.duration, 0.0);
    EXPECT_NE(raise.output.find("Exception during propagation\n"), std::string::npos) << raise.output;
    EXPECT_NE(raise.output.find("No solution: the propagation of the converged solution failed (result 0)\n"),
              std::string::npos)
        << raise.output;
}

// Regression: the report was written without a check, and a solve whose report was lost returned 0. Then: an output
// folder that refuses the files discarded the solution after the whole solve. Now the files are tried before solving,
// and the failure names the file and the system's reason.
TEST(SolveDriver, OutputsThatCannotBeWrittenFailTheSolveBeforeItRuns) {
    const std::string missing = ::testing::TempDir() + "no-such-folder/";
    for (const bool report : {true, false}) {
        Raise raise;
        (report ? raise.context.reportFilename : raise.context.outputFilename) = missing + "file.txt";
        const std::string other = filePath("other");
        std::remove(other.c_str());
        (report ? raise.context.outputFilename : raise.context.reportFilename) = other;
        EXPECT_EQ(raise.solve(), -1);
        EXPECT_EQ(raise.solution.res, resultcode::outputFailed);
        EXPECT_EQ(raise.solution.evaluations, 0) << "nothing solved";
        EXPECT_EQ(raise.solution.failure, "cannot write " + missing + "file.txt: No such file or directory");
        EXPECT_EQ(raise.output, "   Failed writing solution to file!\n   " + raise.solution.failure + "\n");
        EXPECT_FALSE(std::ifstream(other).good()); // no file of a failed solve
    }
}

// A file that fails while it is written (a file-size limit stands in for a full disk) loses the file only: the
// record holds the solution, the samples have it, and the failure says what was not written and why.
TEST(SolveDriver, AFileThatFailsAfterTheSolveKeepsTheSolution) {
    Raise raise;
    raise.context.outputFilename = filePath("trajectory");
    raise.context.outputNbOfPoints = 100;
    SampleCollector samples;
    {
        const FileSizeLimit full(2000);
        EXPECT_EQ(raise.solve(&samples), -1);
    }
    EXPECT_EQ(raise.solution.res, resultcode::outputFailed);
    EXPECT_EQ(raise.solution.failure, "cannot write " + raise.context.outputFilename + ": File too large");
    EXPECT_GT(raise.solution.duration, 0.0);
    EXPECT_GT(raise.solution.dm, 0.0);
    ASSERT_GT(samples.size(), 10u);
    EXPECT_NEAR(samples.value(samples.size() - 1, sampleColumn::SMA), 9000e3, 1.0);
    EXPECT_FALSE(std::ifstream(raise.context.outputFilename).good());
}

// Too many samples per revolution are refused before anything is solved; the total is checked once the number of
// revolutions is known. Without an output nothing is sampled and nothing refused.
TEST(SolveDriver, AbsurdSampleRequestsAreRefused) {
    Raise raise;
    raise.context.outputNbOfPoints = 1000000;
    raise.context.outputFilename = filePath("trajectory");
    EXPECT_EQ(raise.solve(), -1);
    EXPECT_EQ(raise.solution.res, resultcode::outputFailed);
    EXPECT_EQ(raise.output, "Trajectory not sampled: 1000000 samples per revolution asked, at most 10000 allowed\n");
    EXPECT_EQ(raise.solution.failure,
              "trajectory not sampled: 1000000 samples per revolution asked, at most 10000 allowed");
    // Once the revolutions are known, the total: the limit passed and the largest density that passes it.
    raise.context.outputNbOfPoints = 10000;
    EXPECT_EQ(raise.solve(), -1);
    EXPECT_EQ(raise.solution.res, resultcode::outputFailed);
    EXPECT_NE(raise.solution.failure.find("samples, at most 1e+06 allowed (at most "), std::string::npos)
        << raise.solution.failure;
    raise.context.outputNbOfPoints = 1000000;
    SampleCollector samples;
    raise.context.outputFilename.clear();
    EXPECT_EQ(raise.solve(&samples), -1);
    EXPECT_EQ(samples.size(), 0u);

    EXPECT_EQ(raise.solve(), 0);
}

// A minimum-time transfer with eclipses is optimal end to end: the sensitivities of its time of flight to the target's
// semi-major axis and to the initial mass, by central differences of transfers solved anew, are its costates, taken
// with the time costate at its final value −1 (the solve starts it at −1; the costates scale together). The raise is
// equatorial at the March equinox of 2026, in the shadow on every revolution while the Sun moves out of the plane.
TEST(SolveDriver, CostatesOfAnEclipseTransferAreTheSensitivitiesOfItsTimeOfFlight) {
    const auto solve = [](double targetSma, double mass, LtProblemSolution& solution) {
        Raise raise;
        raise.definition.spacecraft = SpacecraftData("test", ThrusterData(1.0, 3000.0 * g0), mass);
        raise.definition.state0 = State(8000e3, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
        raise.definition.state0.mass = mass;
        raise.definition.statef = State(targetSma, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
        raise.definition.eclipses = true;
        raise.definition.epoch = 2461120.11;
        raise.context.automaticGuess = true;
        EXPECT_EQ(raise.solve(), 0);
        solution = raise.solution;
        return raise.definition;
    };
    const double targetSma = 10000e3, mass = 200.0;
    LtProblemSolution solution;
    const LtProblemDefinition definition = solve(targetSma, mass, solution);
    ASSERT_GT(solution.shadowDuration, 0.2 * solution.duration);

    // The final costates, from one more shooting propagation of the solution.
    ShootingSetup setup = buildShooting(definition, false);
    double residuals[AveragedProblemNlp::unknownCount];
    AveragedProblemNlp::Unknowns unknowns = solution.solution;
    ASSERT_EQ(setup.problem->computeFunction(AveragedProblemNlp::unknownCount, unknowns.data(), residuals), 0);
    const auto& final = setup.problem->lastFinalState();
    const double normalisation = -1.0 / final[LAMBDA_TIME];
    const double daysPerTime = solution.scales[UNIT_TIME_SCALE] / 86400.0;
    const double predictedBySma = daysPerTime * normalisation * final[LAMBDA_SMA] / solution.scales[UNIT_LENGTH];
    const double predictedByMass = -daysPerTime * normalisation * unknowns[5] / solution.scales[UNIT_MASS];

    const auto difference = [&](double da, double dm) {
        LtProblemSolution up, down;
        solve(targetSma + da, mass + dm, up);
        solve(targetSma - da, mass - dm, down);
        return (up.duration - down.duration) / (2.0 * (da + dm));
    };
    // The time costate ends 2e-4 away from where it starts: the agreement below needs it.
    EXPECT_TRUE(nearMixed(difference(2e3, 0.0), predictedBySma, 0.0, 1e-6));
    EXPECT_TRUE(nearMixed(difference(0.0, 0.05), predictedByMass, 0.0, 1e-6));
}

} // namespace
