/*
 * Validates the inputs of the damped Newton solver, fills option and workspace defaults, lays out
 * the real workspace and hands a Nleq1Setup to Nleq1Iteration. NLEQ1 runs checkInput first, then
 * derives bandwidths, rank-1 memory and damping parameters, writing the defaults it picks back
 * into opts and the workspaces so that a resumed call finds them. The real workspace is cut by
 * carve in a fixed order that the scalPosition and lastReal formulas mirror. solveNleq1 wraps
 * NLEQ1 for a single call with zeroed arrays filled from an Nleq1Options value.
 */
#include "solvers/Nleq1.hpp"

#include "messages/Messages.hpp"

#include "solvers/Nleq1Iteration.hpp"
#include "solvers/Nleq1Monitor.hpp"
#include "solvers/NonLinearEquationSolver.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace nleq1;

namespace {

constexpr int defaultUnit = 6; // standard output in the unit numbering of the option array
constexpr int largestUnit = 99;
// Values of the JACSOURCE option.
constexpr int jacobianByUser = 1;
constexpr int jacobianByDifferences = 2;
constexpr int jacobianWithFeedback = 3;
// Values of PROBTYPE; 1 and 2 are the linear and mildly nonlinear types named in problemTypeText.
constexpr int extremelyNonlinear = 4;
constexpr int highlyNonlinear = 3;
constexpr int smallestRank1Memory = 10; // default MAXRANK1 is max(m2, 10)
constexpr double largestRtol = 0.1;
constexpr double defaultFcBound = 10.0;
constexpr int arrayCount = 12;      // n-vectors of the real workspace besides A, the saved corrections and eta
constexpr int arraysBeforeScal = 7; // dx, dxBar, xPrev, f, rowScale, scalJac, fPrev

// Permitted ranges of the option positions 1 .. 29; positions 6 and 7 (bandwidths) depend on the storage mode.
constexpr int optionLower[iopt::lastChecked] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0,
                                                1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Entry p - 1 of optionLower and optionUpper bounds option p, so a pair of zeros admits only 0.
constexpr int optionUpper[iopt::lastChecked] = {1,  1, 3, 1, 0,  0, 0, 0, 1, 0, 3, 99, 6, 99, 3,
                                                99, 0, 0, 1, 99, 0, 0, 0, 0, 0, 0, 0,  0, 0};

// Option positions count from 1, so position p is opts[p - 1].
int& option(int* opts, int position) {
    return opts[position - 1];
}

// Checks the dimension, the tolerance, the scaling vector and the option ranges; adjusts RTOL and XSCAL. Returns
// the last error code assigned, 0 when everything is acceptable.
int checkInput(const NonLinearEquationSolver& problem, int n, double* xscal, double& rtol, int* opts) {
    // Each failed check overwrites code, so only the last failure found is returned, although each
    // one can still print its message.
    int code = 0;
    // ERRUNIT is corrected in place, so the caller's array keeps the default unit.
    int& errUnit = option(opts, iopt::ERRUNIT);
    if (errUnit < 1 || errUnit > largestUnit) {
        errUnit = defaultUnit;
    }
    const int errLevel = option(opts, iopt::ERRLEVEL);
    // N <= 0 is noted but RTOL is still checked, so both messages can appear and a bad RTOL
    // replaces code 20 with 21.
    if (n <= 0) {
        code = 20;
        if (errLevel >= 1) {
            say(MessageLevel::error,
                " Error: Bad input to dimensional parameter N supplied choose N positive, your input is: N "
                "= %5d\n",
                n);
        }
    }
    // An unset problem type becomes highly nonlinear before it chooses the default scale below.
    if (option(opts, iopt::PROBTYPE) == 0) {
        option(opts, iopt::PROBTYPE) = highlyNonlinear;
    }
    if (rtol <= 0.0) {
        code = 21;
        if (errLevel >= 1) {
            say(MessageLevel::error, "Error: Nonpositive RTOL supplied\n");
        }
    } else {
        // Below about 10 N eps the simplified corrections are dominated by rounding.
        const double lower = 10.0 * problem.machineEpsilon * n;
        if (rtol < lower) {
            rtol = lower;
            if (errLevel >= 2) {
                say(MessageLevel::warning,
                    "Warning: User prescribed RTOL increased to reasonable smallest value RTOL = %11.2f\n", lower);
            }
        }
        if (rtol > largestRtol) {
            rtol = largestRtol;
            if (errLevel >= 2) {
                say(MessageLevel::warning,
                    "Warning: User prescribed RTOL decreased to reasonable largest value RTOL = %11.2f\n", largestRtol);
            }
        }
    }
    // The XSCAL loop and the bandwidth bounds need n > 0, so an invalid N ends the checks here.
    if (n <= 0) {
        return code;
    }

    // Components of XSCAL below eps in magnitude become 1 for linear and mildly nonlinear problems
    // and RTOL otherwise; a negative entry is reported but left as it is.
    const double defaultScale = option(opts, iopt::PROBTYPE) < highlyNonlinear ? 1.0 : rtol;
    for (int i = 0; i < n; ++i) {
        if (xscal[i] < 0.0) {
            code = 22;
            if (errLevel >= 1) {
                say(MessageLevel::error, "Error: Negative value in XSCAL (%5d) supplied\n", i);
            }
        }
        if (std::fabs(xscal[i]) < problem.machineEpsilon) {
            xscal[i] = defaultScale;
        }
        if (xscal[i] > problem.largestFinite) {
            if (errLevel >= 2) {
                say(MessageLevel::warning, "Warning: XSCAL(%5d) = %9.2f too big decreased to %9.2f\n", i, xscal[i],
                    problem.largestFinite);
            }
            xscal[i] = problem.largestFinite;
        }
    }

    // Local copies let band storage widen the bandwidth bounds to n - 1; in full storage those
    // positions keep the upper bound 0, so any nonzero bandwidth is rejected.
    int lower[iopt::lastChecked];
    int upper[iopt::lastChecked];
    std::copy(optionLower, optionLower + iopt::lastChecked, lower);
    std::copy(optionUpper, optionUpper + iopt::lastChecked, upper);
    const int mstor = option(opts, iopt::MSTOR);
    if (mstor == 1) {
        upper[iopt::LOWERBAND - 1] = upper[iopt::UPPERBAND - 1] = n - 1;
    } else if (mstor != 0) {
        say(MessageLevel::error, " Error: Bad parameter for MSTOR (MSTOR = %d)\n", mstor);
        code = 23;
    }
    // Each position is checked separately, so every out-of-range option gets its own message.
    for (int position = 1; position <= iopt::lastChecked; ++position) {
        const int value = option(opts, position);
        if (value < lower[position - 1] || value > upper[position - 1]) {
            code = 30;
            if (errLevel >= 1) {
                say(MessageLevel::error,
                    " Invalid option specified: IOPT(%2d)=%12ld range of permitted values is %8d to %8d\n", position,
                    static_cast<long>(value), lower[position - 1], upper[position - 1]);
            }
        }
    }
    return code;
}

const char* problemTypeText(int probType) {
    switch (probType) {
    case 1:
        return " Problem is specified as being linear\n";
    case 2:
        return " Problem is specified as being mildly nonlinear\n";
    case 3:
        return " Problem is specified as being highly nonlinear\n";
    case 4:
        return " Problem is specified as being extremely nonlinear\n";
    default:
        return "";
    }
}

} // namespace

