#include "control/SwitchingFunction.hpp"

#include "orbit/Constants.hpp"

#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/PrimerVector.hpp"
#include "solvers/PolynomialRoots.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using constants::pi;
using constants::twoPi;

constexpr int polynomialDegree = 8;
// G at this many longitudes to choose L₀, and Φ² at this many to find its extrema before refining them.
constexpr int originSamples = 8;
constexpr int extremumSamples = 72;
constexpr int extremumSteps = 3;
// Extrema of a kind whose values agree this closely (relative) are one, repeated by a symmetry of the revolution.
constexpr double sameExtremum = 1e-10;
// Newton steps on G after a root of the polynomial: one reaches the rounding, a second confirms.
constexpr int polishSteps = 2;

// A trigonometric polynomial Σ_{k ≤ 4} c_k·cos kL + s_k·sin kL (the products this class forms stay within degree four).
struct Trig {
    static constexpr int top = 4;
    std::array<double, top + 1> c{}, s{};

    static Trig firstDegree(double constant, double cosine, double sine) {
        Trig t;
        t.c[0] = constant;
        t.c[1] = cosine;
        t.s[1] = sine;
        return t;
    }

    Trig operator*(const Trig& o) const {
        Trig p;
        // cos i·cos j = ½[cos(i−j) + cos(i+j)], sin i·sin j = ½[cos(i−j) − cos(i+j)],
        // cos i·sin j = ½[sin(i+j) − sin(i−j)], sin i·cos j = ½[sin(i+j) + sin(i−j)]; cos is even, sin odd.
        const auto addCos = [&p](int k, double v) { p.c[std::abs(k)] += v; };
        const auto addSin = [&p](int k, double v) { p.s[std::abs(k)] += k < 0 ? -v : v; };
        for (int i = 0; i <= top; ++i) {
            for (int j = 0; i + j <= top; ++j) {
                const double cc = c[i] * o.c[j], ss = s[i] * o.s[j], cs = c[i] * o.s[j], sc = s[i] * o.c[j];
                addCos(i - j, 0.5 * (cc + ss));
                addCos(i + j, 0.5 * (cc - ss));
                addSin(i + j, 0.5 * (cs + sc));
                addSin(i - j, 0.5 * (sc - cs));
            }
        }
        p.s[0] = 0.0; // sin 0
        return p;
    }
    Trig operator+(const Trig& o) const {
        Trig p;
        for (int k = 0; k <= top; ++k) {
            p.c[k] = c[k] + o.c[k];
            p.s[k] = s[k] + o.s[k];
        }
        return p;
    }
    Trig operator*(double f) const {
        Trig p;
        for (int k = 0; k <= top; ++k) {
            p.c[k] = f * c[k];
            p.s[k] = f * s[k];
        }
        return p;
    }
};

double binomial(int n, int k) {
    double value = 1.0;
    for (int j = 1; j <= k; ++j)
        value = value * (n - k + j) / j;
    return value;
}

// Σ c_k cos kφ + s_k sin kφ times (1 + t²)⁴, t = tan(φ/2): a polynomial of degree eight in t, lowest first. With
// cos kφ + i·sin kφ = (1 + it)^(2k)/(1 + t²)^k.
std::array<double, polynomialDegree + 1> halfAngleForm(const std::array<double, 5>& c, const std::array<double, 5>& s) {
    std::array<double, polynomialDegree + 1> p{};
    for (int k = 0; k <= 4; ++k) {
        // (1 + it)^(2k): real and imaginary parts.
        double re[polynomialDegree + 1] = {}, im[polynomialDegree + 1] = {};
        for (int j = 0; j <= 2 * k; ++j) {
            const double b = binomial(2 * k, j);
            switch (j % 4) {
            case 0:
                re[j] = b;
                break;
            case 1:
                im[j] = b;
                break;
            case 2:
                re[j] = -b;
                break;
            default:
                im[j] = -b;
            }
        }
        // times (1 + t²)^(4−k).
        for (int l = 0; l <= 4 - k; ++l) {
            const double b = binomial(4 - k, l);
            for (int j = 0; j + 2 * l <= polynomialDegree; ++j)
                p[j + 2 * l] += b * (c[k] * re[j] + s[k] * im[j]);
        }
    }
    return p;
}

