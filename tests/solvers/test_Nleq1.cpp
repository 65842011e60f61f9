/*
 * Drives the damped Newton solver through solveNleq1 with option structs, and through Nleq1Call,
 * whose opt, iw and rw accessors read and write the option, integer and real work arrays before
 * and after a run. FunctionSystem pairs a residual with an optional Jacobian. It records every
 * residual point, difference-Jacobian evaluations included, and the number of Jacobian calls. The
 * tests cover convergence in each option mode and storage, damping, the return-code protocol of
 * user functions, iteration and order monitoring, input and workspace checks, the bookkeeping left
 * in the work arrays, and stepwise runs that pause with -1 and resume.
 */
#include "solvers/Nleq1.hpp"

#include "Nleq1TestProblems.hpp"
#include "tests/support/QuietSolverOptions.hpp"

#include "tests/support/CapturedMessages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace nleq1;

// Moré, Garbow, Hillstrom, Testing unconstrained optimization software (1981): root of Powell's badly scaled
// function.
constexpr double powellRoot[2] = {1.098159329699e-5, 9.106146739868};

// A named option change, applied to quietOptions before a run.
struct Case {
    const char* name;
    std::function<void(Nleq1Options&)> set;
};

// Each mode alters one option, and the Rosenbrock and Powell tests below must reach the same root
// in every one of them.
const std::vector<Case> solverModes = {
    {"program configuration", [](Nleq1Options&) {}},
    {"Jacobian by computeJacobian", [](Nleq1Options& o) { o.JACSOURCE = 1; }},
    {"Jacobian with feedback", [](Nleq1Options& o) { o.JACSOURCE = 3; }},
    {"Jacobian source 0 means 2", [](Nleq1Options& o) { o.JACSOURCE = 0; }},
    {"rank-1 updates", [](Nleq1Options& o) { o.RANK1 = true; }},
    {"highly nonlinear", [](Nleq1Options& o) { o.PROBTYPE = 3; }},
    {"extremely nonlinear, bounded damping", [](Nleq1Options& o) { o.PROBTYPE = 4; }},
    {"bounded damping on", [](Nleq1Options& o) { o.BOUNDDAMP = 1; }},
    {"no row scaling", [](Nleq1Options& o) { o.NOROWSCALE = true; }},
    {"order monitor stops at once", [](Nleq1Options& o) { o.ORDERMON = 3; }},
    {"no order monitor", [](Nleq1Options& o) { o.ORDERMON = 1; }},
};

TEST(Nleq1, RosenbrockInEveryMode) {
    for (const Case& mode : solverModes) {
        // A fresh system for each mode, so recorded points and counts start empty.
        FunctionSystem system = rosenbrock();
        Nleq1Options options = quietOptions();
        mode.set(options);
        // The usual start (-1.2, 1); the root is (1, 1).
        double x[2] = {-1.2, 1.0};
        double xscal[2] = {1.0, 1.0};
        EXPECT_EQ(solveNleq1(system, 2, x, xscal, 1e-10, options), 0) << mode.name;
        EXPECT_NEAR(x[0], 1.0, 1e-10) << mode.name;
        EXPECT_NEAR(x[1], 1.0, 1e-10) << mode.name;
    }
}

TEST(Nleq1, PowellBadlyScaledInEveryMode) {
    for (const Case& mode : solverModes) {
        FunctionSystem system = powellBadlyScaled();
        Nleq1Options options = quietOptions();
        mode.set(options);
        double x[2] = {0.0, 1.0};
        double xscal[2] = {1.0, 1.0};
        const int code = solveNleq1(system, 2, x, xscal, 1e-10, options);
        EXPECT_EQ(code, 0) << mode.name;
        // The first root component is about 1e-5, so its tolerance is tighter than the second's.
        EXPECT_NEAR(x[0], powellRoot[0], 1e-12) << mode.name;
        EXPECT_NEAR(x[1], powellRoot[1], 1e-9) << mode.name;
    }
}

// A circle meeting a line: F = (x1^2 + x2^2 - 2, x1 - x2), root (1, 1) near the start.
FunctionSystem circleAndLine() {
    return FunctionSystem(
        2,
        [](const double* x, double* f) {
            f[0] = x[0] * x[0] + x[1] * x[1] - 2.0;
            f[1] = x[0] - x[1];
            return 0;
        },
        [](int ld, const double* x, double* A) {
            A[0] = 2.0 * x[0];
            A[1] = 2.0 * x[1];
            A[ld] = 1.0;
            A[ld + 1] = -1.0;
            return 0;
        });
}

