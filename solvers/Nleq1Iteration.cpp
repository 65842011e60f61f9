/*
 * Runs the damped Newton iteration whose workspace and parameters NLEQ1 prepared. run() either
 * starts afresh with initialise, which evaluates F at the initial guess, or continues with
 * restore, then repeats step() until a step ends the run or a stepwise pause returns -1, after
 * which save() stores the scalar state for the next call. Each step rescales, estimates damping
 * from the previous step, builds or reuses the Jacobian, computes the Newton correction through
 * LinearSolver or a rank-1 update, predicts a damping factor, monitors the convergence order and
 * then runs the damping loop. The iterates and corrections live in the Nleq1Arrays slices of
 * realWork, and counters and shared levels in the iwk and rwk positions, so member functions pass
 * results through those fields rather than through return values.
 */
#include "solvers/Nleq1Iteration.hpp"

#include "messages/Messages.hpp"

#include "solvers/Nleq1Workspace.hpp"
#include "solvers/NonLinearEquationSolver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace nleq1;

namespace {

// Convergence-order monitor: orders are estimated only while the linear contraction is below 0.95; an order of at
// least 1.2 shows superlinear, above 1.8 quadratic convergence; below 0.9 after either the convergence slowed down.
constexpr double orderEstimateContraction = 0.95;
constexpr double superlinearOrder = 1.2;
constexpr double quadraticOrder = 1.8;
constexpr double slowedDownOrder = 0.9;

constexpr double noCorrectorBound = 1e35;         // corrector estimate when the trial reproduces the Newton correction
constexpr double feedbackSecondPassCorrMax = 0.1; // the feedback Jacobian refines increments only far from the root
constexpr double defaultFeedbackTarget = 1e-6;
constexpr double functionFailureReduction = 0.5; // damping reduction when the residual cannot be evaluated
constexpr int extremelyNonlinear = 4;
constexpr int linearProblem = 1;

// Monitor levels at which the optional output starts.
constexpr int monitorLines = 2;
constexpr int monitorTrials = 3;
constexpr int monitorOrder = 4;
constexpr int monitorEstimates = 5;
constexpr int monitorScaling = 6;

} // namespace

Nleq1Iteration::Nleq1Iteration(const Nleq1Setup& s)
    : setup(s), problem(*s.problem), n(s.n), x(s.x), a(s.arrays),
      linear(s.n, s.m1, s.ml, s.mu, s.iopt[iopt::MSTOR - 1] == 1, s.intWork, s.intLength, s.lastRealUsed,
             s.iopt[iopt::ERRLEVEL - 1]),
      monitor(s.n, s.iopt[iopt::MONLEVEL - 1], s.iopt[iopt::SOLLEVEL - 1],
              s.iopt[iopt::MONUNIT - 1] == s.iopt[iopt::SOLUNIT - 1] && s.iopt[iopt::MONLEVEL - 1] != 0 &&
                  s.iopt[iopt::SOLLEVEL - 1] != 0,
              s.iopt[iopt::SOLFORMAT - 1]),
      normfNew(std::numeric_limits<double>::quiet_NaN()) {
    const int* opt = s.iopt;
    jacSource = opt[iopt::JACSOURCE - 1];
    probType = opt[iopt::PROBTYPE - 1];
    monLevel = opt[iopt::MONLEVEL - 1];
    errLevel = opt[iopt::ERRLEVEL - 1];
    solLevel = opt[iopt::SOLLEVEL - 1];
    // ORDERMON 0 selects order monitoring level 2.
    orderMon = opt[iopt::ORDERMON - 1] == 0 ? 2 : opt[iopt::ORDERMON - 1];
    nitmax = iw(iwk::NITMAX);
    banded = opt[iopt::MSTOR - 1] == 1;
    rank1 = opt[iopt::RANK1 - 1] == 1;
    ordinary = opt[iopt::ORDINARY - 1] == 1;
    simplified = opt[iopt::SIMPLIFIED - 1] == 1;
    fixedScale = opt[iopt::FIXEDSCALE - 1] == 1;
    rowScaling = opt[iopt::NOROWSCALE - 1] != 1;
    stepwise = opt[iopt::STEPWISE - 1] == 1;

    eps = problem.machineEpsilon;
    smallest = problem.smallestNormal;
    fcMin = s.fcMin;
    fcMinSquared = fcMin * fcMin;
    sigma = s.sigma;
    sigmaCor = s.sigmaCor;
    // Used in the convergence test: rtol = 1e-6 gives rSmall about 3.2e-3, a bound on the Newton
    // correction when the simplified correction already meets rtol.
    rSmall = std::sqrt(10.0 * s.rtol);
    // fcBound is read only when bounded damping is on, so its value 0 in the other case is never
    // used.
    fcBound = s.boundedDamping ? rw(rwk::FCBOUND) : 0.0;

    // Forward-difference increments: relative sqrt(10 eps) balances truncation and rounding errors.
    const double relativeIncrement = std::sqrt(10.0 * eps);
    // A DIFFREL at or below the smallest normal selects the default relative increment, about
    // 4.7e-8 for eps near 2.2e-16.
    diffRel = rw(rwk::DIFFREL) <= smallest ? relativeIncrement : rw(rwk::DIFFREL);
    diffMin = rw(rwk::DIFFMIN);
    fbTarget = rw(rwk::FBTARGET) <= smallest ? defaultFeedbackTarget : rw(rwk::FBTARGET);
    // The feedback increments stay within [etaMin, etaMax]; for eps near 2.2e-16 that is roughly
    // [1e-11, 2.2e-4].
    etaMax = std::sqrt(relativeIncrement);
    etaMin = relativeIncrement * etaMax;
}

