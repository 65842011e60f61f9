/*
 * Checks the text the NLEQ1 monitor prints. The solver runs on a one-unknown Newton problem at
 * several monitor and solution levels, and some tests call Nleq1Monitor members directly. Output
 * is collected between captureMessages() and capturedMessages() and compared with expected strings
 * built from the shared pieces below, so a change to one piece's format shows up in every test
 * that uses it.
 */
#include "solvers/Nleq1Monitor.hpp"

#include "Nleq1TestProblems.hpp"

#include "tests/support/CapturedMessages.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// x^2 - 4 = 0 from x = 3 with its exact Jacobian and RTOL 1e-4. Every damping factor is 1, so the printed levels
// are those of plain Newton: x = 3, 2.1667, 2.00641, 2.0000102 with |f| = 5, 0.694, 0.0257, 4.1e-05; the scaled
// corrections |dx| / max(1, mean of the last two |x|) are 0.278, 0.062, 0.00307, and the simplified corrections at
// the trial points, scaled alike, 0.0386, 0.00229, 4.89e-06.
std::string runSquareRoot(int monLevel, int solLevel) {
    // The residual and Jacobian callbacks return 0 for a successful evaluation.
    FunctionSystem system(
        1,
        [](const double* x, double* f) {
            f[0] = x[0] * x[0] - 4.0;
            return 0;
        },
        [](int, const double* x, double* A) {
            A[0] = 2.0 * x[0];
            return 0;
        });
    Nleq1Options options;
    // With this setting the echo reports a Jacobian supplied by a user subroutine, and the
    // statistics count no function evaluations for the Jacobian.
    options.JACSOURCE = 1;
    options.MONLEVEL = monLevel;
    options.SOLLEVEL = solLevel;
    double x = 3.0;
    double xscal = 1.0;
    // Capture must start before the solve so the option echo, which is printed first, is included
    // in the returned text.
    captureMessages();
    // The relative tolerance 1e-4 is echoed below as "Prescribed relative 0.0001".
    const int code = solveNleq1(system, 1, &x, &xscal, 1e-4, options);
    const std::string output = capturedMessages();
    // The return code is checked here, so every test built on this helper also requires success.
    EXPECT_EQ(code, 0);
    return output;
}

// The workspace lines show used over declared as a percentage: 73 / 250 = 29.2 and 50 / 57 = 87.7.
const std::string echo = "   N L E Q 1  *****  V e r s i o n  2 . 3 ***\n"
                         " Newton-Method for the solution of nonlinear systems\n"
                         " Real    Workspace declared as       250 is used up to        73 ( 29.2 percent)\n"
                         " Integer Workspace declared as        57 is used up to        50 ( 87.7 percent)\n"
                         " N =    1\n"
                         " Prescribed relative     0.0001\n"
                         " The Jacobian is supplied by a user subroutine\n"
                         " The Jacobian will be stored in full\n"
                         " Automatic row scaling of the Jacobian is allowed\n"
                         " Rank-1 updates are inhibited\n"
                         " Problem is specified as being mildly nonlinear\n"
                         " Bounded damping strategy is off\n"
                         " Maximum permitted number of iteration steps :     50\n";

// Printed only from monitor level 2 upward, between the echo and the iteration table.
const std::string dampingParameters = " Starting value for damping factor FCSTART =         1\n"
                                      " Minimum allowed damping factor    FCMIN   =    0.0001\n"
                                      " Rank-1 updates decision parameter SIGMA   =     1e+05\n";

// The column header is printed once, before the first iterate line.
const std::string header = "******************************************************************\n"
                           "        It        Normf           Normx         Damp.Fct.   New\n";

// Three steps take x = 3 to the root, and the achieved accuracy is the last scaled simplified
// correction, 4.89e-06.
const std::string result = " Solution of nonlinear system of equations obtained within   3 iteration steps\n"
                           " Achieved relative accuracy   4.89e-06\n";

