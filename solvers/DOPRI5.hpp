#pragma once

#include "solvers/DenseOutputSnapshot.hpp"

#include <vector>

// Explicit Runge-Kutta integrator of Dormand and Prince, order 5(4), with automatic step-size control, stiffness
// detection and the fourth-order continuous extension (Hairer, Norsett, Wanner, Solving ODEs I, II.4-II.6).
// A derived class supplies the right-hand side and the per-step output.
//
// Use: construct with the dimension, set options and tolerances, call init (must return 1), then solve any number
// of times. init has to be repeated only when options change. Every work array is allocated at construction (the
// dense map at init), so solve allocates nothing.
class DOPRI5 {
public:
    // Output modes of solve (its stepflags argument).
    static constexpr int no_output = 0;
    static constexpr int call_after_step = 1;
    static constexpr int call_for_dense_output = 2;

    // Marks a component without dense output in the dense map and an unfilled entry of the component list.
    static constexpr unsigned noComponent = 0xFFFFFFFFu;

    explicit DOPRI5(unsigned n);
    virtual ~DOPRI5();
    DOPRI5(const DOPRI5&) = delete;
    DOPRI5& operator=(const DOPRI5&) = delete;

    // Writes the n derivatives at (x, y) into f. Must not keep the pointers.
    virtual void derivatives(double x, const double* y, double* f) = 0;
    // Called once at the start (nr = 1, xold = x) and after every accepted step (nr = naccpt + 1) when solve runs
    // with output; a negative value stops the integration.
    virtual int stepOutput(int nr, double xold, double x, const double* y) = 0;

    // Scalar tolerances; drops per-component tolerances.
    void setTolerances(double atol, double rtol);
    // Per-component tolerances (n values each), copied.
    void setTolerances(const double* atol, const double* rtol);

    // Requests dense output of k components: k >= n selects all of them; otherwise the k slots of the component list
    // must be filled with setDenseComponent before init.
    void setDenseComponents(unsigned k);
    void setDenseComponent(unsigned slot, unsigned component);

    // Checks the options and fills their defaults: 1 on success, -1 on an input error.
    int init(int stepflags);

    // Integrates from x to xend. x is advanced to the last position reached; y (n values) holds the solution there.
    // hmax = 0 means |xend - x|; h = 0 asks for an automatic initial step.
    // Returns 1 (xend reached), 2 (stopped by stepOutput), -2 (more than nmax steps), -3 (step size too small),
    // -4 (problem seems stiff) or -9 (init has not succeeded).
    int solve(double& x, double* y, double xend, int stepflags, double hmax, double h);

    // Dense value of component i at x inside the last accepted step.
    double contd5(unsigned i, double x) const;
    // The same for every component with dense output at once, in dense-slot order (the component order when all of
    // them have it): values receives their number of values.
    void contd5(double x, double* values) const;
    // Copies the dense-output data of the last accepted step into out, reusing its capacity.
    void takeDenseSnapshot(DenseOutputSnapshot& out) const;

    unsigned dimension() const { return n; }

    // Statistics of the last solve.
    int nfcn = 0;   // right-hand-side evaluations
    int nstep = 0;  // steps attempted
    int naccpt = 0; // accepted steps
    int nrejct = 0; // rejected steps, counted only after the first acceptance

    double hout = 1.0; // size of the last accepted step
    double xold = 0.0; // start of the last accepted step
    double xout = 0.0; // position reached when the integration ended

    // Options; zero selects the default in init.
    int nmax = 0;        // maximum number of steps (100000)
    int nstiff = 0;      // stiffness test period (1000; negative: never)
    int meth = 0;        // coefficient set (only 1)
    double uround = 0.0; // rounding unit (2.3e-16)
    double safe = 0.0;   // safety factor of the step-size controller (0.9)
    double beta = 0.0;   // step-size stabilisation exponent (0, at most 0.2)
    double fac1 = 0.0;   // lower bound of hnew / h (0.333)
    double fac2 = 0.0;   // upper bound of hnew / h (6.0)
    int verbose = 0;     // non-zero prints the diagnostics

private:
    double initialStep(double x, const double* y, double posneg, double hmax);
    int core(double& x, double* y, double xend, int stepflags, double hmax, double h);
    // Calls stepOutput for the step ending at x; true when it asks to stop.
    bool outputStops(double x, const double* y);
    double atolAt(unsigned i) const { return tolArrays ? atolVector[i] : atol; }
    double rtolAt(unsigned i) const { return tolArrays ? rtolVector[i] : rtol; }

    unsigned nrds = 0;           // number of components with dense output after init
    std::vector<unsigned> indir; // component -> dense slot; empty when every component has dense output
    std::vector<double> yy1, k1, k2, k3, k4, k5, k6, ysti;
    std::vector<double> rcont1, rcont2, rcont3, rcont4, rcont5;
    unsigned n;
    int irtrn = 0;
    double atol = 1e-10;
    double rtol = 1e-10;
    std::vector<double> atolVector, rtolVector;
    bool tolArrays = false;
    unsigned nrdens = 0;
    std::vector<unsigned> icont; // requested dense components
    bool initialised = false;
};