int Nleq1Iteration::run() {
    // Steps run only when initialise or restore left code at -1, so a failed first residual
    // evaluation goes straight to terminate.
    if (setup.iopt[iopt::RESUME - 1] == 1) {
        restore();
    } else {
        initialise();
    }
    if (code == -1) {
        while (step()) {
        }
    }
    if (code == -1) {
        save(); // a stepwise run paused after an accepted step
        return code;
    }
    terminate();
    return code;
}

void Nleq1Iteration::initialise() {
    // fc is clamped to [fcMin, 1]; if fcMin exceeds 1, the second clamp wins and fc is 1.
    fc = setup.fcStart;
    if (fcMin > fc) {
        fc = fcMin;
    }
    if (fc > 1.0) {
        fc = 1.0;
    }
    for (int position : {iwk::ITERCOUNT, iwk::CORRCOUNT, iwk::REJECTCOUNT, iwk::FCNCOUNT, iwk::JACCOUNT,
                         iwk::JACFCNCOUNT, iwk::RANK1COUNT}) {
        iw(position) = 0;
    }
    rw(rwk::CORRMAX) = 0.0;
    // The feedback increments start at FBINIT, or at the feedback target when FBINIT is not set.
    if (jacSource == 3) {
        const double fbInit = rw(rwk::FBINIT) <= smallest ? defaultFeedbackTarget : rw(rwk::FBINIT);
        std::fill(a.eta, a.eta + n, fbInit);
    }
    std::copy(x, x + n, a.xPrev);
    // All damping histories start at fc, so the first a posteriori and order tests see no change.
    fcKeep = fca = fcpri = fcaKeep = fcMon = fc;
    dmycor = setup.dmyCor;

    const bool mixedOutput =
        setup.iopt[iopt::MONUNIT - 1] == setup.iopt[iopt::SOLUNIT - 1] && monLevel != 0 && solLevel != 0;
    if (monLevel >= monitorLines && !mixedOutput) {
        monitor.header();
    }
    // Any nonzero result of the first residual evaluation fails the run with code 82.
    const int result = problem.computeFunction(n, x, a.f);
    ++iw(iwk::FCNCOUNT);
    if (result != 0) {
        code = 82;
        failValue = result;
        return;
    }
    normfNew = residualLevel();
}

// Reads back what save() and the previous step wrote: CORRMAX, RESLEVEL and NATLEVEL come from
// newtonCorrection and acceptStep rather than from save, so the positions must not be changed
// between the calls.
void Nleq1Iteration::restore() {
    fc = fcKeep = setup.fcLast;
    fca = setup.fca;
    fcpri = setup.fcPri;
    dmycor = setup.dmyCor;
    fcaKeep = rw(rwk::FCAKEEP);
    fcMon = rw(rwk::FCMON);
    levelHist0 = rw(rwk::LEVELHIST);
    levelHist1 = rw(rwk::LEVELHIST + 1);
    levelHist2 = rw(rwk::LEVELHIST + 2);
    constLin = rw(rwk::CONSTLIN);
    constLinPrev = rw(rwk::CONSTLINPREV);
    alpha = rw(rwk::ALPHA);
    alphaPost = rw(rwk::ALPHAPOST);
    alphaMin = rw(rwk::ALPHAMIN);
    constAlpha = rw(rwk::CONSTALPHA);
    constAlphaPrev = rw(rwk::CONSTALPHAPREV);
    corrMaxPrev = rw(rwk::CORRMAX);
    normfNew = rw(rwk::RESLEVEL);
    sumXPrev = rw(rwk::NATLEVEL);
    iconv = iw(iwk::ICONV);
    slowdownPending = iw(iwk::SLOWDOWN) != 0;
    newJacobian = iw(iwk::NEWJACOBIAN) != 0;
    scaled = iw(iwk::SCALED) != 0;
}

// Must store every field restore() reads; setting RESUME makes the next NLEQ1 call continue from
// this state instead of restarting.
void Nleq1Iteration::save() const {
    rw(rwk::FCLAST) = fcKeep;
    rw(rwk::FCA) = fca;
    rw(rwk::FCPRI) = fcpri;
    rw(rwk::DMYCOR) = dmycor;
    rw(rwk::FCAKEEP) = fcaKeep;
    rw(rwk::FCMON) = fcMon;
    rw(rwk::LEVELHIST) = levelHist0;
    rw(rwk::LEVELHIST + 1) = levelHist1;
    rw(rwk::LEVELHIST + 2) = levelHist2;
    rw(rwk::CONSTLIN) = constLin;
    rw(rwk::CONSTLINPREV) = constLinPrev;
    rw(rwk::ALPHA) = alpha;
    rw(rwk::ALPHAPOST) = alphaPost;
    rw(rwk::ALPHAMIN) = alphaMin;
    rw(rwk::CONSTALPHA) = constAlpha;
    rw(rwk::CONSTALPHAPREV) = constAlphaPrev;
    iw(iwk::ICONV) = iconv;
    iw(iwk::SLOWDOWN) = slowdownPending ? 1 : 0;
    iw(iwk::NEWJACOBIAN) = newJacobian ? 1 : 0;
    iw(iwk::SCALED) = scaled ? 1 : 0;
    iw(iwk::LASTINT) = iwk::reserved;
    iw(iwk::LASTREAL) = setup.lastRealUsed;
    setup.iopt[iopt::RESUME - 1] = 1;
}

// An absolute comparison with eps, used for damping factors near 1 and levels near 0.
bool Nleq1Iteration::equal(double lhs, double rhs) const {
    return std::fabs(lhs - rhs) < eps;
}