TEST(Nleq1, OrdinaryAndSimplifiedNewton) {
    struct Mode {
        const char* name;
        bool ordinary, simplified;
    };
    // ORDINARY is the undamped mode that fails from a far start in DampingBringsAFarStartHome;
    // SIMPLIFIED keeps a single Jacobian for the whole run.
    for (const Mode mode : {Mode{"ordinary", true, false}, Mode{"simplified", false, true}}) {
        FunctionSystem system = circleAndLine();
        Nleq1Call call(2);
        call.opt(iopt::ORDINARY) = mode.ordinary;
        call.opt(iopt::SIMPLIFIED) = mode.simplified;
        double x[2] = {1.3, 0.8};
        double xscal[2] = {1.0, 1.0};
        EXPECT_EQ(call.run(system, 2, x, xscal, 1e-10), 0) << mode.name;
        EXPECT_NEAR(x[0], 1.0, 1e-9) << mode.name;
        EXPECT_NEAR(x[1], 1.0, 1e-9) << mode.name;
        // No simplified corrections: one residual per step plus the start.
        EXPECT_EQ(call.iw(iwk::FCNCOUNT), call.iw(iwk::ITERCOUNT) + 2) << mode.name;
        EXPECT_EQ(call.iw(iwk::CORRCOUNT), 0) << mode.name;
        if (mode.simplified) {
            EXPECT_EQ(call.opt(iopt::ORDINARY), 1); // simplified implies ordinary
            EXPECT_EQ(call.iw(iwk::JACCOUNT), 1);   // one Jacobian for the whole run
            EXPECT_GT(call.iw(iwk::ITERCOUNT), 3);  // paid for with linear convergence
        } else {
            // Ordinary Newton takes a new Jacobian at every step, which counts one more than
            // ITERCOUNT.
            EXPECT_EQ(call.iw(iwk::JACCOUNT), call.iw(iwk::ITERCOUNT) + 1);
        }
    }
}

TEST(Nleq1, BroydenTridiagonalInBandStorage) {
    constexpr int n = 10;
    // Reference: the same system in full storage.
    FunctionSystem reference = broydenTridiagonalBand(n);
    std::vector<double> expected(n, -1.0);
    std::vector<double> scale(n, 1.0);
    Nleq1Call full(n);
    // Starts at -1 in every component with tolerance 1e-12.
    ASSERT_EQ(full.run(reference, n, expected.data(), scale.data(), 1e-12), 0);
    EXPECT_EQ(full.iw(iwk::JACFCNCOUNT), n * full.iw(iwk::JACCOUNT)); // one residual per column
    EXPECT_LT(residualNorm(reference, expected), 1e-10);

    struct Mode {
        const char* name;
        int jacSource;
        bool rank1;
    };
    for (const Mode mode : {Mode{"user Jacobian", 1, false}, Mode{"differences", 2, false},
                            Mode{"differences with feedback", 3, false}, Mode{"rank-1 updates", 2, true}}) {
        FunctionSystem system = broydenTridiagonalBand(n);
        // The third argument is the real workspace length, as in WorkspaceTooSmall.
        Nleq1Call call(n, 0, 400);
        // MSTOR 1 selects band storage, and bandwidths 1 and 1 make it tridiagonal.
        call.opt(iopt::MSTOR) = 1;
        call.opt(iopt::LOWERBAND) = 1;
        call.opt(iopt::UPPERBAND) = 1;
        call.opt(iopt::JACSOURCE) = mode.jacSource;
        call.opt(iopt::RANK1) = mode.rank1;
        std::vector<double> x(n, -1.0);
        std::vector<double> xscal(n, 1.0);
        ASSERT_EQ(call.run(system, n, x.data(), xscal.data(), 1e-12), 0) << mode.name;
        EXPECT_LT(residualNorm(system, x), 1e-10) << mode.name;
        for (int i = 0; i < n; ++i) {
            // Band storage must reproduce the full-storage root to 1e-10.
            EXPECT_NEAR(x[i], expected[i], 1e-10) << mode.name << " component " << i;
        }
        if (mode.jacSource == 2) {
            // Columns three apart touch disjoint rows: three residuals per difference Jacobian.
            EXPECT_EQ(call.iw(iwk::JACFCNCOUNT), 3 * call.iw(iwk::JACCOUNT)) << mode.name;
        }
        if (mode.jacSource == 1) {
            EXPECT_EQ(call.iw(iwk::JACFCNCOUNT), 0);
            // A user Jacobian needs no difference residuals, and each Jacobian the solver counts
            // is one call to system.jacobian.
            EXPECT_EQ(system.jacobianCalls, call.iw(iwk::JACCOUNT));
        }
        if (mode.rank1) {
            EXPECT_LT(call.iw(iwk::JACCOUNT), call.iw(iwk::ITERCOUNT)) << "some steps used rank-1 updates";
        }
    }
}

TEST(Nleq1, DampingBringsAFarStartHome) {
    // Undamped Newton on atan diverges from |x0| > 1.39.
    auto atanSystem = [] {
        return FunctionSystem(
            1,
            [](const double* x, double* f) {
                f[0] = std::atan(x[0]);
                return 0;
            },
            [](int, const double* x, double* A) {
                A[0] = 1.0 / (1.0 + x[0] * x[0]);
                return 0;
            });
    };
    FunctionSystem damped = atanSystem();
    // JACSOURCE 1 uses the derivative given below.
    Nleq1Call call(1);
    call.opt(iopt::JACSOURCE) = 1;
    // 10 lies beyond the 1.39 limit, so undamped steps would diverge.
    double x = 10.0;
    double xscal = 1.0;
    EXPECT_EQ(call.run(damped, 1, &x, &xscal, 1e-10), 0);
    EXPECT_NEAR(x, 0.0, 1e-10);
    EXPECT_GT(call.iw(iwk::CORRCOUNT), 0); // the damping factor was reduced on the way

    FunctionSystem undamped = atanSystem();
    Nleq1Call ordinary(1);
    ordinary.opt(iopt::JACSOURCE) = 1;
    // ORDINARY 1 drops the damping, and the same start ends with a nonzero code.
    ordinary.opt(iopt::ORDINARY) = 1;
    x = 10.0;
    EXPECT_NE(ordinary.run(undamped, 1, &x, &xscal, 1e-10), 0);
}

