#pragma once

#include "solvers/LinearSolver.hpp"
#include "solvers/Nleq1Monitor.hpp"

class NonLinearEquationSolver;

// Arrays of the iteration, carved out of the real workspace by the entry (n doubles each unless stated).
struct Nleq1Arrays {
    double* A;         // Jacobian, n * m1
    double* savedCorr; // maxRank1 corrections of n doubles (rank-1 updates only)
    double* dx;        // Newton correction of the current step
    double* dxBar;     // simplified Newton correction of the current trial
    double* xPrev;     // last accepted iterate
    double* f;         // residual at x
    double* rowScale;  // row-scaling factors of the linear systems
    double* scalJac;   // scaling vector in force at the last Jacobian
    double* fPrev;     // residual at xPrev
    double* eta;       // relative increments of the feedback Jacobian (Jacobian source 3)
    double* scal;      // current scaling vector
    double* dxBarPrev; // simplified correction of the previous step
    double* t1;        // scratch: right-hand sides, difference residuals
    double* t2;
    double* t3;
};

// Everything the entry hands to the iteration.
struct Nleq1Setup {
    NonLinearEquationSolver* problem;
    int n;
    double* x;
    double* xscal;
    double rtol;  // as adjusted by the input check
    int* iopt;    // option array, positions 1 .. 50
    int* intWork; // integer workspace, positions 1 .. intLength
    int intLength;
    double* realWork; // real workspace, positions 1 .. realLength
    int realLength;
    int m1, ml, mu;
    int maxRank1; // at least 1
    int lastRealUsed;
    bool boundedDamping;
    double fcStart, fcMin, sigma, sigmaCor;
    double fca, fcLast, fcPri, dmyCor; // a successive call of a stepwise run resumes with these
    Nleq1Arrays arrays;
};

// The damped affine-invariant Newton iteration (Deuflhard, Newton Methods for Nonlinear Problems, 3.3): Newton
// correction, a-priori damping prediction, trial steps tested for natural monotonicity with a simplified correction,
// a-posteriori correction of the damping factor, optional rank-1 updates and a convergence-order monitor.
class Nleq1Iteration {
public:
    explicit Nleq1Iteration(const Nleq1Setup& setup);
    // Runs the iteration (or one step of a stepwise run) and returns the result code.
    int run();

private:
    enum class StepEnd { accepted, rejectedRank1, terminated };

    void initialise();
    void restore();
    void save() const;
    int& iw(int position) const { return setup.intWork[position - 1]; }
    double& rw(int position) const { return setup.realWork[position - 1]; }

    bool step();
    void scaling();
    void aPosterioriEstimate();
    bool jacobian();
    bool newtonCorrection();
    void aPrioriEstimate();
    bool orderMonitor();
    StepEnd dampingLoop();
    bool acceptStep();
    void rejectStep();
    void terminate();
    void errorMessages();

    int evaluateJacobianColumns();
    double storeColumn(int j, double u, double& sumOfSquares);
    double scaledRms(const double* v) const;
    // Levels of the scaled correction in t1: CORRMAX (returned) and the natural level sumX, both also stored in the
    // workspace; the unscaled correction goes to `correction` (dx or dxBar).
    double storeCorrectionLevels(double* correction);
    double residualLevel() const;
    bool equal(double a, double b) const;

    const Nleq1Setup setup;
    NonLinearEquationSolver& problem;
    const int n;
    double* const x;
    const Nleq1Arrays a;
    LinearSolver linear;
    Nleq1Monitor monitor;

    // Options, read once.
    int jacSource, probType, monLevel, errLevel, solLevel, orderMon, nitmax;
    bool banded, rank1, ordinary, simplified, fixedScale, rowScaling, stepwise;
    double fcMin, fcMinSquared, sigma, sigmaCor, fcBound, rSmall;
    double diffRel, diffMin, fbTarget, etaMin, etaMax;
    double eps, smallest;

    int code = -1;
    int failValue = 0;
    bool stoppedBySlowdown = false;
    bool scaled = false; // scal has been computed

    // Damping and estimates.
    double fc = 1.0, fca = 1.0, fcpri = 1.0, dmycor = 0.0, fccor = 1.0, fcKeep = 1.0, fcaKeep = 1.0, fcMon = 1.0;
    double fcnump = 0.0, fcnumk = 0.0;
    double sumX = 0.0, sumXPrev = 0.0, normXPrev = 0.0, dxNorm = 0.0, dxBarNorm = 0.0, corrMaxPrev = 0.0;
    double normfNew;
    bool newJacobian = true, refreshJacobian = false, slowdownPending = false;

    // Convergence-order monitor.
    double levelHist0 = 0.0, levelHist1 = 0.0, levelHist2 = 0.0, constLin = 0.0, constLinPrev = 0.0;
    double alpha = 0.0, alphaPost = 0.0, alphaMin = 0.0, constAlpha = 0.0, constAlphaPrev = 0.0, alphaCheck = 0.0;
    int iconv = 0;
};
