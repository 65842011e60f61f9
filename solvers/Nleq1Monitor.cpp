#include "solvers/Nleq1Monitor.hpp"

#include <cmath>
#include <cstdio>

namespace {
const char* const frame = "****************************************************************\n"; // 64 asterisks
} // namespace

Nleq1Monitor::Nleq1Monitor(int n, int monLevel, int solLevel, bool mixedOutput, int solFormat)
    : n(n), monLevel(monLevel), solLevel(solLevel), mixedOutput(mixedOutput), solFormat(solFormat) {}

void Nleq1Monitor::header() const {
    std::printf("******************************************************************\n");
    std::printf("        It        Normf           Normx         Damp.Fct.   New\n");
}

void Nleq1Monitor::iterateLine(long step, double normf, double normx, double fc, int rank1Count) const {
    const bool withDamping = monLevel == 2 && step != 0;
    if (mixedOutput) {
        std::printf("%s", frame);
        if (monLevel >= 3) {
            std::printf("        It       Normf          Normx                    New\n");
        } else {
            std::printf("        It       Normf          Normx         Damp.Fct.   New\n");
        }
    }
    if (withDamping) {
        std::printf("      %4ld     %10.3g      %10.3g      %7.5f    %2d\n", step, normf, normx, fc, rank1Count);
    } else {
        std::printf("      %4ld     %10.3g      %10.3g                 %2d\n", step, normf, normx, rank1Count);
    }
    if (mixedOutput) {
        std::printf("%s", frame);
    }
}

void Nleq1Monitor::trialLine(long step, double normf, char mark, double normx, double fc) const {
    if (mixedOutput) {
        std::printf("%s", frame);
        std::printf("        It       Normf          Normx        Damp.Fct.\n");
    }
    std::printf("      %4ld     %10.3g    %c %10.3g      %7.5f\n", step, normf, mark, normx, fc);
    if (mixedOutput) {
        std::printf("%s", frame);
    }
}

void Nleq1Monitor::functionNotEvaluated(long step, double fc, int rank1Count) {
    std::printf("FCN could not be evaluated  %ld %7.5f    %2d\n", step, fc, rank1Count);
}

void Nleq1Monitor::notAccepted(long step, double fc, int rank1Count) {
    std::printf(" Not accepted damping factor %ld %7.5f    %2d\n", step, fc, rank1Count);
}

void Nleq1Monitor::restrictionIncreaseApriori() {
    std::printf(" *** incr. rest. act. (a prio) ***\n");
}
void Nleq1Monitor::restrictionDecreaseApriori() {
    std::printf(" *** decr. rest. act. (a prio) ***\n");
}
void Nleq1Monitor::restrictionDecreaseAposteriori() {
    std::printf("*** decr. rest. act. (a post) ***\n");
}
void Nleq1Monitor::restrictionDecreaseFunction() {
    std::printf(" *** decr. rest. act. (FCN redu.) ***\n");
}

void Nleq1Monitor::orderBlock(int iconv, double alpha, double constAlpha, double constLin, double alphaPost,
                              double alphaCheck) {
    std::printf(" ** ICONV: %d  ALPHA: %9.2f\n", iconv, alpha);
    std::printf("    CONST-ALPHA: %9.2f  CONST-LIN: %9.2f **\n", constAlpha, constLin);
    std::printf(" ** ALPHA-POST: %9.2f CHECK: %9.2f", alphaPost, alphaCheck);
    std::printf("*************************\n");
}

void Nleq1Monitor::aPosteriori(double fccor, double fc, double dmycor, double fcnump, double fcdnm) {
    std::printf(" +++ aposteriori estimate +++\n");
    std::printf(" FCCOR  = %18.10g  FC     = %18.10g\n", fccor, fc);
    std::printf(" DMYCOR = %18.10g  FCNUMP = %18.10g\n", dmycor, fcnump);
    std::printf(" FCDNM  = %18.10g\n", fcdnm);
    std::printf(" ++++++++++++++++++++++++++++\n");
}