// Four function evaluations, one at each of x0 to x3, and three Jacobians, one per step; no
// corrector steps or rank-1 rejections occur because every damping factor is accepted at 1.
const std::string statistics = "   ******  Statistics *     NLEQ1 *******\n"
                               "   ***  Newton iterations :        3  ***\n"
                               "   ***  Corrector steps   :        0  ***\n"
                               "   ***  Rejected rk-1 st. :        0  ***\n"
                               "   ***  Jacobian eval.    :        3  ***\n"
                               "   ***  Function eval.    :        4  ***\n"
                               "   ***  ...  for Jacobian :        0  ***\n"
                               "   *************************************\n";

// Level 1 with solution level 0 prints no per-iteration lines at all.
TEST(Nleq1Monitor, Level1EchoesOptionsResultAndStatistics) {
    EXPECT_EQ(runSquareRoot(1, 0), echo + result + statistics);
}

TEST(Nleq1Monitor, Level2AddsTheIterateLines) {
    // Iterate 0 has no damping factor, and the last line has no New column. On that line the '*'
    // marks a Normx taken from the simplified correction, 4.89e-06, rather than the ordinary
    // correction.
    EXPECT_EQ(runSquareRoot(2, 0), echo + dampingParameters + header +
                                       "         0              5           0.278                  0\n"
                                       "         1          0.694           0.062      1.00000     0\n"
                                       "         2         0.0257         0.00307      1.00000     0\n"
                                       "         3        4.1e-05    *   4.89e-06      1.00000\n" +
                                       result + statistics);
}

TEST(Nleq1Monitor, Level3AddsTrialLinesAndSolutionOutput) {
    // At level 3 each step first prints a '*' trial line with the simplified correction (0.0386,
    // then 0.00229) and then the accepted iterate line, so iterate 2 appears twice. Those iterate
    // lines leave the damping column blank. Solution level 1 inserts the initial data after the
    // first trial line, plus a solution block after the result.
    EXPECT_EQ(runSquareRoot(3, 1), echo + dampingParameters + header +
                                       "         0              5           0.278                  0\n"
                                       "         1          0.694    *     0.0386      1.00000\n"
                                       "  Start data:\n"
                                       "  N =     1\n"
                                       "  Format: iteration-number, (x[I],i=1,...N)  Normf , Normx \n"
                                       "  Initial data:\n"
                                       "     0\n"
                                       "                  3.0000000000 \n"
                                       "                             5       0.2777777778\n"
                                       "         1          0.694           0.062                  0\n"
                                       "         2         0.0257    *    0.00229      1.00000\n"
                                       "         2         0.0257         0.00307                  0\n"
                                       "         3        4.1e-05    *   4.89e-06      1.00000\n" +
                                       result +
                                       "  Solution data:\n"
                                       "     3\n"
                                       "                  2.0000000327 \n"
                                       "               4.096020972e-05     0.003067288958\n"
                                       "  End data:\n" +
                                       statistics);
}

TEST(Nleq1Monitor, MixedOutputFramesTheMonitorLines) {
    // Each call below prints a frame, its own column header, its line and a closing frame, so
    // consecutive calls give two frames back to back.
    const std::string frame = "****************************************************************\n";
    Nleq1Monitor level2(2, 2, 1, true, 0);
    captureMessages();
    // Arguments map to It 4, Normf 0.5, Normx 0.25, damping 0.75000 (five decimals) and New 1. The
    // trial line's character argument ('+') appears between the Normf and Normx columns.
    level2.iterateLine(4, 0.5, 0.25, 0.75, 1);
    level2.trialLine(5, 0.125, '+', 0.0625, 0.5);
    EXPECT_EQ(capturedMessages(), frame + "        It       Normf          Normx         Damp.Fct.   New\n" +
                                      "         4            0.5            0.25      0.75000     1\n" + frame + frame +
                                      "        It       Normf          Normx        Damp.Fct.\n" +
                                      "         5          0.125    +     0.0625      0.50000\n" + frame);

    // At level 3 the iterate line and its header drop the damping factor and keep only New.
    Nleq1Monitor level3(2, 3, 1, true, 0);
    captureMessages();
    level3.iterateLine(4, 0.5, 0.25, 0.75, 1);
    EXPECT_EQ(capturedMessages(), frame + "        It       Normf          Normx                    New\n" +
                                      "         4            0.5            0.25                  1\n" + frame);
}

