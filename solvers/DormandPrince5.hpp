#pragma once

#include "solvers/OdeSystem.hpp"

#include <vector>

class DenseOutput;
class ErrorNorm;

// The explicit Runge-Kutta stepper of Dormand and Prince, order 5(4), first same as last (Hairer, Norsett, Wanner,
// Solving ODEs I, II.4-II.6): one trial step at a time with its embedded error estimate, the continuous extension of
// an accepted step and the stiffness estimate. It decides nothing: a step-size controller judges the error, a loop
// accepts or retries. Its work arrays are allocated at construction; a step allocates nothing.
class DormandPrince5 {
public:
    explicit DormandPrince5(unsigned n);

    unsigned dimension() const { return n_; }

    // Evaluates the derivative at (x, y) that starts the first step; later steps start from the last stage of the
    // step before (first same as last).
    void start(OdeSystem system, double x, const double* y);
    // A step size to start with at (x, y) in the direction posneg, at most hmax (Hairer, Norsett, Wanner, II.4),
    // measured in the norm's scale. Needs start; evaluates the system once.
    double initialStep(OdeSystem system, double x, const double* y, double posneg, double hmax, const ErrorNorm& norm);

    // Attempts a step of size h from (x, y), y left as it is: the fifth-order solution, the derivative there and the
    // error estimate. Evaluates the system six times.
    void attempt(OdeSystem system, double x, const double* y, double h);
    const double* solution() const { return y1_.data(); }
    const double* errorEstimate() const { return error_.data(); }
    // h·|λ| of the attempted step, λ the dominant eigenvalue estimated from its last two stages over the components
    // the norm counts; not a number when the two stage points coincide.
    double stiffnessEstimate(double h, const ErrorNorm& norm) const;
    // The continuous extension of the attempted step [x, x + h] from y: component components[j] in slot j of `out`
    // (an entry beyond the dimension fills nothing), or, for an empty list, component i in slot i.
    void fillDenseOutput(double x, const double* y, double h, const std::vector<unsigned>& components,
                         DenseOutput& out) const;
    // Accepts the attempted step: y takes its solution, and the derivative there starts the next step.
    void accept(double* y);

private:
    unsigned n_;
    // Stage derivatives; k7_, the derivative at the solution, becomes k1_ of the next step.
    std::vector<double> k1_, k2_, k3_, k4_, k5_, k6_, k7_;
    std::vector<double> stage_;      // the state of a stage
    std::vector<double> sixthStage_; // the state of the sixth stage, at x + h (the stiffness estimate reads it)
    std::vector<double> y1_, error_;
};