// Root mean square of v in the units of scal; every scal entry must be nonzero, which scaling()
// ensures unless fixed scaling passes zeros.
double Nleq1Iteration::scaledRms(const double* v) const {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += (v[i] / a.scal[i]) * (v[i] / a.scal[i]);
    }
    return std::sqrt(sum / n);
}

// Expects the scaled correction in t1; records its largest component in CORRMAX and its squared
// length in sumX and NATLEVEL, so t1 = {0.3, -0.4} gives 0.4 and 0.25.
double Nleq1Iteration::storeCorrectionLevels(double* correction) {
    double corrMax = 0.0;
    sumX = 0.0;
    for (int i = 0; i < n; ++i) {
        corrMax = std::max(corrMax, std::fabs(a.t1[i]));
        sumX += a.t1[i] * a.t1[i];
    }
    rw(rwk::CORRMAX) = corrMax;
    rw(rwk::NATLEVEL) = sumX;
    // A rank-1 step has already built its correction unscaled.
    if (iw(iwk::RANK1COUNT) == 0) {
        // In simplified mode the solve uses the Jacobian factored under scalJac, so that scaling
        // undoes it.
        const double* scale = simplified ? a.scalJac : a.scal;
        for (int i = 0; i < n; ++i)
            correction[i] = a.t1[i] * scale[i];
    }
    return corrMax;
}

double Nleq1Iteration::residualLevel() const {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += a.f[i] * a.f[i];
    }
    return std::sqrt(sum / n);
}

// The loop repeats only after a rejected rank-1 step; refreshJacobian then skips rescaling and the
// a posteriori estimate and forces a new Jacobian at the same point.
bool Nleq1Iteration::step() {
    for (;;) {
        if (!refreshJacobian) {
            scaling();
            if (iw(iwk::ITERCOUNT) != 0) {
                aPosterioriEstimate();
            }
        }
        refreshJacobian = false;
        if (!jacobian() || !newtonCorrection()) {
            return false;
        }
        aPrioriEstimate();
        if (orderMon >= 2 && !orderMonitor()) {
            return false;
        }
        if (monLevel >= monitorLines) {
            monitor.iterateLine(iw(iwk::ITERCOUNT), rw(rwk::RESLEVEL), normXPrev, fcKeep, iw(iwk::RANK1COUNT));
        }
        // fcnumk, the squared length of this Newton correction, is the numerator of the corrector
        // estimate in the damping loop.
        fcnumk = sumX;
        switch (dampingLoop()) {
        case StepEnd::accepted:
            return acceptStep();
        case StepEnd::terminated:
            return false;
        case StepEnd::rejectedRank1:
            rejectStep();
            // After a rejected rank-1 step the damping restarts from fcMin on the first iteration,
            // otherwise from the last accepted factor.
            fc = iw(iwk::ITERCOUNT) == 0 ? fcMin : fcKeep;
            fca = fcaKeep;
            newJacobian = true;
            refreshJacobian = true;
            break;
        }
    }
}

void Nleq1Iteration::scaling() {
    const double* xscal = setup.xscal;
    for (int i = 0; i < n; ++i) {
        // Unless scaling is fixed, scal_i = max(xscal_i, mean of |x_i| and |xPrev_i|, smallest):
        // xscal = 1e-6, x = 2, xPrev = 4 give 3.
        a.scal[i] =
            fixedScale ? xscal[i] : std::max({xscal[i], (std::fabs(x[i]) + std::fabs(a.xPrev[i])) * 0.5, smallest});
    }
    scaled = true;
    if (monLevel >= monitorScaling) {
        monitor.scalingTable(x, a.scal);
    }
}

void Nleq1Iteration::aPosterioriEstimate() {
    // dxBarPrev keeps the last simplified correction even in ordinary mode, where aPrioriEstimate
    // does not use it.
    std::copy(a.dxBar, a.dxBar + n, a.dxBarPrev);
    if (ordinary) {
        return;
    }
    fcnump = 0.0;
    double fcdnm = 0.0;
    const double theta = fc - 1.0;
    for (int i = 0; i < n; ++i) {
        fcnump += (a.dx[i] / a.scal[i]) * (a.dx[i] / a.scal[i]);
        const double d = (a.dxBarPrev[i] + theta * a.dx[i]) / a.scal[i];
        fcdnm += d * d;
    }
    // When the predicted factor was used, the Jacobian is kept for a rank-1 update only after a
    // full step with fca = 1, a corrector bound above fc sigma, rank-1 updates enabled and room
    // left: count + 2 <= maxRank1 keeps the next slot (count + 1) n inside the n maxRank1 memory.
    if (equal(fc, fcpri)) {
        newJacobian =
            fc < 1.0 || fca < 1.0 || dmycor <= fc * sigma || !rank1 || iw(iwk::RANK1COUNT) + 2 > setup.maxRank1;
        fca = fc;
    } else {
        newJacobian = true;
        // Corrector estimate fca^2 / 2 times the ratio of the Newton correction to the deviation
        // of the simplified correction from a linear model; extremely nonlinear problems use half
        // of it.
        dmycor = fca * fca * 0.5 * std::sqrt(fcnump / fcdnm);
        fccor = std::min(1.0, probType == extremelyNonlinear ? 0.5 * dmycor : dmycor);
        fca = std::max(std::min(fc, fccor), fcMin);
        if (monLevel >= monitorEstimates) {
            Nleq1Monitor::aPosteriori(fccor, fc, dmycor, fcnump, fcdnm);
        }
    }
    fcaKeep = fca;
    double previous = 0.0;
    for (int i = 0; i < n; ++i) {
        previous += (a.dxBarPrev[i] / a.scal[i]) * (a.dxBarPrev[i] / a.scal[i]);
    }
    // fcnump becomes the product of the squared lengths of the previous Newton and simplified
    // corrections, the numerator the a priori estimate needs.
    fcnump *= previous;
}

