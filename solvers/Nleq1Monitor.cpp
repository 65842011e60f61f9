/*
 * Formats the damped Newton solver's monitor, debug and solution output as printf-style lines sent
 * through say at detail level. Instance methods use the dimension, monitor level, solution level,
 * mixed-output flag and solution format stored by the constructor; static methods depend only on
 * their arguments. When mixedOutput is set, each iterate or trial line is wrapped between frame
 * lines and repeats its own column heading, so it stands apart from solution output written to the
 * same stream. scalingTable and solution read n values from the arrays they are given.
 */
#include "solvers/Nleq1Monitor.hpp"

#include "messages/Messages.hpp"

#include <cmath>

namespace {
// Separator printed above and below each iterate or trial line when mixed output is on.
const char* const frame = "****************************************************************\n"; // 64 asterisks
} // namespace

// n is both the count of components printed by scalingTable and solution and the divisor in the
// normx that solution derives.
Nleq1Monitor::Nleq1Monitor(int n, int monLevel, int solLevel, bool mixedOutput, int solFormat)
    : n(n), monLevel(monLevel), solLevel(solLevel), mixedOutput(mixedOutput), solFormat(solFormat) {}

// Column heading for the unframed iterate lines; with mixedOutput, iterateLine prints its own
// heading instead.
void Nleq1Monitor::header() const {
    say(MessageLevel::detail, "******************************************************************\n");
    say(MessageLevel::detail, "        It        Normf           Normx         Damp.Fct.   New\n");
}

void Nleq1Monitor::iterateLine(long step, double normf, double normx, double fc, int rank1Count) const {
    // The damping column is filled only at monitor level 2 and after step 0; otherwise it is left
    // blank, and the padding keeps the rank-one count in the same column.
    const bool withDamping = monLevel == 2 && step != 0;
    if (mixedOutput) {
        say(MessageLevel::detail, "%s", frame);
        // From level 3 up withDamping is always false, so this heading leaves out the Damp.Fct.
        // title to match the blank column.
        if (monLevel >= 3) {
            say(MessageLevel::detail, "        It       Normf          Normx                    New\n");
        } else {
            say(MessageLevel::detail, "        It       Normf          Normx         Damp.Fct.   New\n");
        }
    }
    if (withDamping) {
        say(MessageLevel::detail, "      %4ld     %10.3g      %10.3g      %7.5f    %2d\n", step, normf, normx, fc,
            rank1Count);
    } else {
        say(MessageLevel::detail, "      %4ld     %10.3g      %10.3g                 %2d\n", step, normf, normx,
            rank1Count);
    }
    if (mixedOutput) {
        say(MessageLevel::detail, "%s", frame);
    }
}

// Unlike iterateLine, this always prints fc, and prints the mark character between normf and
// normx.
void Nleq1Monitor::trialLine(long step, double normf, char mark, double normx, double fc) const {
    if (mixedOutput) {
        say(MessageLevel::detail, "%s", frame);
        say(MessageLevel::detail, "        It       Normf          Normx        Damp.Fct.\n");
    }
    say(MessageLevel::detail, "      %4ld     %10.3g    %c %10.3g      %7.5f\n", step, normf, mark, normx, fc);
    if (mixedOutput) {
        say(MessageLevel::detail, "%s", frame);
    }
}

// Reports the damping factor fc and the rank-one count at the step where the function could not be
// evaluated.
void Nleq1Monitor::functionNotEvaluated(long step, double fc, int rank1Count) {
    say(MessageLevel::detail, "FCN could not be evaluated  %ld %7.5f    %2d\n", step, fc, rank1Count);
}

void Nleq1Monitor::notAccepted(long step, double fc, int rank1Count) {
    say(MessageLevel::detail, " Not accepted damping factor %ld %7.5f    %2d\n", step, fc, rank1Count);
}

