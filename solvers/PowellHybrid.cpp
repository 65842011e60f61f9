/*
 * Adapts a NonLinearEquationSolver problem to Eigen's HybridNonLinearSolver and maps the outcome
 * to a PowellHybridResult. ResidualFunctor supplies residuals and forward-difference Jacobians,
 * counts every evaluation, remembers the last four evaluated points, and replaces a failed trial
 * evaluation with doubled residuals of the last accepted point. solvePowellHybrid runs solveInit
 * and then solveOneStep, calling accept after each call so that the functor tracks its reference
 * point. It stops on the residual tolerance, its own evaluation count or a state other than
 * Running, and then copies the last point back into x.
 */
#include "solvers/PowellHybrid.hpp"

#include "messages/Messages.hpp"

#include "solvers/NonLinearEquationSolver.hpp"

#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;

// An empty vector gives 0, which avoids maxCoeff on zero coefficients.
double maxNorm(const Vector& f) {
    return f.size() ? f.cwiseAbs().maxCoeff() : 0.0;
}

// The residuals of the problem as Eigen's hybrid solver calls them. Evaluated points are remembered so that the
// Jacobian at a point whose residuals are known costs n evaluations, not n + 1.
class ResidualFunctor {
public:
    ResidualFunctor(NonLinearEquationSolver& problem, int n, const PowellHybridOptions& options)
        : problem_(problem), n_(n), options_(options) {}

    // Trial points: a failed evaluation becomes residuals twice those of the last accepted point, so that the
    // solver rejects the step and shortens the next one.
    int operator()(const Vector& x, Vector& f) {
        // Sizing f here lets computeFunction write n values into it.
        f.resize(n_);
        if (evaluate(x, f)) {
            remember(x, f);
            return 0;
        }
        // accepted_ is empty until accept has found a remembered point, so a failure before then
        // returns -1, which Eigen reports as UserAsked.
        if (accepted_.size() != static_cast<Eigen::Index>(n_))
            return -1; // the start point itself cannot be evaluated
        f = 2.0 * accepted_;
        // If the accepted residuals are all zero, doubling them would still give zero and the
        // failed point would look like a root; ones force the solver to reject the step.
        if (maxNorm(f) == 0.0)
            f.setConstant(1.0);
        return 0;
    }

    int df(const Vector& x, Matrix& jacobian) {
        Vector f0(n_);
        // The cache is checked first, so a Jacobian at a point already evaluated costs only n
        // evaluations.
        if (!recall(x, f0) && !evaluate(x, f0))
            return -1;
        jacobian.resize(n_, n_);
        Vector xh = x, fh(n_);
        for (int j = 0; j < n_; ++j) {
            // Example: with x_j = 0.05, typicalSize 0.1 and relativeIncrement 1e-6, h = 1e-7; with
            // x_j = 3, h = 3e-6.
            double h = options_.relativeIncrement * std::max(std::fabs(x[j]), options_.typicalSize);
            xh[j] = x[j] + h;
            if (!evaluate(xh, fh)) {
                // One-sided the other way when the forward point cannot be flown.
                h = -h;
                xh[j] = x[j] + h;
                if (!evaluate(xh, fh))
                    return -1;
            }
            // Dividing by the signed h gives the correct slope whether the forward or the backward
            // point was used.
            jacobian.col(j) = (fh - f0) / h;
            // Restoring x_j ensures that each column perturbs only its own component.
            xh[j] = x[j];
        }
        return 0;
    }

    // The solver accepted x: its residuals are the reference of the failure substitute.
    void accept(const Vector& x) {
        Vector f(n_);
        // Only a remembered point can become the reference; otherwise accepted_ keeps the earlier
        // one.
        if (recall(x, f))
            accepted_ = f;
    }

    int evaluations() const { return evaluations_; }

private:
    bool evaluate(const Vector& x, Vector& f) {
        // Every attempt counts toward the limit, including those that fail or throw.
        ++evaluations_;
        int status = -1;
        try {
            status = problem_.computeFunction(n_, x.data(), f.data());
        } catch (const std::exception&) {
            return false;
        }
        // Any nonzero status, positive values included, and any non-finite residual count as
        // failure.
        return status == 0 && f.allFinite();
    }