bool Nleq1Iteration::jacobian() {
    const int iteration = iw(iwk::ITERCOUNT);
    // Simplified Newton builds the Jacobian only in the first iteration; later steps reuse its
    // factors.
    if (newJacobian && (!simplified || iteration == 0)) {
        iw(iwk::RANK1COUNT) = 0;
        if (jacSource == 1) {
            std::fill(a.A, a.A + n * setup.m1, 0.0);
            const int result = problem.computeJacobian(n, setup.m1, x, a.A);
            ++iw(iwk::JACCOUNT);
            // Only a negative result from the user Jacobian fails; zero and positive results are
            // accepted.
            if (result < 0) {
                code = 83;
                failValue = result;
                return false;
            }
        } else {
            const int result = evaluateJacobianColumns();
            ++iw(iwk::JACCOUNT);
            if (result != 0) {
                code = 82;
                failValue = result;
                return false;
            }
        }
    } else if (!simplified) {
        // Keeping the old matrix in ordinary or damped Newton counts as one more rank-1 update.
        ++iw(iwk::RANK1COUNT);
    }
    return true;
}

double Nleq1Iteration::storeColumn(int j, double u, double& sumOfSquares) {
    // In band storage only rows j - mu .. j + ml of column j can be nonzero.
    const int first = banded ? std::max(0, j - setup.mu) : 0;
    const int last = banded ? std::min(n - 1, j + setup.ml) : n - 1;
    sumOfSquares = 0.0;
    for (int i = first; i <= last; ++i) {
        const double difference = a.t1[i] - a.f[i];
        // Full storage puts element (i, j) at i m1 + j.
        const int index = banded ? LinearSolver::generatorBandIndex(i, j, setup.m1, setup.mu) : i * setup.m1 + j;
        a.A[index] = difference / u;
        const double g = std::max(std::fabs(a.t1[i]), std::fabs(a.f[i]));
        if (g > 0.0) {
            sumOfSquares += (difference / g) * (difference / g);
        }
    }
    // Returns the root mean square over all n rows of the change relative to the larger residual
    // magnitude; rows where both residuals vanish add nothing.
    return std::sqrt(sumOfSquares / n);
}

// Forward-difference Jacobian, with fixed relative increments (source 2) or with increments adapted by the
// observed relative change of the residual (source 3). In band storage the columns k, k + m2, k + 2 m2, ... touch
// disjoint rows and are perturbed together; in full storage every column is perturbed alone.
int Nleq1Iteration::evaluateJacobianColumns() {
    // For ml = 1, mu = 1 and n = 7 the stride is 3, giving groups {0, 3, 6}, {1, 4} and {2, 5}:
    // three evaluations instead of seven.
    const int stride = banded ? setup.ml + setup.mu + 1 : n;
    const bool feedback = jacSource == 3;
    double* const saved = a.t3;
    double* const increment = a.t2; // 0 marks a finished column of the group
    std::fill(a.A, a.A + n * setup.m1, 0.0);
    // Negative components are perturbed towards more negative values, so the step points away from
    // zero.
    auto signedIncrement = [this](int j, double u) { return x[j] < 0.0 ? -u : u; };

    for (int k = 0; k < std::min(stride, n); ++k) {
        for (int j = k; j < n; j += stride) {
            // Without feedback the increment is diffRel times the largest of |x_j|, diffMin and
            // scal_j.
            const double u =
                feedback ? std::fabs(a.eta[j] * a.scal[j]) : std::max({std::fabs(x[j]), diffMin, a.scal[j]}) * diffRel;
            saved[j] = x[j];
            increment[j] = signedIncrement(j, u);
            x[j] += increment[j];
        }
        int result = problem.computeFunction(n, x, a.t1);
        ++iw(iwk::JACFCNCOUNT);
        // x is restored before the result is checked, so a failed evaluation leaves x at the
        // iterate.
        for (int j = k; j < n; j += stride) {
            x[j] = saved[j];
        }
        if (result != 0) {
            return result;
        }
        bool secondPass = false;
        for (int j = k; j < n; j += stride) {
            double sumOfSquares;
            const double change = storeColumn(j, increment[j], sumOfSquares);
            increment[j] = 0.0;
            if (feedback && change != 0.0) {
                // The increment factor moves the relative change towards fbTarget: a target of
                // 1e-6 and a change of 1e-8 multiply eta by 10, within the clamps.
                a.eta[j] = std::min(etaMax, std::max(etaMin, std::sqrt(fbTarget / change) * a.eta[j]));
                // A second evaluation with the new increment happens only far from the root, when
                // the last correction was large, and only for columns whose change fell below
                // etaMin.
                if (rw(rwk::CORRMAX) >= feedbackSecondPassCorrMax && change < etaMin) {
                    increment[j] = signedIncrement(j, std::fabs(a.eta[j] * a.scal[j]));
                    secondPass = true;
                }
            }
        }
        if (!secondPass) {
            continue;
        }
        for (int j = k; j < n; j += stride) {
            x[j] += increment[j];
        }
        result = problem.computeFunction(n, x, a.t1);
        ++iw(iwk::JACFCNCOUNT);
        for (int j = k; j < n; j += stride) {
            x[j] = saved[j];
        }
        if (result != 0) {
            return result;
        }
        for (int j = k; j < n; j += stride) {
            if (increment[j] != 0.0) {
                double sumOfSquares;
                storeColumn(j, increment[j], sumOfSquares);
            }
        }
    }
    return 0;
}