// The four restriction notices take no values; each prints one fixed line naming the kind of
// change.
void Nleq1Monitor::restrictionIncreaseApriori() {
    say(MessageLevel::detail, " *** incr. rest. act. (a prio) ***\n");
}
void Nleq1Monitor::restrictionDecreaseApriori() {
    say(MessageLevel::detail, " *** decr. rest. act. (a prio) ***\n");
}
void Nleq1Monitor::restrictionDecreaseAposteriori() {
    say(MessageLevel::detail, "*** decr. rest. act. (a post) ***\n");
}
void Nleq1Monitor::restrictionDecreaseFunction() {
    say(MessageLevel::detail, " *** decr. rest. act. (FCN redu.) ***\n");
}

// The third line has no newline, so the closing asterisks continue that same line.
void Nleq1Monitor::orderBlock(int iconv, double alpha, double constAlpha, double constLin, double alphaPost,
                              double alphaCheck) {
    say(MessageLevel::detail, " ** ICONV: %d  ALPHA: %9.2f\n", iconv, alpha);
    say(MessageLevel::detail, "    CONST-ALPHA: %9.2f  CONST-LIN: %9.2f **\n", constAlpha, constLin);
    say(MessageLevel::detail, " ** ALPHA-POST: %9.2f CHECK: %9.2f", alphaPost, alphaCheck);
    say(MessageLevel::detail, "*************************\n");
}

// Each value is printed with 10 significant digits in an 18-wide field, two per line, as in the
// other debug blocks.
void Nleq1Monitor::aPosteriori(double fccor, double fc, double dmycor, double fcnump, double fcdnm) {
    say(MessageLevel::detail, " +++ aposteriori estimate +++\n");
    say(MessageLevel::detail, " FCCOR  = %18.10g  FC     = %18.10g\n", fccor, fc);
    say(MessageLevel::detail, " DMYCOR = %18.10g  FCNUMP = %18.10g\n", dmycor, fcnump);
    say(MessageLevel::detail, " FCDNM  = %18.10g\n", fcdnm);
    say(MessageLevel::detail, " ++++++++++++++++++++++++++++\n");
}

void Nleq1Monitor::aPriori(double fcpri, double fc, double fca, double dmypri, double fcnump, double fcdnm) {
    say(MessageLevel::detail, " +++ apriori estimate +++', \n");
    say(MessageLevel::detail, " FCPRI  = %18.10g  FC     = %18.10g\n", fcpri, fc);
    say(MessageLevel::detail, " FCA    = %18.10g  DMYPRI = %18.10g\n", fca, dmypri);
    say(MessageLevel::detail, " FCNUMP = %18.10g  FCDNM  = %18.10g\n", fcnump, fcdnm);
    say(MessageLevel::detail, " ++++++++++++++++++++++++\n");
}

void Nleq1Monitor::corrector(double fccor, double fc, double dmycor, double fcnumk, double fcdnm, double fca) {
    say(MessageLevel::detail, " +++ corrector computation +++\n");
    say(MessageLevel::detail, " FCCOR  = %18.10g  FC     = %18.10g\n", fccor, fc);
    say(MessageLevel::detail, " DMYCOR = %18.10g  FCNUMK = %18.10g\n", dmycor, fcnumk);
    say(MessageLevel::detail, " FCDNM  = %18.10g  FCA    = %18.10g\n", fcdnm, fca);
    say(MessageLevel::detail, " +++++++++++++++++++++++++++++\n");
}

// which is printed as given, to tell the settings apart.
void Nleq1Monitor::correctorSetting(int which, double fc) {
    say(MessageLevel::detail, " +++ corrector setting %d +++\n", which);
    say(MessageLevel::detail, " FC     = %18.10g\n", fc);
    say(MessageLevel::detail, " +++++++++++++++++++++++++++\n");
}

// x and scal must each hold at least n values; they are printed side by side with 10 decimals.
void Nleq1Monitor::scalingTable(const double* x, const double* scal) const {
    say(MessageLevel::detail, " \n");
    say(MessageLevel::detail, " ++++++++++++++++++++++++++++++++++++++++++\n");
    say(MessageLevel::detail, "      X-components   Scaling-components    \n");
    for (int i = 0; i < n; ++i) {
        say(MessageLevel::detail, "  %18.10f   %18.10f\n", x[i], scal[i]);
    }
    say(MessageLevel::detail, " ++++++++++++++++++++++++++++++++++++++++++\n");
    say(MessageLevel::detail, " \n");
}

