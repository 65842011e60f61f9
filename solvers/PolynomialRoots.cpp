#include "solvers/PolynomialRoots.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Bisection alone needs about 60 halvings of [−1, 1] to reach the last bit; Newton needs far fewer.
constexpr int bracketIterationLimit = 100;

// Value and first derivative by Horner's rule.
void valueAndSlope(const double* c, int degree, double x, double& value, double& slope) {
    value = c[degree];
    slope = 0.0;
    for (int k = degree - 1; k >= 0; --k) {
        slope = slope * x + value;
        value = value * x + c[k];
    }
}

bool negative(double value) {
    return value < 0.0;
}
} // namespace

double polynomialValue(const double* coefficients, int degree, double x) {
    double value = coefficients[degree];
    for (int k = degree - 1; k >= 0; --k)
        value = value * x + coefficients[k];
    return value;
}

int monotoneBreakpoints(const double* coefficients, int degree, double lo, double hi, double* points) {
    int count = 0;
    points[count++] = lo;
    if (degree >= 2) {
        double derivative[maxPolynomialDegree];
        for (int k = 1; k <= degree; ++k)
            derivative[k - 1] = k * coefficients[k];
        // The derivative is monotone between its own breakpoints: a sign change there is a turning point.
        double inner[maxPolynomialDegree + 1];
        const int innerCount = monotoneBreakpoints(derivative, degree - 1, lo, hi, inner);
        double previous = polynomialValue(derivative, degree - 1, inner[0]);
        for (int k = 1; k < innerCount; ++k) {
            const double next = polynomialValue(derivative, degree - 1, inner[k]);
            if (negative(previous) != negative(next))
                points[count++] = rootInMonotoneBracket(derivative, degree - 1, inner[k - 1], inner[k]);
            previous = next;
        }
    }
    points[count++] = hi;
    return count;
}

double rootInMonotoneBracket(const double* coefficients, int degree, double a, double b) {
    const double tolerance = 2.0 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(a), std::fabs(b));
    // Invariant: the root lies in [low, high], with the polynomial negative on one end and not on the other.
    double low = std::min(a, b), high = std::max(a, b);
    const bool negativeAtLow = negative(polynomialValue(coefficients, degree, low));
    double x = 0.5 * (low + high);
    double lastStep = high - low, stepBefore = lastStep;
    for (int iteration = 0; iteration < bracketIterationLimit; ++iteration) {
        double value, slope;
        valueAndSlope(coefficients, degree, x, value, slope);
        if (value == 0.0)
            return x;
        if (negative(value) == negativeAtLow)
            low = x;
        else
            high = x;
        double next = x - value / slope;
        // Newton unless it leaves the bracket (a zero slope included) or does not at least halve the step before last:
        // then bisection, so that the bracket shrinks geometrically whatever the shape.
        if (!(next > low && next < high) || std::fabs(next - x) > 0.5 * std::fabs(stepBefore))
            next = 0.5 * (low + high);
        stepBefore = lastStep;
        lastStep = next - x;
        x = next;
        if (std::fabs(lastStep) <= tolerance || high - low <= tolerance)
            return x;
    }
    return x;
}
