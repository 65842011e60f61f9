/*
 * Exercises writeSolutionReport and summaryFileName on files in the test temporary folder. The
 * fixture gives each test its own report name, a fixed definition, solution and scales, and
 * removes the report and its summary afterwards, so every test starts with no file. One test pins
 * the whole text to the byte. The others change one input at a time (the constraint type, the last
 * scale, the epoch, the destination or a file-size limit) and check the returned flag, the fault
 * text and what is left on disk.
 */
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "problem/SolutionReport.hpp"
#include "tests/support/FileSizeLimit.hpp"
#include "tests/support/ReadFile.hpp"

#include "tests/support/CapturedMessages.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct SolutionReportTest : ::testing::Test {
    void SetUp() override {
        // One file per test: ctest runs the tests of this fixture in parallel processes.
        context.reportFilename = ::testing::TempDir() + "solution_report_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        // Removes a report left under the same name by an interrupted earlier run, so a test never
        // reads stale text.
        std::remove(context.reportFilename.c_str());
        definition.constraintType = C_SMA_ECC_INC_AOP;
        solution.dm = 123.4567;
        solution.dvcost = 1762.0004;
        solution.duration = 91.98765;
        // The seventh unknown is 0.02·2π·10.3 = 1.29433617, printed as theta; divided by the 0.02
        // of scales[3] it is the expected 64.716809 rad longitude, which is 10.3 revolutions.
        solution.solution = {0.5, -0.25, 0.125, 1e-9, -2.0, -0.75, 0.02 * 6.283185307179586 * 10.3};
        // Only the first five elements appear in final_state; the sixth, 100.0, is not printed.
        solution.finalState = {42164137.123456, 1e-4, -2e-4, 3e-5, -4e-5, 100.0};
    }
    void TearDown() override {
        std::remove(context.reportFilename.c_str());
        // The summary goes too, since a successful write leaves one beside the report.
        std::remove(summaryFileName(context.reportFilename).c_str());
    }

    LtProblemContext context;
    LtProblemDefinition definition;
    LtProblemSolution solution;
    // scales[5] and scales[3] are the ones printed, as scale1 and scale2, in the shortest form:
    // 1.25e+06 and 0.02.
    std::array<double, 6> scales{4.2164e7, 3.986e14, 1500.0, 0.02, 3074.6, 1.25e6};
};

} // namespace

TEST_F(SolutionReportTest, WritesTheTwentySevenLinesByteForByte) {
    EXPECT_TRUE(writeSolutionReport(context, definition, scales, solution));
    // Rounding in the expected text: duration 91.98765 to three decimals gives 91.988, dm 123.4567
    // gives 123.457, and the 1e-9 of lambda_4 vanishes at eight decimals.
    EXPECT_EQ(readFile(context.reportFilename), "<solution>\n"
                                                "   <objective>MIN_TIME</objective>\n"
                                                "   <constraint>C_SMA_ECC_INC_AOP</constraint>\n"
                                                "   <longitude unit=rad>64.716809</longitude>\n"
                                                "   <revs>10.3</revs>\n"
                                                "   <tof unit=day>91.988</tof>\n"
                                                "   <dm unit=kg>123.457<dm>\n"
                                                "   <dv unit=m/s>1762.000</dv>\n"
                                                "   <unknown>\n"
                                                "      <lambda_1>0.50000000</lambda_1>\n"
                                                "      <lambda_2>-0.25000000</lambda_2>\n"
                                                "      <lambda_3>0.12500000</lambda_3>\n"
                                                "      <lambda_4>0.00000000</lambda_4>\n"
                                                "      <lambda_5>-2.00000000</lambda_5>\n"
                                                "      <lambda_6>-0.75000000</lambda_6>\n"
                                                "      <theta>1.29433617</theta>\n"
                                                "   </unknown>\n"
                                                "   <final_state>\n"
                                                "      <sma>42164137.123</sma>\n"
                                                "      <ex>0.00010000</ex>\n"
                                                "      <ey>-0.00020000</ey>\n"
                                                "      <hx>0.00003000</hx>\n"
                                                "      <hy>-0.00004000</hy>\n"
                                                "   </final_state>\n"
                                                "   <scale1>1.25e+06</scale1>\n"
                                                "   <scale2>0.02</scale2>\n"
                                                "</solution>\n");
}