bool Nleq1Iteration::newtonCorrection() {
    const int iteration = iw(iwk::ITERCOUNT);
    const int rank1Count = iw(iwk::RANK1COUNT);
    // A matrix is fresh when it was just evaluated; only then are the scaling saved and the matrix
    // scaled and factored.
    const bool freshMatrix = rank1Count == 0 && (!simplified || iteration == 0);
    if (freshMatrix) {
        std::copy(a.scal, a.scal + n, a.scalJac);
        linear.prepare(a.A, a.scal, a.rowScale, rowScaling);
    }
    // fPrev keeps the residual at the iterate so rejectStep can restore it.
    std::copy(a.f, a.f + n, a.fPrev);
    for (int i = 0; i < n; ++i) {
        a.t1[i] = a.f[i] * a.rowScale[i];
    }
    if (freshMatrix) {
        const int failure = linear.factor(a.A);
        if (failure != 0) {
            // A singular factorisation ends with code 1, any other factorisation failure with 80.
            code = failure == LinearSolver::singularMatrix ? 1 : 80;
            failValue = failure;
            return false;
        }
    }
    if (rank1Count == 0) {
        const int failure = linear.solve(a.A, a.t1);
        if (failure != 0) {
            code = 81;
            failValue = failure;
            return false;
        }
    } else {
        // Broyden-type update: the new correction from the previous one and its simplified correction.
        double p = 0.0, q = 0.0;
        for (int i = 0; i < n; ++i) {
            const double s2 = a.scal[i] * a.scal[i];
            p += a.dx[i] * a.dxBar[i] / s2;
            q += a.dx[i] * a.dx[i] / s2;
        }
        // ratio projects the simplified correction onto the previous Newton correction in the
        // scaled norm; dividing by 1 - ratio gives the correction of the updated matrix without
        // refactoring.
        const double ratio = p / q;
        const double beta = 1.0 - ratio;
        for (int i = 0; i < n; ++i) {
            a.t1[i] = (a.dxBar[i] + (fca - 1.0) * ratio * a.dx[i]) / beta;
        }
        // Slot 0 receives the correction of the last fresh matrix, and each update's correction
        // goes into slot rank1Count, so the damping loop can apply the chain of updates.
        if (rank1Count == 1) {
            std::copy(a.dx, a.dx + n, a.savedCorr);
        }
        std::copy(a.t1, a.t1 + n, a.savedCorr + rank1Count * n);
        for (int i = 0; i < n; ++i) {
            a.dx[i] = a.t1[i];
            // t1 is scaled back because storeCorrectionLevels reads scaled values and, with a
            // nonzero rank-1 count, does not overwrite dx.
            a.t1[i] /= a.scal[i];
        }
    }

    const double corrMax = storeCorrectionLevels(a.dx);
    rw(rwk::RESLEVEL) = residualLevel();
    // The iterate, the correction level and dxNorm are fixed here as the reference for the damping
    // loop and its monotonicity test.
    std::copy(x, x + n, a.xPrev);
    sumXPrev = sumX;
    normXPrev = std::sqrt(sumXPrev / n);
    corrMaxPrev = corrMax;
    dxNorm = scaledRms(a.dx);
    return true;
}

void Nleq1Iteration::aPrioriEstimate() {
    // With no estimate made, fc keeps its value from initialise, from the last step or from the
    // rank-1 rejection.
    if (iw(iwk::ITERCOUNT) == 0 || probType == linearProblem || iw(iwk::RANK1COUNT) != 0 || ordinary) {
        return;
    }
    double fcdnm = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = (a.dx[i] - a.dxBarPrev[i]) / a.scal[i];
        fcdnm += d * d;
    }
    fcdnm *= sumX;
    double dmypri = -1.0;
    // The prediction is used only when it stays below the bound set by fcMin, or for extremely
    // nonlinear problems when it is below 2; otherwise a full step is predicted.
    if (fcdnm > fcnump * fcMinSquared || (probType == extremelyNonlinear && fca * fca * fcnump < 4.0 * fcdnm)) {
        dmypri = fca * std::sqrt(fcnump / fcdnm);
        fcpri = std::min(probType == extremelyNonlinear ? 0.5 * dmypri : dmypri, 1.0);
    } else {
        fcpri = 1.0;
    }
    if (monLevel >= monitorEstimates) {
        Nleq1Monitor::aPriori(fcpri, fc, fca, dmypri, fcnump, fcdnm);
    }
    fc = std::max(fcpri, fcMin);
    // Bounded damping keeps fc within a factor fcBound of the last factor: fca = 0.1 and fcBound =
    // 10 allow 0.01 to 1.
    if (setup.boundedDamping) {
        if (fc > fca * fcBound) {
            fc = fca * fcBound;
            if (monLevel >= monitorOrder) {
                Nleq1Monitor::restrictionIncreaseApriori();
            }
        }
        if (fc < fca / fcBound) {
            fc = fca / fcBound;
            if (monLevel >= monitorOrder) {
                Nleq1Monitor::restrictionDecreaseApriori();
            }
        }
    }
}