// f(x) = x - 2 from x0 = 0 with its exact Jacobian: the first full step lands on the root.
struct ScriptedLinear {
    // Return value of computeFunction for each call (0-based), 0 beyond the list; f[0] for the value 2.
    std::vector<int> returns;
    // 0.25 puts the trial point at a quarter of the Newton step, e.g. 0.5 for the step 2 from x =
    // 0.
    double reduction = 0.25;
};

// calls is shared through the pointer, so the script index runs across residual and
// difference-Jacobian evaluations alike. The script is copied into the closure, so later changes
// to it are not seen.
FunctionSystem scriptedLinear(const ScriptedLinear& script, int* calls) {
    return FunctionSystem(
        1,
        [script, calls](const double* x, double* f) {
            const int call = (*calls)++;
            // Calls past the end of the script return 0.
            const int value = call < static_cast<int>(script.returns.size()) ? script.returns[call] : 0;
            f[0] = value == 2 ? script.reduction : x[0] - 2.0;
            return value;
        },
        [](int, const double*, double* A) {
            A[0] = 1.0;
            return 0;
        });
}

TEST(Nleq1, FunctionFailureProtocol) {
    struct Protocol {
        const char* name;
        std::vector<int> returns;
        double reduction;
        int jacSource;
        bool ordinary;
        int code;
        std::vector<double> firstPoints; // residual evaluations in order
        int failValue;
        std::string errors; // at ERRLEVEL 1
    };
    const std::string betterGuess = " Try to find a better initial guess for the solution\n";
    // Each row gives the scripted return codes, f[0] for code 2, JACSOURCE, ORDINARY, the expected
    // result, the first residual points, FAILVALUE and the exact message. From x = 0 the Newton
    // correction is 2. Code 1 halves the factor and retries at 1, while code 2 with f[0] = 0.25
    // retries at 0.5. Result 82 marks a residual failure.
    const std::vector<Protocol> protocols = {
        {"1 halves the damping factor", {0, 1}, 0.0, 1, false, 0, {0.0, 2.0, 1.0}, 0, ""},
        {"2 multiplies it by f[0]", {0, 2}, 0.25, 1, false, 0, {0.0, 2.0, 0.5}, 0, ""},
        {"2 with f[0] = 1 fails",
         {0, 2},
         1.0,
         1,
         false,
         82,
         {0.0, 2.0},
         2,
         " Error 2 signalled by user function FCN\n" + betterGuess},
        {"2 with f[0] = 0 fails",
         {0, 2},
         0.0,
         1,
         false,
         82,
         {0.0, 2.0},
         2,
         " Error 2 signalled by user function FCN\n" + betterGuess},
        {"3 counts as success", {0, 3}, 0.0, 1, false, 0, {0.0, 2.0}, 0, ""},
        {"negative fails",
         {0, -7},
         0.0,
         1,
         false,
         82,
         {0.0, 2.0},
         -7,
         " Error -7 signalled by user function FCN\n" + betterGuess},
        {"failure at the start",
         {1},
         0.0,
         1,
         false,
         82,
         {0.0},
         1,
         " Error 1 signalled by user function FCN\n" + betterGuess},
        {"failure inside the difference Jacobian",
         {0, 5},
         0.0,
         2,
         false,
         82,
         {0.0},
         5,
         " Error 5 signalled by user function FCN\n" + betterGuess},
        {"1 in ordinary mode fails",
         {0, 1},
         0.0,
         1,
         true,
         82,
         {0.0, 2.0},
         1,
         " Error 1 signalled by user function FCN\n" + betterGuess},
    };
    for (const Protocol& p : protocols) {
        int calls = 0;
        ScriptedLinear script;
        script.returns = p.returns;
        script.reduction = p.reduction;
        FunctionSystem system = scriptedLinear(script, &calls);
        Nleq1Call call(1);
        call.opt(iopt::JACSOURCE) = p.jacSource;
        call.opt(iopt::ORDINARY) = p.ordinary;
        call.opt(iopt::ERRLEVEL) = 1;
        double x = 0.0;
        double xscal = 1.0;
        captureMessages();
        const int code = call.run(system, 1, &x, &xscal, 1e-10);
        const std::string output = capturedMessages();
        EXPECT_EQ(code, p.code) << p.name;
        // points may hold more evaluations than listed, and only the leading ones are compared.
        ASSERT_GE(system.points.size(), p.firstPoints.size()) << p.name;
        for (size_t k = 0; k < p.firstPoints.size(); ++k) {
            EXPECT_EQ(system.points[k][0], p.firstPoints[k]) << p.name << " evaluation " << k;
        }
        if (p.code == 0) {
            EXPECT_NEAR(x, 2.0, 1e-12) << p.name;
        } else {
            // On failure, FAILVALUE keeps the value the user function returned.
            EXPECT_EQ(call.iw(iwk::FAILVALUE), p.failValue) << p.name;
        }
        EXPECT_EQ(output, p.errors) << p.name;
    }
}

