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

// Where the second-order Taylor model of the polynomial at one end of [low, high] first crosses zero inside it, or
// not a number. Brackets usually end at a turning point, next to which a root lies: there the model is close to exact
// and Newton starts within a few steps of the last bit, where the chord would start near the flat turning point.
double taylorStart(const double* c, int degree, double end, double low, double high) {
    double value = c[degree], slope = 0.0, half = 0.0; // half the second derivative
    for (int k = degree - 1; k >= 0; --k) {
        half = half * end + slope;
        slope = slope * end + value;
        value = value * end + c[k];
    }
    double first = std::numeric_limits<double>::quiet_NaN(), second = first; // steps from the end
    if (half == 0.0) {
        first = -value / slope;
    } else {
        const double discriminant = slope * slope - 4.0 * half * value;
        if (discriminant >= 0.0) {
            const double q = -0.5 * (slope + std::copysign(std::sqrt(discriminant), slope));
            first = q / half;
            second = value / q;
        }
    }
    double best = std::numeric_limits<double>::quiet_NaN(), bestStep = std::numeric_limits<double>::infinity();
    for (double step : {first, second}) {
        const double x = end + step;
        if (x > low && x < high && std::fabs(step) < bestStep) {
            best = x;
            bestStep = std::fabs(step);
        }
    }
    return best;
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
    const auto inside = [&](double t) {
        if (t > lo && t < hi)
            points[count++] = t;
    };
    if (degree == 2 && coefficients[2] != 0.0) {
        inside(-coefficients[1] / (2.0 * coefficients[2]));
    } else if (degree == 3) {
        // The derivative is a quadratic: its two distinct roots in closed form, the smaller one first. The root of
        // larger magnitude comes from the formula without cancellation, the other from the product of the roots.
        const double a = 3.0 * coefficients[3], b = 2.0 * coefficients[2], c = coefficients[1];
        const double discriminant = b * b - 4.0 * a * c;
        if (a == 0.0 && b != 0.0) {
            inside(-c / b);
        } else if (a != 0.0 && discriminant > 0.0) {
            const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
            const double r1 = q / a, r2 = q != 0.0 ? c / q : -r1;
            inside(std::min(r1, r2));
            inside(std::max(r1, r2));
        }
    } else if (degree >= 4) {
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
    const double atLow = polynomialValue(coefficients, degree, low),
                 atHigh = polynomialValue(coefficients, degree, high);
    const bool negativeAtLow = negative(atLow);
    double x = taylorStart(coefficients, degree, std::fabs(atLow) <= std::fabs(atHigh) ? low : high, low, high);
    if (!(x > low && x < high))
        x = low + (high - low) * atLow / (atLow - atHigh); // where the chord crosses zero
    if (!(x > low && x < high))
        x = 0.5 * (low + high);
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
