#pragma once

// A square nonlinear system F(x) = 0 given to the damped Newton solver (NLEQ1, whose options are an argument of its
// solve) or to Powell's hybrid method.
class NonLinearEquationSolver {
public:
    NonLinearEquationSolver();
    virtual ~NonLinearEquationSolver();

    // Writes the n residuals of x into f. Returns 0 on success; a negative value when F cannot be evaluated (the
    // solve fails); inside the damping loop, 1 asks the solver to halve the damping factor and 2 to multiply it by
    // the factor stored in f[0] (strictly between 0 and 1). Other positive values count as success. At the start
    // point and inside difference Jacobians every nonzero value is a failure.
    virtual int computeFunction(int n, const double* x, double* f) = 0;

    // Writes the Jacobian dF_i/dx_j at x into A. Full storage: element (i, j) at A[i * ldA + j]. Band storage with
    // lower and upper bandwidths ml, mu: element (i, j), |i - j| within the band, at A[j * ldA + mu + i - j]
    // (column-major band of ldA rows, the upper diagonals first). Returns a negative value on failure; positive
    // values are ignored. Called only when the Jacobian source is 1.
    virtual int computeJacobian(int n, int ldA, const double* x, double* A) = 0;

    const double machineEpsilon; // 2^-52
    const double smallestNormal; // smallest positive normal double
    const double largestFinite;  // largest finite double
};