void Nleq1Monitor::solution(int mode, const double* v, long step, double resLevel, double natLevel) const {
    // natLevel is divided by n before the root, so it is treated as a sum over the components:
    // natLevel 8 with n = 2 gives normx 2.
    const double normx = std::sqrt(natLevel / n);
    // Format 0 writes a readable block. Mode 1 prints the start heading with N, 3 the solution
    // heading and 4 the final heading; mode 2 prints no heading and only the step, the values and
    // the two levels.
    if (solFormat == 0) {
        if (mode == 1) {
            say(MessageLevel::detail, "  Start data:\n  N = %5d\n", n);
            say(MessageLevel::detail, "  Format: iteration-number, (x[I],i=1,...N)  Normf , Normx \n");
            say(MessageLevel::detail, "  Initial data:\n");
        } else if (mode == 3) {
            say(MessageLevel::detail, "  Solution data:\n");
        } else if (mode == 4) {
            say(MessageLevel::detail, "  Final data:\n");
        }
        say(MessageLevel::detail, " %5ld\n", step);
        say(MessageLevel::detail, "            ");
        for (int i = 0; i < n; ++i) {
            say(MessageLevel::detail, "%18.10f ", v[i]);
        }
        say(MessageLevel::detail, "\n            %18.10g %18.10g\n", resLevel, normx);
        // After the initial data, the intermediate section is opened only when solution level 2 or
        // more asks for later output; modes 3 and 4 close with the end marker.
        if (mode == 1 && solLevel >= 2) {
            say(MessageLevel::detail, "  Intermediate data:\n");
        } else if (mode >= 3) {
            say(MessageLevel::detail, "  End data:\n");
        }
    } else if (solFormat == 1) {
        say(MessageLevel::detail, "&data %5ld\n", step);
        say(MessageLevel::detail, "      ");
        for (int i = 0; i < n; ++i) {
            say(MessageLevel::detail, "%18.10f \n", v[i]);
        }
        say(MessageLevel::detail, "%18.10g %18.10g", resLevel, normx);
    }
}

// The fixed field widths keep the seven lines aligned into one framed box.
void Nleq1Monitor::statistics(long iterations, long correctorSteps, long rejectedRank1, long jacobians, long functions,
                              long functionsForJacobian) {
    say(MessageLevel::detail, "   ******  Statistics *  %8s *******\n", "NLEQ1");
    say(MessageLevel::detail, "   ***  Newton iterations :  %7ld  ***\n", iterations);
    say(MessageLevel::detail, "   ***  Corrector steps   :  %7ld  ***\n", correctorSteps);
    say(MessageLevel::detail, "   ***  Rejected rk-1 st. :  %7ld  ***\n", rejectedRank1);
    say(MessageLevel::detail, "   ***  Jacobian eval.    :  %7ld  ***\n", jacobians);
    say(MessageLevel::detail, "   ***  Function eval.    :  %7ld  ***\n", functions);
    say(MessageLevel::detail, "   ***  ...  for Jacobian :  %7ld  ***\n", functionsForJacobian);
    say(MessageLevel::detail, "   *************************************\n");
}

// Each size line appears only for the workspace that is too short; if neither is, only the banner
// is printed.
void Nleq1Monitor::workspaceError(int realLength, int realNeeded, int intLength, int intNeeded) {
    say(MessageLevel::detail, "******************** Workspace Error ********************\n");
    if (realNeeded > realLength) {
        say(MessageLevel::detail, "Real Workspace dimensioned as %9d must be enlarged at least up to %9d\n", realLength,
            realNeeded);
    }
    if (intLength < intNeeded) {
        say(MessageLevel::detail, "Integer Workspace dimensioned as %9d must be enlarged at least up to %9d\n",
            intLength, intNeeded);
    }
}