// The real roots of the polynomial on [−1, 1] (open at the ends when `open`), appended to roots.
void rootsInUnitInterval(const double* p, int degree, bool open, double* roots, int& count) {
    double points[maxPolynomialDegree + 1];
    const int n = monotoneBreakpoints(p, degree, -1.0, 1.0, points);
    for (int k = 1; k < n; ++k) {
        if ((polynomialValue(p, degree, points[k - 1]) < 0.0) == (polynomialValue(p, degree, points[k]) < 0.0))
            continue;
        const double root = rootInMonotoneBracket(p, degree, points[k - 1], points[k]);
        if (!open || std::fabs(root) < 1.0)
            roots[count++] = root;
    }
}

// The angle in (−π, π].
double wrapped(double angle) {
    const double r = std::remainder(angle, twoPi);
    return r <= -pi ? r + twoPi : r;
}

} // namespace

SwitchingFunction::SwitchingFunction(const FrozenRevolution& revolution)
    : revolution_(revolution), threshold_(revolution.mass * revolution.costates[6] * revolution.massFlowFactor) {
    const EquinoctialShape& shape = revolution.shape;
    const double a = shape.a, ex = shape.ex, ey = shape.ey, hx = shape.hx, hy = shape.hy;
    const double* l = revolution.costates;
    const double lA = l[0], lEx = l[1], lEy = l[2], lHx = l[3], lHy = l[4];
    const double e2 = shape.e2, eta2 = 1.0 - e2, exy = ex * ex - ey * ey;
    const Trig B2 = Trig::firstDegree(1.0 + e2, 2.0 * ex, 2.0 * ey);
    const Trig O = Trig::firstDegree(1.0, ex, ey);
    // The primer's columns times their denominators: uT·η·B/(2√a), uN·B·O/(η√a) and uW·O/(η√a).
    const Trig P1 = Trig::firstDegree(eta2 * (ex * lEx + ey * lEy), eta2 * lEx, eta2 * lEy) + B2 * (a * lA);
    const Trig N = Trig::firstDegree(2.0 * ex * lEy - 2.0 * ey * lEx, (exy + 1.0) * lEy - 2.0 * ex * ey * lEx,
                                     2.0 * ex * ey * lEy - (1.0 - exy) * lEx);
    const double k = ex * lEy - ey * lEx;
    const Trig W = Trig::firstDegree(0.0, 0.5 * shape.S * lHx - hy * k, 0.5 * shape.S * lHy + hx * k);
    const Trig O2 = O * O;
    const Trig T = (P1 * P1 * O2) * (4.0 * a / eta2) + (N * N) * (eta2 * a) + (W * W * B2) * (eta2 * a);
    const Trig D = B2 * O2;
    const Trig G = T + D * (-threshold_ * std::fabs(threshold_));
    T_ = {T.c, T.s};
    D_ = {D.c, D.s};
    G_ = {G.c, G.s};
}

double SwitchingFunction::Trigonometric::at(double L, int derivative) const {
    double value = derivative == 0 ? c[0] : 0.0;
    for (int k = 1; k <= degree; ++k) {
        const double ck = std::cos(k * L), sk = std::sin(k * L);
        switch (derivative) {
        case 0:
            value += c[k] * ck + s[k] * sk;
            break;
        case 1:
            value += k * (s[k] * ck - c[k] * sk);
            break;
        default:
            value -= k * k * (c[k] * ck + s[k] * sk);
        }
    }
    return value;
}

double SwitchingFunction::Trigonometric::at(double c1, double s1) const {
    // cos kL and sin kL by the angle-addition recurrence from cos L and sin L.
    double ck = 1.0, sk = 0.0, value = c[0];
    for (int k = 1; k <= degree; ++k) {
        const double next = ck * c1 - sk * s1;
        sk = sk * c1 + ck * s1;
        ck = next;
        value += c[k] * ck + s[k] * sk;
    }
    return value;
}

double SwitchingFunction::polynomial(double L) const {
    return G_.at(L);
}

double SwitchingFunction::value(double L) const {
    const EquinoctialLongitudeTerms terms(revolution_.shape, L);
    const double primerNorm = primerCommand(revolution_.shape, terms, revolution_.costates).primerNorm;
    return switchingFunction(primerNorm, revolution_.mass, revolution_.costates[6], revolution_.massFlowFactor);
}