TEST_F(SolutionReportTest, NamesEveryConstraintAndReplacesAnEarlierReport) {
    // Values 0 to 4 map to their names; 7, outside them, gives N/A.
    const std::pair<int, const char*> names[] = {{0, "C_ENERGY"},           {1, "C_ORBIT"},
                                                 {2, "C_SMA_ECC_INC"},      {3, "C_SMA_ECC_INC_AOP"},
                                                 {4, "C_SMA_ECC_INC_RAAN"}, {7, "N/A"}};
    for (const auto& [type, name] : names) {
        // The same file is written six times in a row, so each pass also checks that the previous
        // report was overwritten.
        definition.constraintType = static_cast<TerminalConstraintType>(type);
        writeSolutionReport(context, definition, scales, solution);
        const std::string report = readFile(context.reportFilename);
        EXPECT_NE(report.find(std::string("   <constraint>") + name + "</constraint>\n"), std::string::npos) << name;
        EXPECT_EQ(report.find("<solution>"), report.rfind("<solution>")); // replaced, not appended
    }
    // At 1.0 the shortest form keeps neither decimals nor an exponent.
    scales[5] = 1.0;
    writeSolutionReport(context, definition, scales, solution);
    EXPECT_NE(readFile(context.reportFilename).find("   <scale1>1</scale1>\n"), std::string::npos);
}

TEST_F(SolutionReportTest, AnUncreatableFileIsReportedToTheCallerOnly) {
    context.reportFilename = ::testing::TempDir() + "no-such-folder/report.txt";
    // Capture starts here, so an empty capture shows that the failure reached only the return
    // value.
    captureMessages();
    EXPECT_FALSE(writeSolutionReport(context, definition, scales, solution));
    EXPECT_EQ(capturedMessages(), "");
    // Nothing was created at the path.
    EXPECT_EQ(readFile(context.reportFilename), "");
}

// Regression: the report was written without a check, so a full disk gave a truncated report that looked written.
TEST_F(SolutionReportTest, AFullDiskIsAFailedReportThatLeavesNoFile) {
    // Caps file size at 200 bytes for this scope, far below the 27-line report, so the write fails
    // part-way.
    const FileSizeLimit full(200);
    EXPECT_FALSE(writeSolutionReport(context, definition, scales, solution));
    EXPECT_FALSE(std::ifstream(context.reportFilename).good());
}

// The start's date follows the lines readers count on; the summary goes beside the report under the report's name
// with .json, never the report's own name.
TEST_F(SolutionReportTest, AnEpochIsDatedAndTheSummaryGoesBesideTheReport) {
    definition.epoch = 2461120.1099288194; // 2026-03-20T14:38:17.850Z
    ASSERT_TRUE(writeSolutionReport(context, definition, scales, solution));
    const std::string report = readFile(context.reportFilename);
    // The epoch is the last line before the closing tag, right after scale2.
    EXPECT_EQ(report.substr(report.find("   <scale2>")),
              "   <scale2>0.02</scale2>\n   <epoch>2026-03-20T14:38:17.850Z</epoch>\n</solution>\n");
    const std::string summary = readFile(summaryFileName(context.reportFilename));
    EXPECT_NE(summary.find("\"epoch\": \"2026-03-20T14:38:17.850Z\""), std::string::npos) << summary;
    // A final .txt gives way to .json. A dot in a folder name or at the start of the name is kept,
    // and a name already ending in .json gets a second .json, so the summary never takes the
    // report's own name.
    const std::pair<const char*, const char*> names[] = {{"run/gto_report.txt", "run/gto_report.json"},
                                                         {"report", "report.json"},
                                                         {"run.d/report", "run.d/report.json"},
                                                         {"report.json", "report.json.json"},
                                                         {".report", ".report.json"}};
    for (const auto& [name, expected] : names)
        EXPECT_EQ(summaryFileName(name), expected) << name;
}

// A summary that cannot be written fails the report, naming the summary.
TEST_F(SolutionReportTest, ASummaryThatCannotBeWrittenFailsTheReport) {
    const std::string summary = summaryFileName(context.reportFilename);
    // A folder at the summary's name makes the summary unwritable while the report itself can
    // still be written.
    ASSERT_EQ(mkdir(summary.c_str(), 0700), 0);
    std::string fault;
    EXPECT_FALSE(writeSolutionReport(context, definition, scales, solution, &fault));
    // The fault reads "its summary", then the summary's path and the system's reason.
    EXPECT_EQ(fault, "its summary " + summary + ": Is a directory");
    rmdir(summary.c_str());
}
