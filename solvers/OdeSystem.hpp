#pragma once

#include "solvers/FunctionRef.hpp"

// A system of ordinary differential equations dy/dx = f(x, y) as a callable: it writes the derivatives of the n
// components of y at x into dydx and keeps none of the pointers. Steppers and integration loops take it by reference.
using OdeSystem = FunctionRef<void(double x, const double* y, double* dydx)>;
