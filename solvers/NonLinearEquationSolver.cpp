/*
 * Fills the machine constants that each problem exposes, taken from std::numeric_limits<double>.
 */
#include "solvers/NonLinearEquationSolver.hpp"

#include <limits>

NonLinearEquationSolver::NonLinearEquationSolver()
    : machineEpsilon(std::numeric_limits<double>::epsilon()), smallestNormal(std::numeric_limits<double>::min()),
      largestFinite(std::numeric_limits<double>::max()) {}

NonLinearEquationSolver::~NonLinearEquationSolver() = default;