void SwitchingFunction::squaredPrimerNorm(double L, double& value, double& slope, double& curvature) const {
    const double t = T_.at(L), t1 = T_.at(L, 1), t2 = T_.at(L, 2);
    const double d = D_.at(L), d1 = D_.at(L, 1), d2 = D_.at(L, 2);
    value = t / d;
    slope = (t1 - value * d1) / d;
    curvature = (t2 - 2.0 * slope * d1 - value * d2) / d;
}

int SwitchingFunction::extrema(double* longitudes) const {
    // The sampling longitudes' cosines and sines, computed once.
    struct Grid {
        std::array<double, extremumSamples> cosines, sines;
        Grid() {
            for (int j = 0; j < extremumSamples; ++j) {
                cosines[j] = std::cos(-pi + twoPi * j / extremumSamples);
                sines[j] = std::sin(-pi + twoPi * j / extremumSamples);
            }
        }
    };
    static const Grid grid;
    double samples[extremumSamples];
    for (int j = 0; j < extremumSamples; ++j)
        samples[j] = T_.at(grid.cosines[j], grid.sines[j]) / D_.at(grid.cosines[j], grid.sines[j]);
    int count = 0;
    for (int j = 0; j < extremumSamples && count < extremaCapacity; ++j) {
        const double before = samples[(j + extremumSamples - 1) % extremumSamples], here = samples[j],
                     after = samples[(j + 1) % extremumSamples];
        if (!((here < before && here <= after) || (here > before && here >= after)))
            continue;
        // Newton on the slope of Φ², from the sample.
        double L = -pi + twoPi * j / extremumSamples;
        for (int step = 0; step < extremumSteps; ++step) {
            double value, slope, curvature;
            squaredPrimerNorm(L, value, slope, curvature);
            const double next = L - slope / curvature;
            if (!(std::fabs(next - L) < twoPi / extremumSamples))
                break;
            L = next;
        }
        longitudes[count++] = wrapped(L);
    }
    return count;
}

int SwitchingFunction::roots(double* longitudes) const {
    if (!(threshold_ > 0.0))
        return 0;
    // L₀ + π, where t is infinite, where G is farthest from zero.
    double far = 0.0, farValue = -1.0;
    for (int j = 0; j < originSamples; ++j) {
        const double L = -pi + twoPi * j / originSamples;
        const double v = std::fabs(G_.at(L));
        if (v > farValue) {
            farValue = v;
            far = L;
        }
    }
    const double origin = far - pi;
    std::array<double, 5> c{}, s{};
    for (int k = 0; k <= degree; ++k) {
        const double ck = std::cos(k * origin), sk = std::sin(k * origin);
        c[k] = G_.c[k] * ck + G_.s[k] * sk;
        s[k] = G_.s[k] * ck - G_.c[k] * sk;
    }
    const std::array<double, polynomialDegree + 1> p = halfAngleForm(c, s);
    std::array<double, polynomialDegree + 1> reversed;
    std::reverse_copy(p.begin(), p.end(), reversed.begin());
    double t[2 * polynomialDegree];
    int count = 0;
    rootsInUnitInterval(p.data(), polynomialDegree, false, t, count);
    const int inside = count;
    rootsInUnitInterval(reversed.data(), polynomialDegree, true, t, count);
    for (int i = 0; i < count; ++i) {
        const double u = i < inside ? t[i] : 1.0 / t[i];
        double L = origin + 2.0 * std::atan(u);
        // Newton on G itself: the roots of the polynomial carry the rounding of its coefficients.
        for (int step = 0; step < polishSteps; ++step) {
            const double next = L - G_.at(L) / G_.at(L, 1);
            if (!(std::fabs(next - L) < 1e-6))
                break;
            L = next;
        }
        longitudes[i] = wrapped(L);
    }
    std::sort(longitudes, longitudes + count);
    return static_cast<int>(std::unique(longitudes, longitudes + count) - longitudes);
}

