#pragma once

#include <vector>

// The norm in which an integration step's error is judged: the root mean square, over the components that count, of
// each component's error over its scale atol + rtol·max(|y_old|, |y_new|). Components that are integrated but left
// out of the norm (pure accumulators, whose error nothing downstream feeds on) do not size the steps; by default
// every component counts.
class ErrorNorm {
public:
    explicit ErrorNorm(unsigned n) : n_(n) {}

    // Scalar tolerances; drops per-component tolerances.
    void setTolerances(double atol, double rtol);
    // Per-component tolerances (n values each), copied.
    void setTolerances(const double* atol, const double* rtol);
    // Leaves the component out of the norm (and of the initial step's estimate).
    void leaveOut(unsigned component);
    // Every component counts again.
    void countAll() { leftOut_.clear(); }

    bool counts(unsigned i) const { return leftOut_.empty() || !leftOut_[i]; }
    // atol + rtol·magnitude of component i.
    double scale(unsigned i, double magnitude) const {
        return perComponent_ ? atol_[i] + rtol_[i] * magnitude : atolScalar_ + rtolScalar_ * magnitude;
    }
    // The norm of the error estimate of a step from yOld to yNew.
    double operator()(const double* error, const double* yOld, const double* yNew) const;

private:
    unsigned n_;
    double atolScalar_ = 1e-10;
    double rtolScalar_ = 1e-10;
    bool perComponent_ = false;
    std::vector<double> atol_, rtol_;
    std::vector<bool> leftOut_; // empty: every component counts
};

// The step-size controller of Hairer's DOPRI5 with Lund stabilisation (Hairer, Norsett, Wanner, II.4): from the error
// norm err of a step of size h, the next size h / fac with fac = err^(1/8 - 0.2·beta) / errOld^beta / safe bounded
// to [1/fac2, 1/fac1]; after a rejection the step does not grow.
class StepSizeController {
public:
    struct Parameters {
        double safe;
        double beta;
        double fac1;
        double fac2;
    };

    // A new integration: no error remembered, no step rejected.
    void start(const Parameters& parameters);
    // Judges a step of size h (direction posneg) whose error norm is err: true when it is accepted. nextStep() then
    // gives the size of the next attempt: after an accepted step at most hmax, and no larger than h right after a
    // rejection.
    bool judge(double h, double err, double hmax, double posneg);
    double nextStep() const { return next_; }

private:
    double expo1_ = 0.0; // exponent of the current error
    double facc1_ = 0.0, facc2_ = 0.0;
    Parameters parameters_{};
    double facold_ = 0.0; // error of the last accepted step, floored
    bool rejected_ = false;
    double next_ = 0.0;
};
