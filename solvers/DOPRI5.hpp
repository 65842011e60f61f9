#pragma once

#include "solvers/DenseOutput.hpp"
#include "solvers/DormandPrince5.hpp"
#include "solvers/FunctionRef.hpp"
#include "solvers/OdeSystem.hpp"
#include "solvers/StepSizeController.hpp"

#include <vector>

// The integration loop of Dormand and Prince's method, order 5(4), as in Hairer's DOPRI5 (Hairer, Norsett, Wanner,
// Solving ODEs I, II.4-II.6): it combines the stepper (DormandPrince5), the error norm and step-size controller
// (StepSizeController.hpp) and the dense output of the last accepted step, detects stiffness, and hands every
// accepted step to an observer.
//
// Use: construct with the dimension, set options and tolerances, call init (must return 1), then solve any number
// of times with a system and an observer. init has to be repeated only when options change. Every work array is
// allocated at construction (the dense output at init), so solve allocates nothing.
class DOPRI5 {
public:
    // Output modes of solve (its stepflags argument).
    static constexpr int no_output = 0;
    static constexpr int call_after_step = 1;
    static constexpr int call_for_dense_output = 2;

    // Marks a component without dense output and an unfilled entry of the component list.
    static constexpr unsigned noComponent = 0xFFFFFFFFu;

    // Called once at the start (nr = 1, xold = x) and after every accepted step [xold, x] (nr = accepted steps + 1),
    // with y the state at x, when solve runs with output; a negative value stops the integration.
    using StepObserver = FunctionRef<int(int nr, double xold, double x, const double* y)>;

    // Options; zero selects the default in init.
    struct Options {
        int nmax = 0;        // maximum number of steps (100000)
        int nstiff = 0;      // stiffness test period (1000; negative: never)
        int meth = 0;        // coefficient set (only 1)
        double uround = 0.0; // rounding unit (2.3e-16)
        double safe = 0.0;   // safety factor of the step-size controller (0.9)
        double beta = 0.0;   // step-size stabilisation exponent (0, at most 0.2)
        double fac1 = 0.0;   // lower bound of hnew / h (0.333)
        double fac2 = 0.0;   // upper bound of hnew / h (6.0)
        int verbose = 0;     // non-zero says the diagnostics on the message channel
    };

    explicit DOPRI5(unsigned n);

    // Scalar tolerances; drops per-component tolerances.
    void setTolerances(double atol, double rtol) { norm_.setTolerances(atol, rtol); }
    // Per-component tolerances (n values each), copied.
    void setTolerances(const double* atol, const double* rtol) { norm_.setTolerances(atol, rtol); }
    // The norm of the step errors: its tolerances, and the components it leaves out.
    ErrorNorm& errorNorm() { return norm_; }

    // Requests dense output of k components: k >= n selects all of them; otherwise the k slots of the component list
    // must be filled with setDenseComponent before init.
    void setDenseComponents(unsigned k);
    void setDenseComponent(unsigned slot, unsigned component);

    // Options take effect at the next init, which fills the defaults of the zero ones.
    void setOptions(const Options& options) { options_ = options; }
    const Options& options() const { return options_; }
    // Checks the options and fills their defaults: 1 on success, -1 on an input error.
    int init(int stepflags);

    // Integrates the system from x to xend. x is advanced to the last position reached; y (n values) holds the
    // solution there. hmax = 0 means |xend - x|; h = 0 asks for an automatic initial step. The observer is called as
    // stepflags says (none with no_output; it may then be empty).
    // Returns 1 (xend reached), 2 (stopped by the observer), -2 (more than nmax steps), -3 (step size too small),
    // -4 (problem seems stiff) or -9 (init has not succeeded).
    int solve(OdeSystem system, StepObserver observer, double& x, double* y, double xend, int stepflags, double hmax,
              double h);

    // The dense output of the last accepted step.
    const DenseOutput& denseOutput() const { return dense_; }
    // Dense value of component i at x inside the last accepted step.
    double contd5(unsigned i, double x) const;
    // The same for every component with dense output at once, in dense-slot order (the component order when all of
    // them have it): values receives their number of values.
    void contd5(double x, double* values) const { dense_.evaluate(x, values); }

    unsigned dimension() const { return n_; }

    // Statistics of the last solve.
    int nfcn = 0;   // right-hand-side evaluations
    int nstep = 0;  // steps attempted
    int naccpt = 0; // accepted steps
    int nrejct = 0; // rejected steps, counted only after the first acceptance

    double hout = 1.0; // size of the last accepted step
    double xold = 0.0; // start of the last accepted step
    double xout = 0.0; // position reached when the integration ended

private:
    int core(OdeSystem system, StepObserver observer, double& x, double* y, double xend, int stepflags, double hmax,
             double h);
    // Calls the observer for the step ending at x; true when it asks to stop.
    bool outputStops(StepObserver observer, double x, const double* y);

    unsigned n_;
    DormandPrince5 stepper_;
    ErrorNorm norm_;
    StepSizeController controller_;
    DenseOutput dense_;
    unsigned denseCount_ = 0;          // components with dense output
    std::vector<unsigned> denseList_;  // the component of each slot; empty when every component has its own
    std::vector<unsigned> denseSlots_; // component -> slot of a partial list
    Options options_;
    bool initialised_ = false;
};