bool Nleq1Iteration::orderMonitor() {
    const int iteration = iw(iwk::ITERCOUNT);
    levelHist2 = levelHist1;
    levelHist1 = levelHist0;
    // levelHist0 .. levelHist2 hold the last three Newton correction levels, newest first; a zero
    // level becomes smallest so the logarithms stay finite.
    levelHist0 = normXPrev;
    if (equal(levelHist0, 0.0)) {
        levelHist0 = smallest;
    }
    // fcMon is the smallest factor used since the last call, so any damped trial resets iconv: 0
    // damped, 1 undamped, 2 superlinear, 3 quadratic.
    fcMon = std::min(fcMon, fc);
    if (fcMon < 1.0) {
        iconv = 0;
        alpha = 0.0;
    }
    if (equal(fcMon, 1.0) && iconv == 0) {
        iconv = 1;
    }
    if (iteration >= 1) {
        constLinPrev = constLin;
        constLin = levelHist0 / levelHist1;
    }
    if (iconv >= 1 && iteration >= 2) {
        alphaPost = alpha;
        alpha = 0.0;
        if (constLinPrev <= orderEstimateContraction) {
            // The order is log c_k / log c_{k-1}: levels 1e-2, 1e-4, 1e-8 give ratios 1e-2 and
            // 1e-4 and an order of 2.
            alpha = std::log(constLin) / std::log(constLinPrev);
        }
        if (alphaPost != 0.0) {
            alphaPost = 0.5 * (alpha + alphaPost);
        }
        alphaMin = std::min(alpha, alphaPost);
        constAlphaPrev = constAlpha;
        constAlpha = 0.0;
        if (alpha != 0.0) {
            constAlpha = levelHist1 / std::pow(levelHist2, alpha);
        }
        alphaCheck = std::sqrt(constAlpha * constAlphaPrev) * std::pow(levelHist1, alphaPost) - levelHist0;
        if (alphaMin >= superlinearOrder && iconv == 1) {
            iconv = 2;
        }
        if (alphaMin > quadraticOrder) {
            iconv = 3;
        }
        if (monLevel >= monitorOrder) {
            Nleq1Monitor::orderBlock(iconv, alpha, constAlpha, constLin, alphaPost, alphaCheck);
        }
        // A slowdown after superlinear convergence stops at once for ORDERMON 3; otherwise it
        // stops at the next failed monotonicity test.
        if (iconv >= 2 && alphaMin < slowedDownOrder) {
            if (orderMon == 3) {
                code = 4;
                return false;
            }
            slowdownPending = true;
        }
    }
    fcMon = fc;
    return true;
}

Nleq1Iteration::StepEnd Nleq1Iteration::dampingLoop() {
    const long iteration = iw(iwk::ITERCOUNT);
    const int rank1Count = iw(iwk::RANK1COUNT);
    int reductions = 0;
    bool repeated = false;
    for (;;) {
        for (int i = 0; i < n; ++i) {
            x[i] = a.xPrev[i] + fc * a.dx[i];
        }
        // A linear problem is solved exactly by the first full correction, so the loop ends with
        // success before evaluating the residual.
        if (probType == linearProblem) {
            code = 0;
            return StepEnd::terminated;
        }
        const int result = problem.computeFunction(n, x, a.f);
        ++iw(iwk::FCNCOUNT);
        if (result < 0) {
            code = 82;
            failValue = result;
            return StepEnd::terminated;
        }
        if (result == 1 || result == 2) {
            // The residual cannot be evaluated at this trial point: shrink the damping factor and retry.
            if (ordinary) {
                code = 82;
                failValue = result;
                return StepEnd::terminated;
            }
            double reduction = functionFailureReduction;
            if (result == 2) {
                // With result 2 the residual function supplies its own reduction factor in f[0],
                // which must lie strictly between 0 and 1.
                reduction = a.f[0];
                if (reduction <= 0.0 || reduction >= 1.0) {
                    code = 82;
                    failValue = 2;
                    return StepEnd::terminated;
                }
            }
            if (monLevel >= monitorLines) {
                Nleq1Monitor::functionNotEvaluated(iteration, fc, rank1Count);
            }
            const double fc0 = fc;
            fc = reduction * fc0;
            // The floor at fcMin applies only while fc is above it, so a second failure at fcMin
            // drops below it and ends with code 3.
            if (fc0 > fcMin) {
                fc = std::max(fc, fcMin);
            }
            if (setup.boundedDamping && fc < fc0 / fcBound) {
                fc = fc0 / fcBound;
                if (monLevel >= monitorOrder) {
                    Nleq1Monitor::restrictionDecreaseFunction();
                }
            }
            if (fc < fcMin) {
                code = 3;
                return StepEnd::terminated;
            }
            continue;
        }
        normfNew = residualLevel();
        // Ordinary Newton accepts every evaluable trial and converges when the Newton correction
        // meets rtol.
        if (ordinary) {
            if (dxNorm <= setup.rtol) {
                code = 0;
                return StepEnd::terminated;
            }
            return StepEnd::accepted;
        }

        // Simplified Newton correction at the trial point, with the Jacobian of this step.
        for (int i = 0; i < n; ++i) {
            a.t1[i] = a.f[i] * a.rowScale[i];
        }
        const int failure = linear.solve(a.A, a.t1);
        if (failure != 0) {
            code = 81;
            failValue = failure;
            return StepEnd::terminated;
        }
        // With rank-1 updates the simplified correction is first taken with the fresh matrix and
        // then corrected by each saved update in turn.
        if (rank1Count > 0) {
            for (int i = 0; i < n; ++i) {
                a.dxBar[i] = a.t1[i] * a.scalJac[i];
            }
            for (int k = 1; k <= rank1Count; ++k) {
                const double* sk = a.savedCorr + (k - 1) * n;
                const double* sk1 = a.savedCorr + k * n;
                double numerator = 0.0, denominator = 0.0;
                for (int i = 0; i < n; ++i) {
                    numerator += a.dxBar[i] * sk[i] / (a.scal[i] * a.scal[i]);
                    denominator += (sk[i] / a.scal[i]) * (sk[i] / a.scal[i]);
                }
                const double beta = numerator / denominator;
                for (int i = 0; i < n; ++i) {
                    a.dxBar[i] += beta * sk1[i];
                }
            }
            for (int i = 0; i < n; ++i) {
                a.t1[i] = a.dxBar[i] / a.scal[i];
            }
        }
        storeCorrectionLevels(a.dxBar);
        dxBarNorm = scaledRms(a.dxBar);

        // Convergence needs a full step, a simplified correction within rtol and a Newton
        // correction within rSmall.
        if (dxBarNorm <= setup.rtol && dxNorm <= rSmall && equal(fc, 1.0)) {
            code = 0;
            return StepEnd::terminated;
        }

        // Corrector estimate of the damping factor from the trial.
        fca = fc;
        const double theta = fc - 1.0;
        double fcdnm = 0.0;
        for (int i = 0; i < n; ++i) {
            const double d = (a.dxBar[i] + theta * a.dx[i]) / a.scal[i];
            fcdnm += d * d;
        }
        // A zero denominator means the trial reproduces the linear model exactly, so the corrector
        // bound is set very large.
        dmycor = fcdnm != 0.0 ? fc * fc * 0.5 * std::sqrt(fcnumk / fcdnm) : noCorrectorBound;
        fccor = std::min(1.0, probType == extremelyNonlinear ? 0.5 * dmycor : dmycor);
        if (monLevel >= monitorEstimates) {
            Nleq1Monitor::corrector(fccor, fc, dmycor, fcnumk, fcdnm, fca);
        }

        const double normx = std::sqrt(sumX / n);
        // Natural monotonicity test: the simplified correction at the trial must not be longer
        // than the Newton correction at the iterate.
        if (sumX > sumXPrev) {
            // Natural monotonicity test failed: reduce the damping factor.
            if (monLevel >= monitorTrials) {
                monitor.trialLine(iteration, normfNew, '*', normx, fc);
            }
            if (slowdownPending) {
                code = 4;
                stoppedBySlowdown = true;
                return StepEnd::terminated;
            }
            // The new factor is at most half the old one and at most the corrector estimate: fc =
            // 1 and fccor = 0.3 give 0.3.
            const double h = std::min(0.5 * fc, fccor);
            fc = fc > fcMin ? std::max(h, fcMin) : h;
            if (setup.boundedDamping && fc < fca / fcBound) {
                fc = fca / fcBound;
                if (monLevel >= monitorOrder) {
                    Nleq1Monitor::restrictionDecreaseAposteriori();
                }
            }
            fcMon = fc;
            if (monLevel >= monitorEstimates) {
                Nleq1Monitor::correctorSetting(1, fc);
            }
            ++iw(iwk::CORRCOUNT);
            ++reductions;
            // A rank-1 step gets one reduction; the second sends it back to step() for a fresh
            // Jacobian, while an ordinary step fails only below fcMin and then restores the
            // iterate.
            if (fc < fcMin || (rank1Count > 0 && reductions > 1)) {
                if (rank1Count > 0) {
                    return StepEnd::rejectedRank1;
                }
                rejectStep();
                code = 3;
                return StepEnd::terminated;
            }
            repeated = true;
            continue;
        }
        // The retry with the larger corrector factor happens at most once and never after a
        // reduction, which repeated guards.
        if (!repeated && fccor > sigmaCor * fc) {
            // The trial passed, but the corrector promises a much larger factor: retry with it once.
            if (monLevel >= monitorTrials) {
                monitor.trialLine(iteration, normfNew, '+', normx, fc);
            }
            fc = fccor;
            if (monLevel >= monitorEstimates) {
                Nleq1Monitor::correctorSetting(2, fc);
            }
            repeated = true;
            continue;
        }
        return StepEnd::accepted;
    }
}

