#pragma once

class NonLinearEquationSolver;

// Powell's hybrid (dogleg trust-region) method for a square system F(x) = 0, with a forward-difference Jacobian that
// is updated by Broyden's rank-one formula between recomputations. Unlike a damped Newton iteration it keeps going
// through nearly singular Jacobians, which makes it the solver of choice from starting points far from the root.
struct PowellHybridOptions {
    int maxEvaluations = 200;         // residual evaluations, those of the difference Jacobians included
    double residualTolerance = 1e-10; // converged when max |F_i| falls below this
    // A stop on a step that no longer changes x (relative size stepTolerance), or on steps that no longer reduce the
    // residuals, is accepted as converged when max |F_i| is below acceptTolerance: the residuals of a propagated
    // trajectory carry the integration error, which no step can reduce.
    double stepTolerance = 1e-11;
    double acceptTolerance = 1e-7;
    // Difference increment of x_j: relativeIncrement·max(|x_j|, typicalSize).
    double relativeIncrement = 1e-6;
    double typicalSize = 1e-1;
    // Initial trust-region radius as a multiple of the scaled norm of x (MINPACK's `factor`).
    double initialStepFactor = 100.0;
    bool monitor = false; // one line per accepted step on the message channel
};

struct PowellHybridResult {
    enum Status {
        converged = 0,
        evaluationLimit = 1,   // maxEvaluations used up
        noProgress = 2,        // the steps stopped reducing the residuals
        evaluationFailure = 3, // the residuals could not be evaluated at the start or for a Jacobian
    };
    Status status = evaluationFailure;
    int evaluations = 0;
    double residualNorm = 0.0; // max |F_i| at the returned x
};

// Solves F(x) = 0 for the n unknowns x (in: the start, out: the last accepted point) with the problem's residuals.
// A residual evaluation that fails (non-zero return or an exception of the standard family) at a trial point only
// shortens the step; at the start point or in a Jacobian column it ends the solve with evaluationFailure.
PowellHybridResult solvePowellHybrid(NonLinearEquationSolver& problem, int n, double* x,
                                     const PowellHybridOptions& options);
