#pragma once

#include "solvers/Nleq1.hpp"
#include "solvers/NonLinearEquationSolver.hpp"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

// A nonlinear system given by functions, recording every point at which the residual was asked for.
class FunctionSystem : public NonLinearEquationSolver {
public:
    using Residual = std::function<int(const double*, double*)>;
    using Jacobian = std::function<int(int ldA, const double*, double*)>;

    FunctionSystem(int n, Residual residual, Jacobian jacobian = nullptr)
        : n(n), residual(std::move(residual)), jacobian(std::move(jacobian)) {}

    int computeFunction(int, const double* x, double* f) override {
        points.emplace_back(x, x + n);
        return residual(x, f);
    }
    int computeJacobian(int, int ldA, const double* x, double* A) override {
        ++jacobianCalls;
        return jacobian ? jacobian(ldA, x, A) : 0;
    }

    int n;
    Residual residual;
    Jacobian jacobian;
    std::vector<std::vector<double>> points;
    int jacobianCalls = 0;
};

// Rosenbrock's system: F = (10 (x2 - x1^2), 1 - x1), root (1, 1).
inline FunctionSystem rosenbrock() {
    return FunctionSystem(
        2,
        [](const double* x, double* f) {
            f[0] = 10.0 * (x[1] - x[0] * x[0]);
            f[1] = 1.0 - x[0];
            return 0;
        },
        [](int ld, const double* x, double* A) {
            A[0] = -20.0 * x[0];
            A[1] = 10.0;
            A[ld] = -1.0;
            A[ld + 1] = 0.0;
            return 0;
        });
}

// Powell's badly scaled function: F = (1e4 x1 x2 - 1, exp(-x1) + exp(-x2) - 1.0001).
inline FunctionSystem powellBadlyScaled() {
    return FunctionSystem(
        2,
        [](const double* x, double* f) {
            f[0] = 1e4 * x[0] * x[1] - 1.0;
            f[1] = std::exp(-x[0]) + std::exp(-x[1]) - 1.0001;
            return 0;
        },
        [](int ld, const double* x, double* A) {
            A[0] = 1e4 * x[1];
            A[1] = 1e4 * x[0];
            A[ld] = -std::exp(-x[0]);
            A[ld + 1] = -std::exp(-x[1]);
            return 0;
        });
}

// Broyden's tridiagonal system: f_i = (3 - 2 x_i) x_i - x_(i-1) - 2 x_(i+1) + 1 with x_(-1) = x_n = 0.
inline void broydenTridiagonalResidual(int n, const double* x, double* f) {
    for (int i = 0; i < n; ++i) {
        const double left = i > 0 ? x[i - 1] : 0.0;
        const double right = i + 1 < n ? x[i + 1] : 0.0;
        f[i] = (3.0 - 2.0 * x[i]) * x[i] - left - 2.0 * right + 1.0;
    }
}

// Its Jacobian in band storage (one lower and one upper diagonal): element (i, j) at A[j * ld + 1 + i - j].
inline FunctionSystem broydenTridiagonalBand(int n) {
    return FunctionSystem(
        n,
        [n](const double* x, double* f) {
            broydenTridiagonalResidual(n, x, f);
            return 0;
        },
        [n](int ld, const double* x, double* A) {
            for (int j = 0; j < n; ++j) {
                A[j * ld + 1] = 3.0 - 4.0 * x[j]; // (j, j)
                if (j > 0) {
                    A[j * ld + 0] = -2.0; // (j - 1, j)
                }
                if (j + 1 < n) {
                    A[j * ld + 2] = -1.0; // (j + 1, j)
                }
            }
            return 0;
        });
}

inline double residualNorm(FunctionSystem& system, const std::vector<double>& x) {
    std::vector<double> f(x.size());
    system.residual(x.data(), f.data());
    double sum = 0.0;
    for (double v : f) {
        sum += v * v;
    }
    return std::sqrt(sum);
}

// The option array and the two workspaces of a direct NLEQ1 call, sized like the wrapper's unless told otherwise.
struct Nleq1Call {
    explicit Nleq1Call(int n, int intLength = 0, int realLength = 0)
        : opts(nleq1::iopt::length, 0), intWork(intLength > 0 ? intLength : std::max(n + 50, 57), 0),
          realWork(realLength > 0 ? realLength : std::max(n * (n + 13) + 61, 250), 0.0) {
        opt(nleq1::iopt::MONUNIT) = 1;
        opt(nleq1::iopt::ERRUNIT) = 1;
        opt(nleq1::iopt::JACSOURCE) = 2;
        opt(nleq1::iopt::PROBTYPE) = 2;
        iw(nleq1::iwk::NITMAX) = 50;
        rw(nleq1::rwk::FBTARGET) = 1e-6;
        rw(nleq1::rwk::FBINIT) = 1e-6;
    }
    int& opt(int position) { return opts[position - 1]; }
    int& iw(int position) { return intWork[position - 1]; }
    double& rw(int position) { return realWork[position - 1]; }

    int run(NonLinearEquationSolver& problem, int n, double* x, double* xscal, double rtol) {
        int result = 0;
        NLEQ1(problem, n, x, xscal, rtol, opts.data(), &result, static_cast<int>(intWork.size()), intWork.data(),
              static_cast<int>(realWork.size()), realWork.data());
        return result;
    }

    std::vector<int> opts;
    std::vector<int> intWork;
    std::vector<double> realWork;
};