bool Nleq1Iteration::acceptStep() {
    const long iteration = iw(iwk::ITERCOUNT);
    if (monLevel >= monitorTrials && !ordinary) {
        monitor.trialLine(iteration + 1, normfNew, '*', std::sqrt(sumX / n), fc);
    }
    // NATLEVEL is reset to the Newton correction level so the solution output describes the
    // accepted iterate.
    rw(rwk::NATLEVEL) = sumXPrev;
    if (solLevel >= 2 && iteration != 0) {
        monitor.solution(2, a.xPrev, iteration, rw(rwk::RESLEVEL), rw(rwk::NATLEVEL));
    } else if (solLevel >= 1 && iteration == 0) {
        monitor.solution(1, a.xPrev, iteration, rw(rwk::RESLEVEL), rw(rwk::NATLEVEL));
    }
    ++iw(iwk::ITERCOUNT);
    rw(rwk::RESLEVEL) = normfNew;
    // NITMAX counts accepted steps, so NITMAX = 0 stops after the first step.
    if (iw(iwk::ITERCOUNT) >= nitmax) {
        code = 2;
        return false;
    }
    fcKeep = fc;
    // A stepwise run returns false with code still -1, which makes run() save and pause.
    return !stepwise;
}

void Nleq1Iteration::rejectStep() {
    ++iw(iwk::REJECTCOUNT);
    // Restores the iterate and its residual saved by newtonCorrection.
    std::copy(a.xPrev, a.xPrev + n, x);
    std::copy(a.fPrev, a.fPrev + n, a.f);
    if (monLevel >= monitorLines) {
        Nleq1Monitor::notAccepted(iw(iwk::ITERCOUNT), fc, iw(iwk::RANK1COUNT));
    }
}