TEST(Nleq1, ResidualThatNeverEvaluatesDrivesTheDampingFactorBelowItsMinimum) {
    int calls = 0;
    ScriptedLinear script;
    // After the start every call returns 1, so each trial fails and the damping factor only
    // shrinks.
    script.returns.assign(100, 1);
    script.returns[0] = 0;
    FunctionSystem system = scriptedLinear(script, &calls);
    Nleq1Call call(1);
    call.opt(iopt::JACSOURCE) = 1;
    call.opt(iopt::ERRLEVEL) = 1;
    call.opt(iopt::MONLEVEL) = 2;
    double x = 0.0;
    double xscal = 1.0;
    captureMessages();
    // Result 3 ends the run once the factor drops below FCMIN.
    EXPECT_EQ(call.run(system, 1, &x, &xscal, 1e-10), 3);
    const std::string output = capturedMessages();
    // Halving from 1 stops at FCMIN = 1e-4; the next halving falls below it.
    EXPECT_NE(output.find("FCN could not be evaluated  0 0.00010     0\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" Damping factor has become too small: lambda =      5e-05\n"), std::string::npos) << output;
    EXPECT_DOUBLE_EQ(x, 2e-4); // the last trial point: FCMIN times the Newton correction
}

TEST(Nleq1, StartingDampingFactorIsClampedBetweenFcminAndOne) {
    struct Start {
        double fcStart, fcMin, firstTrial;
    };
    // Each starting factor times the correction 2 gives the first trial. 5 is clamped to 1 (trial
    // 2), 1e-6 is raised to FCMIN = 1e-3 (trial 2e-3), and 0.25 stands (trial 0.5).
    for (const Start s : {Start{5.0, 0.0, 2.0}, Start{1e-6, 1e-3, 2e-3}, Start{0.25, 0.0, 0.5}}) {
        int calls = 0;
        FunctionSystem system = scriptedLinear({}, &calls);
        Nleq1Call call(1);
        call.opt(iopt::JACSOURCE) = 1;
        call.rw(rwk::FCSTART) = s.fcStart;
        call.rw(rwk::FCMIN) = s.fcMin;
        double x = 0.0;
        double xscal = 1.0;
        EXPECT_EQ(call.run(system, 1, &x, &xscal, 1e-10), 0);
        ASSERT_GE(system.points.size(), 2u);
        // points[1] is the first trial after the starting residual at points[0].
        EXPECT_DOUBLE_EQ(system.points[1][0], s.firstTrial) << "FCSTART " << s.fcStart;
        EXPECT_NEAR(x, 2.0, 1e-10);
    }
}

TEST(Nleq1, JacobianOperationReturnValues) {
    for (int returned : {5, -3}) {
        FunctionSystem system = rosenbrock();
        // Rosenbrock's Jacobian in rows of stride ld, returning a chosen value.
        system.jacobian = [returned](int ld, const double* x, double* A) {
            A[0] = -20.0 * x[0];
            A[1] = 10.0;
            A[ld] = -1.0;
            return returned;
        };
        Nleq1Call call(2);
        call.opt(iopt::JACSOURCE) = 1;
        call.opt(iopt::ERRLEVEL) = 1;
        double x[2] = {-1.2, 1.0};
        double xscal[2] = {1.0, 1.0};
        captureMessages();
        const int code = call.run(system, 2, x, xscal, 1e-10);
        const std::string output = capturedMessages();
        if (returned > 0) {
            EXPECT_EQ(code, 0); // positive values are ignored
            EXPECT_EQ(output, "");
        } else {
            // A negative value ends the run with 83, FAILVALUE holding that value, and x left at
            // the start, because the first Jacobian already fails.
            EXPECT_EQ(code, 83);
            EXPECT_EQ(call.iw(iwk::FAILVALUE), -3);
            EXPECT_EQ(output, " Error -3 signalled by user function JAC\n Try to find a better initial guess for the "
                              "solution\n");
            EXPECT_EQ(x[0], -1.2); // the iterate of the failing step
        }
    }
}

TEST(Nleq1, SingularBandJacobianEndsWithCode1) {
    FunctionSystem system(
        2,
        [](const double* x, double* f) {
            f[0] = x[0] * x[0] + 1.0;
            f[1] = x[1] - 1.0;
            return 0;
        },
        [](int ld, const double*, double* A) {
            A[0] = 0.0; // zero column 0 (band of one diagonal: element (j, j) at A[j * ld])
            A[ld] = 1.0;
            return 0;
        });
    // In band storage the Jacobian is the single diagonal, and its zero entry makes the
    // factorisation report a singular matrix, giving result 1.
    Nleq1Call call(2);
    call.opt(iopt::MSTOR) = 1;
    call.opt(iopt::JACSOURCE) = 1;
    call.opt(iopt::ERRLEVEL) = 1;
    double x[2] = {0.0, 0.0};
    double xscal[2] = {1.0, 1.0};
    captureMessages();
    EXPECT_EQ(call.run(system, 2, x, xscal, 1e-10), 1);
    EXPECT_EQ(capturedMessages(), "Iteration terminates due to singular jacobian matrix\n");
}

TEST(Nleq1, ShortIntegerWorkspaceFailsInTheLinearSolver) {
    FunctionSystem system = rosenbrock();
    // 50 + n - 1 integer entries are one short of the 50 + n the linear solver needs. Its failure
    // value 10 becomes result 80.
    Nleq1Call call(2, 50 + 2 - 1);
    call.opt(iopt::ERRLEVEL) = 1;
    double x[2] = {-1.2, 1.0};
    double xscal[2] = {1.0, 1.0};
    captureMessages();
    EXPECT_EQ(call.run(system, 2, x, xscal, 1e-10), 80);
    EXPECT_EQ(capturedMessages(),
              " Insuffient workspace for linear solver. at least needed more needed :  Integer workspace :    1\n"
              " Error 10 signalled by linear solver N1FACT\n");
    EXPECT_EQ(call.iw(iwk::FAILVALUE), 10);

    // 50 + n integer entries suffice.
    Nleq1Call exact(2, 50 + 2);
    double y[2] = {-1.2, 1.0};
    EXPECT_EQ(exact.run(system, 2, y, xscal, 1e-10), 0);
}

TEST(Nleq1, LinearProblemTakesExactlyOneStep) {
    // 2 x1 + x2 = 5, x1 - x2 = 1: x = (2, 1).
    FunctionSystem system(
        2,
        [](const double* x, double* f) {
            f[0] = 2.0 * x[0] + x[1] - 5.0;
            f[1] = x[0] - x[1] - 1.0;
            return 0;
        },
        [](int ld, const double*, double* A) {
            A[0] = 2.0;
            A[1] = 1.0;
            A[ld] = 1.0;
            A[ld + 1] = -1.0;
            return 0;
        });
    Nleq1Call call(2);
    // PROBTYPE 1 declares the problem linear: one Jacobian and one step, with no residual taken at
    // the result.
    call.opt(iopt::PROBTYPE) = 1;
    call.opt(iopt::JACSOURCE) = 1;
    // MONLEVEL 1 prints the monitor lines checked below.
    call.opt(iopt::MONLEVEL) = 1;
    double x[2] = {0.0, 0.0};
    double xscal[2] = {1.0, 1.0};
    captureMessages();
    EXPECT_EQ(call.run(system, 2, x, xscal, 1e-10), 0);
    const std::string output = capturedMessages();
    EXPECT_NEAR(x[0], 2.0, 1e-14);
    EXPECT_NEAR(x[1], 1.0, 1e-14);
    EXPECT_EQ(system.points.size(), 1u); // the solution itself is not evaluated
    EXPECT_EQ(call.iw(iwk::JACCOUNT), 1);
    EXPECT_NE(output.find(" Problem is specified as being linear\n"), std::string::npos);
    EXPECT_NE(output.find(" Solution of linear system of equations obtained by NLEQ1\nNo estimate available for the "
                          "achieved relative accuracy\n   ******  Statistics"),
              std::string::npos)
        << output;
}

TEST(Nleq1, ConvergenceOrderMonitor) {
    // A double root: Newton converges only linearly (factor 1/2), so the order stays 1.
    FunctionSystem doubleRoot(
        1,
        [](const double* x, double* f) {
            f[0] = x[0] * x[0];
            return 0;
        },
        [](int, const double* x, double* A) {
            A[0] = 2.0 * x[0];
            return 0;
        });
    Nleq1Call linear(1);
    linear.opt(iopt::JACSOURCE) = 1;
    linear.opt(iopt::ERRLEVEL) = 1;
    double x = 1.0;
    double xscal = 1.0;
    captureMessages();
    // Result 5, with a warning: the iterate meets the tolerance, but superlinear convergence was
    // never shown.
    EXPECT_EQ(linear.run(doubleRoot, 1, &x, &xscal, 1e-6), 5);
    EXPECT_EQ(capturedMessages(),
              "Warning: No quadratic or superlinear convergence established yet\n"
              "        your solution may perhaps may be less accurate as indicated by the standard error estimate\n");
    EXPECT_LT(std::fabs(x), 1e-5);

    // Cubic convergence (atan) until deterministic noise of 1e-9 in the residual stalls it: with ORDERMON 3 the
    // slowdown ends the run at once.
    FunctionSystem noisy(
        1,
        [](const double* x, double* f) {
            f[0] = std::atan(x[0] - 1.0) + 1e-9 * std::sin(1e9 * x[0]);
            return 0;
        },
        [](int, const double* x, double* A) {
            A[0] = 1.0 / (1.0 + (x[0] - 1.0) * (x[0] - 1.0));
            return 0;
        });
    Nleq1Call stalled(1);
    stalled.opt(iopt::JACSOURCE) = 1;
    stalled.opt(iopt::ERRLEVEL) = 1;
    stalled.opt(iopt::ORDERMON) = 3;
    x = 3.0;
    captureMessages();
    // Result 4, with the slowdown warning, and the iterate is still within 1e-8 of the root.
    EXPECT_EQ(stalled.run(noisy, 1, &x, &xscal, 1e-14), 4);
    EXPECT_EQ(capturedMessages(),
              " Warning: quadratic convergence slowed down;  RTOL requirement may be too stringent\n");
    EXPECT_NEAR(x, 1.0, 1e-8);
}

TEST(Nleq1, NitmaxEndsTheRun) {
    // NITMAX 0 and 1 both end with result 2 before convergence, and the message echoes NITMAX.
    for (int nitmax : {0, 1}) {
        FunctionSystem system = rosenbrock();
        Nleq1Call call(2);
        call.iw(iwk::NITMAX) = nitmax;
        call.opt(iopt::ERRLEVEL) = 1;
        double x[2] = {-1.2, 1.0};
        double xscal[2] = {1.0, 1.0};
        captureMessages();
        EXPECT_EQ(call.run(system, 2, x, xscal, 1e-10), 2);
        EXPECT_EQ(capturedMessages(), std::string(" Iteration terminates after NITMAX ") +
                                          (nitmax == 0 ? "  0" : "  1") + "  Iteration steps\n");
    }
    // A negative NITMAX means the default 50.
    FunctionSystem system = rosenbrock();
    Nleq1Call call(2);
    call.iw(iwk::NITMAX) = -1;
    double x[2] = {-1.2, 1.0};
    double xscal[2] = {1.0, 1.0};
    EXPECT_EQ(call.run(system, 2, x, xscal, 1e-10), 0);
    // The default is written back into the work array.
    EXPECT_EQ(call.iw(iwk::NITMAX), 50);
}

TEST(Nleq1, InputChecks) {
    struct Check {
        const char* name;
        int n;
        double rtol;
        double xscal0;
        std::function<void(Nleq1Call&)> set;
        int code;
        std::string output;
    };
    const auto none = [](Nleq1Call&) {};
    // The results are 20 for bad N, 21 for bad RTOL, 22 for a negative XSCAL and 30 for an option
    // out of range. With N and RTOL both wrong, both messages print and the result is 21. Options
    // are reported by number, e.g. MSTOR as IOPT( 4). Bandwidths must be 0 in full storage and at
    // most N - 1 in band storage.
    const std::vector<Check> checks = {
        {"N = 0", 0, 1e-6, 1.0, none, 20,
         " Error: Bad input to dimensional parameter N supplied choose N positive, your input is: N =     0\n"},
        {"N = 0 and RTOL = 0", 0, 0.0, 1.0, none, 21,
         " Error: Bad input to dimensional parameter N supplied choose N positive, your input is: N =     0\n"
         "Error: Nonpositive RTOL supplied\n"},
        {"negative RTOL", 2, -1.0, 1.0, none, 21, "Error: Nonpositive RTOL supplied\n"},
        {"negative XSCAL", 2, 1e-6, -1.0, none, 22, "Error: Negative value in XSCAL (    0) supplied\n"},
        {"MSTOR 2", 2, 1e-6, 1.0, [](Nleq1Call& c) { c.opt(iopt::MSTOR) = 2; }, 30,
         " Error: Bad parameter for MSTOR (MSTOR = 2)\n"
         " Invalid option specified: IOPT( 4)=           2 range of permitted values is        0 to        1\n"},
        {"MONLEVEL 7", 2, 1e-6, 1.0, [](Nleq1Call& c) { c.opt(iopt::MONLEVEL) = 7; }, 30,
         "   N L E Q 1  *****  V e r s i o n  2 . 3 ***\n"
         " Newton-Method for the solution of nonlinear systems\n"
         " Invalid option specified: IOPT(13)=           7 range of permitted values is        0 to        6\n"},
        {"MONUNIT 0", 2, 1e-6, 1.0, [](Nleq1Call& c) { c.opt(iopt::MONUNIT) = 0; }, 30,
         " Invalid option specified: IOPT(14)=           0 range of permitted values is        1 to       99\n"},
        {"bandwidth in full storage", 2, 1e-6, 1.0, [](Nleq1Call& c) { c.opt(iopt::LOWERBAND) = 1; }, 30,
         " Invalid option specified: IOPT( 6)=           1 range of permitted values is        0 to        0\n"},
        {"bandwidth beyond N - 1", 2, 1e-6, 1.0,
         [](Nleq1Call& c) {
             c.opt(iopt::MSTOR) = 1;
             c.opt(iopt::UPPERBAND) = 2;
         },
         30, " Invalid option specified: IOPT( 7)=           2 range of permitted values is        0 to        1\n"},
        {"two violations", 2, 1e-6, 1.0,
         [](Nleq1Call& c) {
             c.opt(iopt::STEPWISE) = 2;
             // Option number 25 is set directly, and both violations are reported in option order.
             c.opt(25) = -1;
         },
         30,
         " Invalid option specified: IOPT( 2)=           2 range of permitted values is        0 to        1\n"
         " Invalid option specified: IOPT(25)=          -1 range of permitted values is        0 to        0\n"},
    };
    for (const Check& check : checks) {
        int calls = 0;
        FunctionSystem system = scriptedLinear({}, &calls);
        Nleq1Call call(2);
        call.opt(iopt::ERRLEVEL) = 1;
        check.set(call);
        double x[2] = {0.5, 0.5};
        double xscal[2] = {check.xscal0, 1.0};
        captureMessages();
        EXPECT_EQ(call.run(system, check.n, x, xscal, check.rtol), check.code) << check.name;
        EXPECT_EQ(capturedMessages(), check.output) << check.name;
        // No check reaches a residual evaluation or changes x.
        EXPECT_EQ(calls, 0) << check.name; // nothing is solved
        EXPECT_EQ(x[0], 0.5) << check.name;
        // IDENT is filled even when the input is rejected.
        EXPECT_EQ(call.iw(iwk::IDENT), identification);
    }
}

TEST(Nleq1, InputCheckAdjustsToleranceAndScaling) {
    // Scale entries below machine epsilon take 1 for mildly, RTOL for highly nonlinear problems; an invalid option
    // stops the run after the check so the adjusted values can be seen.
    for (int probType : {2, 3}) {
        int calls = 0;
        FunctionSystem system = scriptedLinear({}, &calls);
        Nleq1Call call(2);
        call.opt(iopt::PROBTYPE) = probType;
        // Option 5 set to 1 is the invalid option that ends the run after the adjustments.
        call.opt(5) = 1;
        double x[2] = {0.0, 0.0};
        double xscal[2] = {0.0, 1e-20};
        EXPECT_EQ(call.run(system, 2, x, xscal, 1e-4), 30);
        // Both scale entries, 0 and 1e-20, are below machine epsilon.
        const double expected = probType == 2 ? 1.0 : 1e-4;
        EXPECT_EQ(xscal[0], expected);
        EXPECT_EQ(xscal[1], expected);
    }
    // PROBTYPE 0 becomes 3.
    int calls = 0;
    FunctionSystem system = scriptedLinear({}, &calls);
    Nleq1Call call(1);
    call.opt(iopt::PROBTYPE) = 0;
    call.opt(5) = 1;
    double x = 0.0;
    double xscal = 1.0;
    EXPECT_EQ(call.run(system, 1, &x, &xscal, 1e-4), 30);
    EXPECT_EQ(call.opt(iopt::PROBTYPE), 3);

    // RTOL outside [10 N eps, 0.1] is moved to the nearer bound with a warning.
    for (double rtol : {1.0, 1e-20}) {
        FunctionSystem linear = scriptedLinear({}, &calls);
        Nleq1Call run(1);
        run.opt(iopt::ERRLEVEL) = 2;
        run.opt(iopt::JACSOURCE) = 1;
        x = 0.0;
        captureMessages();
        // The adjusted RTOL still solves f(x) = x - 2, and ERRLEVEL 2 prints the warning. 1.0
        // becomes 0.1, and 1e-20 becomes 10 N eps, shown as 0.00.
        EXPECT_EQ(run.run(linear, 1, &x, &xscal, rtol), 0);
        EXPECT_EQ(capturedMessages(),
                  rtol > 0.1
                      ? "Warning: User prescribed RTOL decreased to reasonable largest value RTOL =        0.10\n"
                      : "Warning: User prescribed RTOL increased to reasonable smallest value RTOL =        0.00\n");
        EXPECT_NEAR(x, 2.0, 1e-12);
    }
}

TEST(Nleq1, WorkspaceTooSmall) {
    struct Short {
        int intLength, realLength;
        std::string output;
    };
    // Each array is one entry short: the real one has 87 against the 88 needed, the integer one 49
    // against 50.
    for (const Short& s :
         {Short{57, 87,
                "******************** Workspace Error ********************\n"
                "Real Workspace dimensioned as        87 must be enlarged at least up to        88\n"},
          Short{49, 250,
                "******************** Workspace Error ********************\n"
                "Integer Workspace dimensioned as        49 must be enlarged at least up to        50\n"}}) {
        FunctionSystem system = rosenbrock();
        Nleq1Call call(2, s.intLength, s.realLength);
        call.opt(iopt::ERRLEVEL) = 1;
        double x[2] = {-1.2, 1.0};
        double xscal[2] = {1.0, 1.0};
        captureMessages();
        // Result 10 comes before any residual is evaluated.
        EXPECT_EQ(call.run(system, 2, x, xscal, 1e-10), 10);
        EXPECT_EQ(capturedMessages(), s.output);
        EXPECT_TRUE(system.points.empty());
    }
}

TEST(Nleq1, NegativeIdentificationOnlyReturnsTheNumber) {
    FunctionSystem system = rosenbrock();
    Nleq1Call call(2);
    // IDENT -1 asks only for the identification: result 0, no output even at MONLEVEL 3, no
    // evaluation, and RTOL -1 is not checked.
    call.iw(iwk::IDENT) = -1;
    call.opt(iopt::MONLEVEL) = 3;
    double x[2] = {-1.2, 1.0};
    double xscal[2] = {1.0, 1.0};
    captureMessages();
    EXPECT_EQ(call.run(system, 2, x, xscal, -1.0), 0);
    EXPECT_EQ(capturedMessages(), "");
    EXPECT_EQ(call.iw(iwk::IDENT), identification);
    EXPECT_TRUE(system.points.empty());
}

TEST(Nleq1, WorkspaceBookkeepingAfterARun) {
    struct Layout {
        int jacSource;
        bool rank1;
        int firstInt, firstReal, lastReal;
    };
    // n = 2, full storage: A takes 4 positions; rank-1 adds max(2, 10) saved corrections; feedback adds eta.
    for (const Layout l : {Layout{2, false, 51, 61 + 2 * 9, 60 + 2 * 14}, Layout{3, false, 51, 61 + 2 * 9 + 2, 90},
                           Layout{2, true, 53, 61 + 2 * 19, 60 + 2 * 24}}) {
        FunctionSystem system = rosenbrock();
        Nleq1Call call(2);
        call.opt(iopt::JACSOURCE) = l.jacSource;
        call.opt(iopt::RANK1) = l.rank1;
        double x[2] = {-1.2, 1.0};
        double xscal[2] = {1.0, 1.0};
        ASSERT_EQ(call.run(system, 2, x, xscal, 1e-10), 0);
        EXPECT_EQ(call.iw(iwk::FIRSTINT), l.firstInt);
        EXPECT_EQ(call.iw(iwk::FIRSTREAL), l.firstReal);
        EXPECT_EQ(call.iw(iwk::LASTINT), 52);
        EXPECT_EQ(call.iw(iwk::LASTREAL), l.lastReal);
        EXPECT_EQ(call.iw(iwk::IDENT), identification);
        // points also holds the difference-Jacobian residuals, which JACFCNCOUNT counts
        // separately.
        EXPECT_EQ(call.iw(iwk::FCNCOUNT), static_cast<int>(system.points.size()) - call.iw(iwk::JACFCNCOUNT));
        // The defaults for the real parameters are written back into the real work array after the
        // run.
        EXPECT_EQ(call.rw(rwk::SIGMACOR), 1e5);
        EXPECT_EQ(call.rw(rwk::FCMIN), 1e-4);
        EXPECT_EQ(call.rw(rwk::FCSTART), 1.0);
        EXPECT_EQ(call.rw(rwk::SIGMA), l.rank1 ? 3.0 : 1e5);
        if (l.rank1) {
            EXPECT_EQ(call.iw(iwk::MAXRANK1), 10);
        }
    }
}

TEST(Nleq1, CallerReceivesTheLastScalingVector) {
    // f(x) = x - 1000 from 0: the first step reaches the root, the second confirms it with the scale taken as the
    // mean magnitude of its two iterates, 0 and 1000.
    int calls = 0;
    // Only a residual is given here, with no Jacobian function.
    FunctionSystem system(1, [&calls](const double* x, double* f) {
        ++calls;
        f[0] = x[0] - 1000.0;
        return 0;
    });
    double x = 0.0;
    double xscal = 1.0;
    ASSERT_EQ(solveNleq1(system, 1, &x, &xscal, 1e-10, quietOptions()), 0);
    EXPECT_NEAR(x, 1000.0, 1e-7);
    EXPECT_NEAR(xscal, 500.0, 1e-3);
}

TEST(Nleq1, StepwiseRunMatchesAContinuousRun) {
    for (bool powell : {false, true}) {
        FunctionSystem once = powell ? powellBadlyScaled() : rosenbrock();
        Nleq1Call continuous(2);
        double x1[2] = {powell ? 0.0 : -1.2, 1.0};
        double s1[2] = {1.0, 1.0};
        // Reference run without pauses.
        const int code = continuous.run(once, 2, x1, s1, 1e-10);
        ASSERT_EQ(code, 0);

        FunctionSystem stepped = powell ? powellBadlyScaled() : rosenbrock();
        Nleq1Call stepwise(2);
        // STEPWISE 1 makes each call return -1 after one step with RESUME set to 1, and the next
        // call continues the run.
        stepwise.opt(iopt::STEPWISE) = 1;
        double x2[2] = {powell ? 0.0 : -1.2, 1.0};
        double s2[2] = {1.0, 1.0};
        int result = -1;
        int calls = 0;
        // The cap of 100 calls stops the loop if -1 never gives way to a result.
        while (result == -1 && calls < 100) {
            result = stepwise.run(stepped, 2, x2, s2, 1e-10);
            ++calls;
            if (result == -1) {
                EXPECT_EQ(stepwise.opt(iopt::RESUME), 1);
                EXPECT_EQ(stepwise.iw(iwk::ITERCOUNT), calls);
            }
        }
        EXPECT_EQ(result, code);
        // Pausing must not change the arithmetic: the final iterate matches exactly, and so do the
        // step and evaluation counts.
        EXPECT_EQ(x2[0], x1[0]);
        EXPECT_EQ(x2[1], x1[1]);
        EXPECT_EQ(stepwise.iw(iwk::ITERCOUNT), continuous.iw(iwk::ITERCOUNT));
        EXPECT_EQ(stepped.points.size(), once.points.size());
        // More than two calls show that the run really paused between steps.
        EXPECT_GT(calls, 2);
    }
}

} // namespace