TEST(Nleq1Monitor, SolutionFormats) {
    const double v[2] = {1.5, -0.25};
    Nleq1Monitor plain(2, 0, 2, false, 0);
    captureMessages();
    // The first argument 1, 2 or 4 selects the initial, intermediate or final block, and the third
    // is the number printed above the values. Only the initial block adds the Start data preamble,
    // and only the final block is followed by End data.
    plain.solution(1, v, 0, 3.0, 8.0); // Normx = sqrt(8 / 2) = 2
    // sqrt(0.5 / 2) = 0.5.
    plain.solution(2, v, 1, 0.5, 0.5);
    // A zero sum gives Normx 0.
    plain.solution(4, v, 2, 0.25, 0.0);
    EXPECT_EQ(capturedMessages(), "  Start data:\n  N =     2\n"
                                  "  Format: iteration-number, (x[I],i=1,...N)  Normf , Normx \n"
                                  "  Initial data:\n"
                                  "     0\n"
                                  "                  1.5000000000      -0.2500000000 \n"
                                  "                             3                  2\n"
                                  "  Intermediate data:\n"
                                  "     1\n"
                                  "                  1.5000000000      -0.2500000000 \n"
                                  "                           0.5                0.5\n"
                                  "  Final data:\n"
                                  "     2\n"
                                  "                  1.5000000000      -0.2500000000 \n"
                                  "                          0.25                  0\n"
                                  "  End data:\n");

    // With the last constructor argument 1 the block starts with "&data" and the printed number,
    // and each value is on its own line. Normx is sqrt(2 / 2) = 1.
    Nleq1Monitor dataBlock(2, 0, 1, false, 1);
    captureMessages();
    dataBlock.solution(3, v, 7, 0.5, 2.0);
    EXPECT_EQ(capturedMessages(), "&data     7\n"
                                  "            1.5000000000 \n"
                                  "     -0.2500000000 \n"
                                  "               0.5                  1\n"); // a line, ended

    // With the last constructor argument 2, solution() prints nothing.
    Nleq1Monitor silent(2, 0, 1, false, 2);
    captureMessages();
    silent.solution(1, v, 0, 0.5, 2.0);
    EXPECT_EQ(capturedMessages(), "");
}

TEST(Nleq1Monitor, DebugBlocks) {
    captureMessages();
    // These members are static and need no monitor instance. ALPHA and the constants print with
    // two decimals, so 0.125 appears as 0.12.
    Nleq1Monitor::orderBlock(2, 1.5, 0.25, 0.125, 1.75, -0.5);
    // Values print in pairs in argument order: FCPRI, FC, then FCA, DMYPRI, then FCNUMP, FCDNM.
    Nleq1Monitor::aPriori(0.5, 1.0, 0.25, 2.0, 3.0, 4.0);
    // The first argument becomes the number in the heading "corrector setting 1".
    Nleq1Monitor::correctorSetting(1, 0.5);
    EXPECT_EQ(capturedMessages(), " ** ICONV: 2  ALPHA:      1.50\n"
                                  "    CONST-ALPHA:      0.25  CONST-LIN:      0.12 **\n"
                                  " ** ALPHA-POST:      1.75 CHECK:     -0.50*************************\n"
                                  " +++ apriori estimate +++', \n"
                                  " FCPRI  =                0.5  FC     =                  1\n"
                                  " FCA    =               0.25  DMYPRI =                  2\n"
                                  " FCNUMP =                  3  FCDNM  =                  4\n"
                                  " ++++++++++++++++++++++++\n"
                                  " +++ corrector setting 1 +++\n"
                                  " FC     =                0.5\n"
                                  " +++++++++++++++++++++++++++\n");
}

} // namespace