void Nleq1Iteration::terminate() {
    // Code 4 here means the last step was not counted, which fixes the step number printed below.
    const int finishedCode = code; // before a conversion to code 5
    const long iteration = iw(iwk::ITERCOUNT);
    if (code == 0 || code == 4) {
        double accuracy = 0.0;
        if (probType == linearProblem) {
            if (monLevel >= 1) {
                say(MessageLevel::detail,
                    " Solution of linear system of equations obtained by NLEQ1\nNo estimate available for "
                    "the achieved relative accuracy\n");
            }
        } else if (ordinary) {
            accuracy = std::sqrt(sumXPrev / n);
        } else {
            // On convergence the final simplified correction is added, so x is one correction past
            // the last accepted iterate.
            if (code == 0) {
                accuracy = std::sqrt(sumX / n);
                for (int i = 0; i < n; ++i) {
                    x[i] += a.dxBar[i];
                }
            } else {
                accuracy = std::sqrt(sumXPrev / n);
                // After a slowdown the Newton correction is added only when ORDERMON 3 stopped the
                // run and an order estimate exists.
                if (alphaMin > 0.0 && orderMon == 3) {
                    for (int i = 0; i < n; ++i) {
                        x[i] += a.dx[i];
                    }
                }
            }
            if (monLevel >= monitorLines) {
                if (code == 0) {
                    monitor.trialLine(iteration + 1, normfNew, '*', std::sqrt(sumX / n), fc);
                } else if (orderMon == 3) {
                    monitor.iterateLine(iteration, normfNew, std::sqrt(sumXPrev / n), fc, iw(iwk::RANK1COUNT));
                }
            }
            // A converged run whose two order estimates exist but never showed superlinear
            // convergence is reported as code 5.
            if (orderMon >= 2 && iconv <= 1 && alpha != 0.0 && alphaPost != 0.0) {
                code = 5;
            }
        }
        if (probType != linearProblem && monLevel >= 1) {
            say(MessageLevel::detail,
                " Solution of nonlinear system of equations obtained within %3ld iteration steps\n",
                ordinary || finishedCode == 4 ? iteration : iteration + 1);
            say(MessageLevel::detail, " Achieved relative accuracy %10.3g\n", accuracy);
        }
    }
    errorMessages();

    rw(rwk::NATLEVEL) = sumXPrev;
    if (solLevel >= 2 && iteration != 0) {
        monitor.solution(ordinary ? 3 : 2, a.xPrev, iteration, rw(rwk::RESLEVEL), rw(rwk::NATLEVEL));
    } else if (solLevel >= 1 && iteration == 0) {
        monitor.solution(1, a.xPrev, iteration, rw(rwk::RESLEVEL), rw(rwk::NATLEVEL));
    }
    if (!ordinary) {
        if (finishedCode != 4) {
            ++iw(iwk::ITERCOUNT);
        }
        rw(rwk::RESLEVEL) = normfNew;
        if (solLevel >= 1) {
            monitor.solution(code == 0 ? 3 : 4, x, iw(iwk::ITERCOUNT), rw(rwk::RESLEVEL), rw(rwk::NATLEVEL));
        }
    }
    // The last scaling is handed back only if scaling() ran at least once.
    if (scaled) {
        std::copy(a.scal, a.scal + n, setup.xscal);
    }
}

void Nleq1Iteration::errorMessages() {
    if (errLevel >= 1) {
        switch (code) {
        case 1:
            say(MessageLevel::detail, "Iteration terminates due to singular jacobian matrix\n");
            break;
        case 2:
            say(MessageLevel::detail, " Iteration terminates after NITMAX %3d  Iteration steps\n", nitmax);
            break;
        case 3:
            say(MessageLevel::detail, " Damping factor has become too small: lambda = %10.3g\n", fc);
            break;
        case 4: {
            const char* monotonicity = " Warning: Monotonicity test failed after;  superlinear convergence was "
                                       "already checked; RTOL requirement may be too stringent\n";
            const char* slowedDown = " Warning: quadratic convergence slowed down;  RTOL requirement may be too "
                                     "stringent\n";
            if (stoppedBySlowdown) {
                say(MessageLevel::detail, "%s", monotonicity);
                if (iconv == 3) {
                    say(MessageLevel::detail, "%s", slowedDown);
                }
            } else if (iconv == 2) {
                say(MessageLevel::detail, "%s", monotonicity);
            } else if (iconv == 3) {
                say(MessageLevel::detail, "%s", slowedDown);
            }
            break;
        }
        default:
            break;
        }
    }
    if (code > 5 && std::fabs(normfNew) < eps) {
        code = 0; // the residual vanished: the failure happened at a root
    } else {
        if (code == 5 && errLevel >= 1) {
            say(MessageLevel::warning, "Warning: No quadratic or superlinear convergence established yet\n");
            say(MessageLevel::detail,
                "        your solution may perhaps may be less accurate as indicated by the standard error "
                "estimate\n");
        }
        // The failure value is stored for the caller, and the message for codes 80 .. 83 is chosen
        // by code - 80.
        if (code >= 80 && code <= 83) {
            iw(iwk::FAILVALUE) = failValue;
            if (errLevel >= 1) {
                const char* formats[] = {
                    " Error %ld signalled by linear solver N1FACT\n", " Error %ld signalled by linear solver N1SOLV\n",
                    " Error %ld signalled by user function FCN\n", " Error %ld signalled by user function JAC\n"};
                say(MessageLevel::detail, formats[code - 80], static_cast<long>(failValue));
                if ((code == 82 || code == 83) && iw(iwk::ITERCOUNT) <= 1) {
                    say(MessageLevel::detail, " Try to find a better initial guess for the solution\n");
                }
            }
        }
    }
    // corrMaxPrev is the largest scaled component of the last Newton correction.
    if (errLevel >= 3 && code != 0 && code != 4 && probType != linearProblem) {
        say(MessageLevel::detail, "    Achieved relative accuracy %10.3g \n", corrMaxPrev);
    }
}
