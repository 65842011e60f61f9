#pragma once

#include "solvers/Nleq1Options.hpp"
#include "solvers/Nleq1Workspace.hpp"

class NonLinearEquationSolver;

// Damped Newton solver for F(x) = 0 (NLEQ1, after Deuflhard, Newton Methods for Nonlinear Problems).
//
// iopt holds the 50 integer options (positions in nleq1::iopt), intWork and realWork the two workspaces of
// intLength and realLength positions (nleq1::iwk, nleq1::rwk); all are read and written. x receives the final
// iterate and xscal the last scaling vector. The result code is written to *result:
// 0 converged, 1 singular Jacobian, 2 NITMAX reached, 3 damping factor too small, 4 convergence slowed down,
// 5 converged without established superlinear convergence, 10 workspace too small, 20 N <= 0, 21 RTOL <= 0,
// 22 negative XSCAL component, 23 bad MSTOR, 30 option out of range, 80/81 linear solver failure,
// 82/83 residual/Jacobian failure, -1 a stepwise run paused after a step.
void NLEQ1(NonLinearEquationSolver& problem, int n, double* x, double* xscal, double rtol, int* iopt, int* result,
           int intLength, int* intWork, int realLength, double* realWork);

// Runs one complete solve with the given options: builds the option array and the workspaces, calls NLEQ1 and
// returns its result code.
int solveNleq1(NonLinearEquationSolver& problem, int n, double* x, double* xscal, double rtol,
               const Nleq1Options& options);
