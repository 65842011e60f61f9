#pragma once

// Real roots of small real polynomials on an interval, isolated through their derivatives: between two consecutive
// critical points a polynomial is monotone, so each sign change there brackets exactly one root, which a safeguarded
// Newton iteration finds to the last bit. Unlike an eigenvalue or closed-form solver this never misses nor invents a
// pair of close real roots: whether they exist is decided by the sign at the critical point between them. Coefficients
// are given lowest order first. Nothing is allocated.

constexpr int maxPolynomialDegree = 8;

// Value of the polynomial at x.
double polynomialValue(const double* coefficients, int degree, double x);

// The points lo, then the critical points inside (lo, hi) where the derivative changes sign in increasing order, then
// hi: the polynomial is monotone between consecutive points. Returns their count (at most degree + 1); points must
// hold maxPolynomialDegree + 1 values. degree ≤ maxPolynomialDegree, lo < hi.
int monotoneBreakpoints(const double* coefficients, int degree, double lo, double hi, double* points);

// The root in [a, b] of a polynomial monotone there whose values at a and b lie on different sides of zero (zero
// counting as positive), to within a few units in the last place of max(|a|, |b|).
double rootInMonotoneBracket(const double* coefficients, int degree, double a, double b);