void Nleq1Monitor::aPriori(double fcpri, double fc, double fca, double dmypri, double fcnump, double fcdnm) {
    std::printf(" +++ apriori estimate +++', \n");
    std::printf(" FCPRI  = %18.10g  FC     = %18.10g\n", fcpri, fc);
    std::printf(" FCA    = %18.10g  DMYPRI = %18.10g\n", fca, dmypri);
    std::printf(" FCNUMP = %18.10g  FCDNM  = %18.10g\n", fcnump, fcdnm);
    std::printf(" ++++++++++++++++++++++++\n");
}

void Nleq1Monitor::corrector(double fccor, double fc, double dmycor, double fcnumk, double fcdnm, double fca) {
    std::printf(" +++ corrector computation +++\n");
    std::printf(" FCCOR  = %18.10g  FC     = %18.10g\n", fccor, fc);
    std::printf(" DMYCOR = %18.10g  FCNUMK = %18.10g\n", dmycor, fcnumk);
    std::printf(" FCDNM  = %18.10g  FCA    = %18.10g\n", fcdnm, fca);
    std::printf(" +++++++++++++++++++++++++++++\n");
}

void Nleq1Monitor::correctorSetting(int which, double fc) {
    std::printf(" +++ corrector setting %d +++\n", which);
    std::printf(" FC     = %18.10g\n", fc);
    std::printf(" +++++++++++++++++++++++++++\n");
}

void Nleq1Monitor::scalingTable(const double* x, const double* scal) const {
    std::printf(" \n");
    std::printf(" ++++++++++++++++++++++++++++++++++++++++++\n");
    std::printf("      X-components   Scaling-components    \n");
    for (int i = 0; i < n; ++i) {
        std::printf("  %18.10f   %18.10f\n", x[i], scal[i]);
    }
    std::printf(" ++++++++++++++++++++++++++++++++++++++++++\n");
    std::printf(" \n");
}

void Nleq1Monitor::solution(int mode, const double* v, long step, double resLevel, double natLevel) const {
    const double normx = std::sqrt(natLevel / n);
    if (solFormat == 0) {
        if (mode == 1) {
            std::printf("  Start data:\n  N = %5d\n", n);
            std::printf("  Format: iteration-number, (x[I],i=1,...N)  Normf , Normx \n");
            std::printf("  Initial data:\n");
        } else if (mode == 3) {
            std::printf("  Solution data:\n");
        } else if (mode == 4) {
            std::printf("  Final data:\n");
        }
        std::printf(" %5ld\n", step);
        std::printf("            ");
        for (int i = 0; i < n; ++i) {
            std::printf("%18.10f ", v[i]);
        }
        std::printf("\n            %18.10g %18.10g\n", resLevel, normx);
        if (mode == 1 && solLevel >= 2) {
            std::printf("  Intermediate data:\n");
        } else if (mode >= 3) {
            std::printf("  End data:\n");
        }
    } else if (solFormat == 1) {
        std::printf("&data %5ld\n", step);
        std::printf("      ");
        for (int i = 0; i < n; ++i) {
            std::printf("%18.10f \n", v[i]);
        }
        std::printf("%18.10g %18.10g", resLevel, normx);
    }
}

void Nleq1Monitor::statistics(long iterations, long correctorSteps, long rejectedRank1, long jacobians, long functions,
                              long functionsForJacobian) {
    std::printf("   ******  Statistics *  %8s *******\n", "NLEQ1");
    std::printf("   ***  Newton iterations :  %7ld  ***\n", iterations);
    std::printf("   ***  Corrector steps   :  %7ld  ***\n", correctorSteps);
    std::printf("   ***  Rejected rk-1 st. :  %7ld  ***\n", rejectedRank1);
    std::printf("   ***  Jacobian eval.    :  %7ld  ***\n", jacobians);
    std::printf("   ***  Function eval.    :  %7ld  ***\n", functions);
    std::printf("   ***  ...  for Jacobian :  %7ld  ***\n", functionsForJacobian);
    std::printf("   *************************************\n");
}

void Nleq1Monitor::workspaceError(int realLength, int realNeeded, int intLength, int intNeeded) {
    std::printf("******************** Workspace Error ********************\n");
    if (realNeeded > realLength) {
        std::printf("Real Workspace dimensioned as %9d must be enlarged at least up to %9d\n", realLength, realNeeded);
    }
    if (intLength < intNeeded) {
        std::printf("Integer Workspace dimensioned as %9d must be enlarged at least up to %9d\n", intLength, intNeeded);
    }
}