    void remember(const Vector& x, const Vector& f) {
        // Once four entries are kept, the oldest is dropped before the new one is added.
        constexpr std::size_t kept = 4;
        if (memory_.size() == kept)
            memory_.erase(memory_.begin());
        memory_.push_back({x, f});
    }

    bool recall(const Vector& x, Vector& f) const {
        // The search runs from the newest entry and uses exact equality of every component.
        for (auto it = memory_.rbegin(); it != memory_.rend(); ++it)
            if (it->first == x) {
                f = it->second;
                return true;
            }
        return false;
    }

    NonLinearEquationSolver& problem_;
    int n_;
    const PowellHybridOptions& options_;
    int evaluations_ = 0;
    Vector accepted_;
    std::vector<std::pair<Vector, Vector>> memory_;
};

} // namespace

PowellHybridResult solvePowellHybrid(NonLinearEquationSolver& problem, int n, double* x,
                                     const PowellHybridOptions& options) {
    namespace status = Eigen::HybridNonLinearSolverSpace;
    ResidualFunctor functor(problem, n, options);
    Eigen::HybridNonLinearSolver<ResidualFunctor> solver(functor);
    solver.parameters.factor = options.initialStepFactor;
    solver.parameters.xtol = options.stepTolerance;
    // Eigen also gets maxfev, but the loop below checks the functor's own count, which includes
    // the Jacobian columns.
    solver.parameters.maxfev = options.maxEvaluations;

    Vector point = Eigen::Map<const Vector>(x, n);
    PowellHybridResult result;
    status::Status state = solver.solveInit(point);
    // If solveInit returns any other state, the loop is skipped and residualNorm stays 0; the
    // UserAsked and ImproperInputParameters exclusions below then keep this from counting as
    // converged.
    if (state == status::Running) {
        functor.accept(point);
        result.residualNorm = maxNorm(solver.fvec);
        if (options.monitor) {
            say(MessageLevel::detail, "   hybrid start |F| = %10.3e  F =", result.residualNorm);
            for (int i = 0; i < n; ++i)
                say(MessageLevel::detail, " %.3e", solver.fvec[i]);
            say(MessageLevel::detail, "\n");
        }
        while (state == status::Running && result.residualNorm > options.residualTolerance) {
            // The check is made before each step, so a step that is already underway may push the
            // count past maxEvaluations.
            if (functor.evaluations() >= options.maxEvaluations) {
                state = status::TooManyFunctionEvaluation;
                break;
            }
            state = solver.solveOneStep(point);
            functor.accept(point);
            result.residualNorm = maxNorm(solver.fvec);
            if (options.monitor)
                say(MessageLevel::detail, "   hybrid %3d  |F| = %10.3e  evaluations %3d\n",
                    static_cast<int>(solver.iter), result.residualNorm, functor.evaluations());
        }
    }
    result.evaluations = functor.evaluations();
    // x receives the solver's current point, whether or not the solve succeeded.
    Eigen::Map<Vector>(x, n) = point;

    // Reaching residualTolerance counts as converged regardless of the state Eigen reports, except
    // for the two states that signal no valid evaluation or rejected input.
    if (result.residualNorm <= options.residualTolerance && state != status::UserAsked &&
        state != status::ImproperInputParameters) {
        result.status = PowellHybridResult::converged;
    } else {
        switch (state) {
        case status::RelativeErrorTooSmall:
        case status::TolTooSmall:
        case status::NotMakingProgressJacobian:
        case status::NotMakingProgressIterations:
            // A stalled solve is still accepted as converged when its residual lies within the
            // looser acceptTolerance.
            result.status = result.residualNorm <= options.acceptTolerance ? PowellHybridResult::converged
                                                                           : PowellHybridResult::noProgress;
            break;
        case status::TooManyFunctionEvaluation:
            result.status = PowellHybridResult::evaluationLimit;
            break;
        // The states left here are those from a -1 returned by the functor or from rejected
        // parameters.
        default:
            result.status = PowellHybridResult::evaluationFailure;
        }
    }
    return result;
}