double SwitchingFunction::minimum(double* where) const {
    double longitudes[extremaCapacity];
    const int count = extrema(longitudes);
    double best = std::numeric_limits<double>::infinity(), bestAt = 0.0;
    for (int i = 0; i < count; ++i) {
        const double squared = T_.at(longitudes[i]) / D_.at(longitudes[i]);
        if (squared < best) {
            best = squared;
            bestAt = longitudes[i];
        }
    }
    if (count == 0) // Φ constant round the revolution
        best = T_.at(0.0) / D_.at(0.0);
    if (where)
        *where = bestAt;
    return std::sqrt(std::max(best, 0.0)) / revolution_.mass - revolution_.costates[6] * revolution_.massFlowFactor;
}

double SwitchingFunction::arcMargin() const {
    double longitudes[extremaCapacity];
    const int count = extrema(longitudes);
    if (count == 0) // Φ constant round the revolution
        return minimum();
    // The values of ψ at its extrema, minima and maxima apart, each kind without repeats: a revolution symmetric about
    // the line of nodes has its two extrema of a kind equal, and they cross zero together, one event.
    double minima[extremaCapacity], maxima[extremaCapacity];
    int minimumCount = 0, maximumCount = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        double squared, slope, curvature;
        squaredPrimerNorm(longitudes[i], squared, slope, curvature);
        const double psi =
            std::sqrt(std::max(squared, 0.0)) / revolution_.mass - revolution_.costates[6] * revolution_.massFlowFactor;
        nearest = std::min(nearest, std::fabs(psi));
        double* values = curvature > 0.0 ? minima : maxima;
        int& n = curvature > 0.0 ? minimumCount : maximumCount;
        const bool repeated = std::any_of(values, values + n, [psi](double other) {
            return std::fabs(other - psi) <= sameExtremum * (1.0 + std::fabs(psi));
        });
        if (!repeated)
            values[n++] = psi;
    }
    const auto negatives = [](const double* values, int n) {
        return static_cast<int>(std::count_if(values, values + n, [](double v) { return v < 0.0; }));
    };
    // A pair of extrema born (or gone) together adds (or takes) one of each kind at one value: no change of sign.
    return (negatives(minima, minimumCount) + negatives(maxima, maximumCount)) % 2 ? -nearest : nearest;
}

bool SwitchingFunction::positiveArcs(ThrustArcs& arcs) const {
    if (!(threshold_ > 0.0))
        return true;
    double zeros[2 * polynomialDegree];
    const int count = roots(zeros);
    if (count == 0) {
        if (G_.at(0.0) > 0.0)
            return true;
        arcs.count = 0;
        return false;
    }
    arcs.count = 0;
    // The intervals between consecutive roots round the circle, the engine firing on those where G is positive;
    // neighbours both positive (a root that only touches zero) make one arc. The loop starts at a root that begins a
    // negative interval, so that no arc is cut by the start of the loop.
    int first = 0;
    for (int i = 0; i < count; ++i) {
        const double from = zeros[i], to = i + 1 < count ? zeros[i + 1] : zeros[0] + twoPi;
        if (G_.at(0.5 * (from + to)) <= 0.0) {
            first = i;
            break;
        }
    }
    double arcStart = 0.0, arcEnd = 0.0;
    bool open = false;
    const auto close = [&]() {
        if (open && arcs.count < ThrustArcs::capacity)
            arcs.arcs[arcs.count++] = LongitudeArc{0.5 * (arcStart + arcEnd), arcEnd - arcStart};
        open = false;
    };
    for (int n = 0; n < count; ++n) {
        const int i = (first + n) % count;
        double from = zeros[i], to = i + 1 < count ? zeros[i + 1] : zeros[0] + twoPi;
        if (i < first) {
            from += twoPi;
            to += twoPi;
        }
        if (G_.at(0.5 * (from + to)) > 0.0) {
            if (!open)
                arcStart = from;
            open = true;
            arcEnd = to;
        } else {
            close();
        }
    }
    close();
    if (arcs.count == 1 && arcs.arcs[0].length >= twoPi)
        return true; // positive all round but for roots that only touch zero
    for (int i = 0; i < arcs.count; ++i) {
        LongitudeArc& arc = arcs.arcs[i];
        arc.middle = wrapped(arc.middle - 0.5 * arc.length) + 0.5 * arc.length;
    }
    std::sort(arcs.arcs.begin(), arcs.arcs.begin() + arcs.count, [](const LongitudeArc& x, const LongitudeArc& y) {
        return x.middle - 0.5 * x.length < y.middle - 0.5 * y.length;
    });
    return false;
}