void NLEQ1(NonLinearEquationSolver& problem, int n, double* x, double* xscal, double rtol, int* opts, int* result,
           int intLength, int* intWork, int realLength, double* realWork) {
    *result = 0;
    // Positions of intWork exist only up to intLength; below the reserved length the run ends with code 10.
    const bool intWorkUsable = intLength >= iwk::reserved;
    // iw and rw take the 1-based positions named in iwk and rwk.
    auto iw = [intWork](int position) -> int& { return intWork[position - 1]; };
    auto rw = [realWork](int position) -> double& { return realWork[position - 1]; };

    // A negative value in the IDENT position asks only for the identification number, which is
    // written whenever that position exists.
    if (intLength >= iwk::IDENT) {
        const int remembered = iw(iwk::IDENT);
        iw(iwk::IDENT) = identification;
        if (remembered < 0) {
            return; // the caller only asked for the identification number
        }
    }
    int& errUnit = option(opts, iopt::ERRUNIT);
    int& monUnit = option(opts, iopt::MONUNIT);
    // Only a zero ERRUNIT is replaced here; other out-of-range units are corrected in checkInput.
    if (errUnit == 0) {
        errUnit = defaultUnit;
    }
    if (monUnit < 0 || monUnit > largestUnit) {
        monUnit = defaultUnit;
    }
    for (int position : {iopt::SOLUNIT, iopt::TIMUNIT}) {
        if (option(opts, position) == 0) {
            option(opts, position) = defaultUnit;
        }
    }

    const int monLevel = option(opts, iopt::MONLEVEL);
    // Resumed calls skip the banner and the option echo.
    const bool echo = monLevel >= 1 && option(opts, iopt::RESUME) != 1;
    if (echo) {
        say(MessageLevel::detail, "   N L E Q 1  *****  V e r s i o n  2 . 3 ***\n");
        say(MessageLevel::detail, " Newton-Method for the solution of nonlinear systems\n");
    }

    // checkInput may raise or lower RTOL; the adjusted value goes to the iteration, while the echo
    // below prints the caller's value.
    double runRtol = rtol;
    const int inputCode = checkInput(problem, n, xscal, runRtol, opts);
    if (inputCode != 0) {
        *result = inputCode;
        return;
    }

    const bool banded = option(opts, iopt::MSTOR) == 1;
    const int ml = banded ? option(opts, iopt::LOWERBAND) : 0;
    const int mu = banded ? option(opts, iopt::UPPERBAND) : 0;
    // m1 counts the rows of Jacobian storage: in band mode the extra ml rows hold fill-in of the
    // factorisation, so ml = 2 and mu = 1 give m1 = 6 and m2 = 4; in full storage both are n.
    const int m1 = banded ? 2 * ml + mu + 1 : n;
    const int m2 = banded ? ml + mu + 1 : n;
    if (option(opts, iopt::JACSOURCE) == 0) {
        option(opts, iopt::JACSOURCE) = jacobianByDifferences;
    }
    const int jacSource = option(opts, iopt::JACSOURCE);
    const bool rank1 = option(opts, iopt::RANK1) == 1;
    int maxRank1 = 0;
    if (rank1) {
        // A zero MAXRANK1 means the default; the chosen value is written back so a resumed call
        // uses the same memory size.
        maxRank1 = intWorkUsable ? iw(iwk::MAXRANK1) : 0;
        if (maxRank1 == 0) {
            maxRank1 = std::max(m2, smallestRank1Memory);
        }
        if (intWorkUsable) {
            iw(iwk::MAXRANK1) = maxRank1;
        }
    }

    // Real workspace layout after the reserved positions: A, the saved corrections, then the n-vectors.
    const bool withEta = jacSource == jacobianWithFeedback;
    // scalPosition is the 1-based position of scal: after A, the saved corrections, the seven
    // vectors before scal and eta when present; lastReal covers all twelve vectors, so n = 3 with
    // full storage, no rank-1 memory and no feedback gives reserved + 45.
    const int scalPosition = rwk::reserved + 1 + n * (m1 + maxRank1 + arraysBeforeScal) + (withEta ? n : 0);
    const int lastReal = rwk::reserved + n * (m1 + maxRank1 + arrayCount) + (withEta ? n : 0);
    if (intWorkUsable) {
        iw(iwk::FIRSTINT) = iwk::reserved + 1;
        iw(iwk::FIRSTREAL) = lastReal + 1;
    }
    // When this check fails, FIRSTREAL already holds lastReal + 1, one past the real positions the
    // run would need.
    if (lastReal > realLength || !intWorkUsable) {
        *result = 10;
        if (option(opts, iopt::ERRLEVEL) >= 1) {
            Nleq1Monitor::workspaceError(realLength, lastReal, intLength, iwk::reserved);
        }
        return;
    }

    if (echo) {
        say(MessageLevel::detail, " Real    Workspace declared as %9d is used up to %9d (%5.1f percent)\n", realLength,
            lastReal, 100.0 * lastReal / realLength);
        say(MessageLevel::detail, " Integer Workspace declared as %9d is used up to %9d (%5.1f percent)\n", intLength,
            iwk::reserved, 100.0 * iwk::reserved / intLength);
        say(MessageLevel::detail, " N = %4d\n", n);
        say(MessageLevel::detail, " Prescribed relative %10.2g\n", rtol);
        if (jacSource == jacobianByUser) {
            say(MessageLevel::detail, " The Jacobian is supplied by a user subroutine\n");
        } else if (jacSource == jacobianByDifferences) {
            say(MessageLevel::detail,
                " The Jacobian is supplied by numerical differentiation (without feedback strategy)\n");
        } else {
            say(MessageLevel::detail,
                " The Jacobian is supplied by numerical differentiation (feedback strategy included)\n");
        }
        if (banded) {
            say(MessageLevel::detail, " The Jacobian will be stored in banded\n");
            say(MessageLevel::detail, " Lower bandwidth : %3d   Upper bandwidth : %3d\n", ml, mu);
        } else {
            say(MessageLevel::detail, " The Jacobian will be stored in full\n");
        }
        if (option(opts, iopt::NOROWSCALE) == 1) {
            say(MessageLevel::detail, " Automatic row scaling of the Jacobian is inhibited\n");
        } else {
            say(MessageLevel::detail, " Automatic row scaling of the Jacobian is allowed\n");
        }
    }

    const int probType = option(opts, iopt::PROBTYPE);
    const int boundDamp = option(opts, iopt::BOUNDDAMP);
    // BOUNDDAMP 0 enables bounded damping only for extremely nonlinear problems, 1 enables it
    // always, any other permitted value disables it.
    const bool boundedDamping = boundDamp == 0 ? probType == extremelyNonlinear : boundDamp == 1;
    if (boundedDamping && rw(rwk::FCBOUND) < 1.0) {
        rw(rwk::FCBOUND) = defaultFcBound;
    }
    if (echo) {
        say(MessageLevel::detail, rank1 ? " Rank-1 updates are allowed\n" : " Rank-1 updates are inhibited\n");
        say(MessageLevel::detail, "%s", problemTypeText(probType));
        if (boundedDamping) {
            say(MessageLevel::detail, " Bounded damping strategy is active. Bounding factor is %10.3g\n",
                rw(rwk::FCBOUND));
        } else {
            say(MessageLevel::detail, " Bounded damping strategy is off\n");
        }
        if (option(opts, iopt::ORDINARY) == 1) {
            say(MessageLevel::detail, " Special mode Ordinary Newton iteration will be done\n");
        }
        if (option(opts, iopt::SIMPLIFIED) == 1) {
            say(MessageLevel::detail, " Simplified Newton iteration will be done\n");
        }
    }

    constexpr int defaultNitmax = 50;
    // Only a negative NITMAX is replaced; zero is kept.
    if (iw(iwk::NITMAX) < 0) {
        iw(iwk::NITMAX) = defaultNitmax;
    }
    if (echo) {
        say(MessageLevel::detail, " Maximum permitted number of iteration steps : %6d\n", iw(iwk::NITMAX));
    }

    // Damping parameters: extremely nonlinear problems start and may go much lower.
    const double callerFcStart = rw(rwk::FCSTART);
    // Defaults chosen here are stored in realWork, so they persist into resumed calls.
    if (rw(rwk::FCMIN) <= 0.0) {
        rw(rwk::FCMIN) = probType == extremelyNonlinear ? 1e-8 : 1e-4;
    }
    const double fcMin = rw(rwk::FCMIN);
    if (rw(rwk::SIGMA) < 1.0) {
        rw(rwk::SIGMA) = 3.0;
    }
    // Without rank-1 updates SIGMA is overwritten with 10 / FCMIN whatever the caller gave; FCMIN
    // = 1e-4 gives 1e5, the same value as the SIGMACOR default.
    if (!rank1) {
        rw(rwk::SIGMA) = 10.0 / fcMin;
    }
    if (rw(rwk::SIGMACOR) < 1.0) {
        rw(rwk::SIGMACOR) = 10.0 / fcMin;
    }
    double fcStart = callerFcStart;
    if (fcStart <= 0.0) {
        fcStart = probType <= 2 ? 1.0 : probType == extremelyNonlinear ? 1e-4 : 1e-2;
    }
    // Simplified Newton also switches on the ordinary mode, and both run undamped from fc = 1.
    if (option(opts, iopt::SIMPLIFIED) == 1) {
        option(opts, iopt::ORDINARY) = 1;
        fcStart = 1.0;
    } else if (option(opts, iopt::ORDINARY) == 1) {
        fcStart = 1.0;
    }
    rw(rwk::FCSTART) = fcStart;
    if (monLevel >= 2 && option(opts, iopt::RESUME) != 1) {
        say(MessageLevel::detail, " Starting value for damping factor FCSTART = %9.2g\n", fcStart);
        say(MessageLevel::detail, " Minimum allowed damping factor    FCMIN   = %9.2g\n", fcMin);
        say(MessageLevel::detail, " Rank-1 updates decision parameter SIGMA   = %9.2g\n", rw(rwk::SIGMA));
    }

    // The result stays -1 until run() returns; -1 is also what a stepwise pause returns.
    iw(iwk::LASTINT) = iwk::reserved;
    iw(iwk::LASTREAL) = lastReal;
    *result = -1;

    // FCA, FCLAST, FCPRI and DMYCOR come from realWork for Nleq1Iteration::restore; a fresh run
    // uses only DMYCOR of them.
    Nleq1Setup setup{};
    setup.problem = &problem;
    setup.n = n;
    setup.x = x;
    setup.xscal = xscal;
    setup.rtol = runRtol;
    setup.iopt = opts;
    setup.intWork = intWork;
    setup.intLength = intLength;
    setup.realWork = realWork;
    setup.realLength = realLength;
    setup.m1 = m1;
    setup.ml = ml;
    setup.mu = mu;
    // setup.maxRank1 is at least 1 even when no rank-1 memory was allocated.
    setup.maxRank1 = std::max(maxRank1, 1);
    setup.lastRealUsed = lastReal;
    setup.boundedDamping = boundedDamping;
    setup.fcStart = fcStart;
    setup.fcMin = fcMin;
    setup.sigma = rw(rwk::SIGMA);
    setup.sigmaCor = rw(rwk::SIGMACOR);
    setup.fca = rw(rwk::FCA);
    setup.fcLast = rw(rwk::FCLAST);
    setup.fcPri = rw(rwk::FCPRI);
    setup.dmyCor = rw(rwk::DMYCOR);

    // carve hands out consecutive slices after the reserved positions; its order must match the
    // scalPosition and lastReal formulas.
    double* next = realWork + rwk::reserved;
    auto carve = [&next](int count) {
        double* start = next;
        next += count;
        return start;
    };
    Nleq1Arrays& arrays = setup.arrays;
    arrays.A = carve(n * m1);
    arrays.savedCorr = carve(n * maxRank1);
    arrays.dx = carve(n);
    arrays.dxBar = carve(n);
    arrays.xPrev = carve(n);
    arrays.f = carve(n);
    arrays.rowScale = carve(n);
    arrays.scalJac = carve(n);
    arrays.fPrev = carve(n);
    arrays.eta = withEta ? carve(n) : next; // without feedback eta shares the space of scal
    arrays.scal = carve(n);
    arrays.dxBarPrev = carve(n);
    arrays.t1 = carve(n);
    arrays.t2 = carve(n);
    arrays.t3 = carve(n);

    *result = Nleq1Iteration(setup).run();

    // After the run FIRSTINT skips n more integer positions when rank-1 updates or simplified
    // Newton are active, and FIRSTREAL points at the scaling vector.
    const bool extraInts = rank1 || option(opts, iopt::SIMPLIFIED) == 1;
    iw(iwk::FIRSTINT) = iwk::reserved + 1 + (extraInts ? n : 0);
    iw(iwk::FIRSTREAL) = scalPosition;

    // Statistics are printed only for a finished run, not after a stepwise pause.
    if (monLevel >= 1 && *result != -1) {
        Nleq1Monitor::statistics(iw(iwk::ITERCOUNT), iw(iwk::CORRCOUNT), iw(iwk::REJECTCOUNT), iw(iwk::JACCOUNT),
                                 iw(iwk::FCNCOUNT), iw(iwk::JACFCNCOUNT));
    }
}

int solveNleq1(NonLinearEquationSolver& problem, int n, double* x, double* xscal, double rtol,
               const Nleq1Options& options) {
    // Workspace lengths: the reserved positions plus the pivots; the layout of a full Jacobian with the feedback
    // increments and no rank-1 memory, plus one.
    constexpr int minimumIntLength = 57;
    constexpr int minimumRealLength = 250;
    // Both workspaces start at zero, so every parameter not copied from options below stays zero
    // and takes its default in NLEQ1.
    std::vector<int> intWork(std::max(n + iwk::reserved, minimumIntLength), 0);
    // Rank-1 memory, or a band layout with 2 ml + mu + 1 above n, needs more than this formula;
    // such runs fit only if the 250-position floor covers them, otherwise NLEQ1 returns 10.
    std::vector<double> realWork(std::max(rwk::reserved + n * (n + arrayCount + 1) + 1, minimumRealLength), 0.0);
    std::vector<int> opts(iopt::length, 0);

    intWork[iwk::NITMAX - 1] = options.NITMAX;
    intWork[iwk::MAXRANK1 - 1] = options.MAXRANK1;
    realWork[rwk::FCBOUND - 1] = options.FCBOUND;
    realWork[rwk::FCSTART - 1] = options.FCSTART;
    realWork[rwk::FCMIN - 1] = options.FCMIN;
    realWork[rwk::SIGMA - 1] = options.SIGMA;
    realWork[rwk::SIGMACOR - 1] = options.SIGMACOR;
    realWork[rwk::DIFFREL - 1] = options.DIFFREL;
    realWork[rwk::DIFFMIN - 1] = options.DIFFMIN;
    realWork[rwk::FBTARGET - 1] = options.FBTARGET;
    realWork[rwk::FBINIT - 1] = options.FBINIT;

    option(opts.data(), iopt::RESUME) = options.RESUME ? 1 : 0;
    option(opts.data(), iopt::STEPWISE) = options.STEPWISE;
    option(opts.data(), iopt::JACSOURCE) = options.JACSOURCE;
    option(opts.data(), iopt::MSTOR) = options.MSTOR;
    option(opts.data(), iopt::FIXEDSCALE) = options.FIXEDSCALE;
    option(opts.data(), iopt::ERRLEVEL) = options.ERRLEVEL;
    option(opts.data(), iopt::MONLEVEL) = options.MONLEVEL;
    option(opts.data(), iopt::SOLLEVEL) = options.SOLLEVEL;
    option(opts.data(), iopt::PROBTYPE) = options.PROBTYPE;
    option(opts.data(), iopt::RANK1) = options.RANK1 ? 1 : 0;
    option(opts.data(), iopt::ORDINARY) = options.ORDINARY ? 1 : 0;
    option(opts.data(), iopt::SIMPLIFIED) = options.SIMPLIFIED ? 1 : 0;
    option(opts.data(), iopt::NOROWSCALE) = options.NOROWSCALE ? 1 : 0;
    option(opts.data(), iopt::BOUNDDAMP) = options.BOUNDDAMP;
    option(opts.data(), iopt::ORDERMON) = options.ORDERMON;
    // Error and monitor output both go to unit 1.
    option(opts.data(), iopt::ERRUNIT) = 1;
    option(opts.data(), iopt::MONUNIT) = 1;

    int result = 0;
    NLEQ1(problem, n, x, xscal, rtol, opts.data(), &result, static_cast<int>(intWork.size()), intWork.data(),
          static_cast<int>(realWork.size()), realWork.data());
    return result;
}
