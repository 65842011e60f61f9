#include "dynamics/ShadowArc.hpp"

#include "orbit/Constants.hpp"
#include "orbit/EquinoctialFrame.hpp"
#include "solvers/PolynomialRoots.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

// The boundary is solved on the anti-Sun half of the orbit only, in the variable t = tan(u/2) with u = L − La the
// longitude from the point of the plane farthest from the Sun. There c = −γ·cos u (γ the length of ŝ's projection on
// the plane) and O = 1 + f·cos u + g·sin u, t runs over [−1, 1] (c ≤ 0), and with s = 1 + t²
//     s²·F/p² = N(t) − (R/p)²·D(t)²,
//     N = (1 − γ²) + 2(1 + γ²)·t² + (1 − γ²)·t⁴,
//     D = s·O = (1 + f) + 2g·t + (1 − f)·t²,
// a quartic: the one of z = e^{iL} mapped by the Cayley transform, the unit circle onto the real line and the anti-Sun
// half onto [−1, 1]. Its real roots there are found by isolation through derivatives (no pair of close roots is lost
// or invented near tangency), then polished by Newton on F(L) itself.
//
// NOTE: at most one arc. The orbit meets the whole shadow cylinder and its mirror on the Sun's side at most four times
// (F is a degree-2 trigonometric polynomial: two conics of the plane). Above the surface F > 0 at both ends of the
// anti-Sun half (c = 0 there, and ρ = r > R), so that half holds 0, 2 or 4 crossings; four (two arcs) never occurred
// over 3·10⁵ random orbits above the surface, while they are common below it. Taking the first entry and the last exit
// keeps the result defined in every case.

namespace {

constexpr int elementCount = 5;
// Newton steps on F(L) after the quartic's root: one suffices; a second only confirms.
constexpr int polishStepLimit = 2;

// The orbit plane and the Sun: r̂(L) = cos L·U + sin L·V with the frame of the equinoctial elements, written as
// (cos L·Ũ + sin L·Ṽ)/S with S = 1 + hx² + hy², and α = U·ŝ, β = V·ŝ so that c(L) = α·cos L + β·sin L.
struct SunInPlane {
    Vector3 U, V;
    double alpha, beta;
    // ∂α/∂hx, ∂α/∂hy, ∂β/∂hx, ∂β/∂hy.
    double alphaByHx, alphaByHy, betaByHx, betaByHy;

    SunInPlane(double hx, double hy, const Vector3& sun) {
        const EquinoctialFrame frame = equinoctialFrame(hx, hy);
        U = frame.f;
        V = frame.g;
        const double S = 1.0 + hx * hx + hy * hy;
        alpha = dot(U, sun);
        beta = dot(V, sun);
        // Ũ and Ṽ are quadratic in hx, hy; the 1/S factor adds −2hx·α/S (or −2hy·α/S).
        const double sx = sun[0], sy = sun[1], sz = sun[2];
        alphaByHx = (2.0 * hx * sx + 2.0 * hy * sy - 2.0 * hx * alpha) / S;
        alphaByHy = (-2.0 * hy * sx + 2.0 * hx * sy - 2.0 * sz - 2.0 * hy * alpha) / S;
        betaByHx = (2.0 * hy * sx - 2.0 * hx * sy + 2.0 * sz - 2.0 * hx * beta) / S;
        betaByHy = (2.0 * hx * sx + 2.0 * hy * sy - 2.0 * hy * beta) / S;
    }

    static double dot(const Vector3& x, const Vector3& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; }
};

// The boundary seen from the anti-Sun direction: the quartic s²·F/p² and the quadratic D = s·O in t.
struct AntiSunView {
    double cosAntiSun, sinAntiSun; // cos La, sin La
    double ratio2;                 // (R/p)²
    double quartic[5];
    double denominator[3];

    AntiSunView(const double* x, double p, double radius, const SunInPlane& plane) {
        const double gamma = std::sqrt(plane.alpha * plane.alpha + plane.beta * plane.beta);
        // With ŝ normal to the plane (γ = 0) c vanishes all along: any origin of u does.
        cosAntiSun = gamma > 0.0 ? -plane.alpha / gamma : 1.0;
        sinAntiSun = gamma > 0.0 ? -plane.beta / gamma : 0.0;
        const double f = x[1] * cosAntiSun + x[2] * sinAntiSun;
        const double g = -x[1] * sinAntiSun + x[2] * cosAntiSun;
        ratio2 = (radius / p) * (radius / p);
        denominator[0] = 1.0 + f;
        denominator[1] = 2.0 * g;
        denominator[2] = 1.0 - f;
        const double gamma2 = gamma * gamma;
        const double N[5] = {1.0 - gamma2, 0.0, 2.0 * (1.0 + gamma2), 0.0, 1.0 - gamma2};
        for (int k = 0; k < 5; ++k) {
            double D2 = 0.0; // coefficient of t^k in D²
            for (int i = std::max(0, k - 2); i <= std::min(k, 2); ++i)
                D2 += denominator[i] * denominator[k - i];
            quartic[k] = N[k] - ratio2 * D2;
        }
    }

    // cos L and sin L at t.
    void longitude(double t, double& cosL, double& sinL) const {
        const double s = 1.0 + t * t;
        const double cu = (1.0 - t * t) / s, su = 2.0 * t / s;
        cosL = cosAntiSun * cu - sinAntiSun * su;
        sinL = sinAntiSun * cu + cosAntiSun * su;
    }
};

// Where the quartic is negative on [−1, 1]: from its first root going down to its last root going up; and the
// breakpoint where it is lowest.
struct QuarticArc {
    bool present = false;
    double entry = 0.0, exit = 0.0;
    double deepest = 0.0;
};

QuarticArc negativeArc(const double* quartic) {
    double points[maxPolynomialDegree + 1], values[maxPolynomialDegree + 1];
    const int count = monotoneBreakpoints(quartic, 4, -1.0, 1.0, points);
    int lowest = 0, down = 0, up = 0; // down, up: the breakpoint after the crossing, 0 for none
    for (int k = 0; k < count; ++k) {
        values[k] = polynomialValue(quartic, 4, points[k]);
        if (values[k] < values[lowest])
            lowest = k;
        if (k > 0 && down == 0 && values[k - 1] >= 0.0 && values[k] < 0.0)
            down = k;
        if (k > 0 && values[k - 1] < 0.0 && values[k] >= 0.0)
            up = k;
    }
    QuarticArc arc;
    arc.deepest = points[lowest];
    if (down > 0 && up > down) {
        arc.present = true;
        arc.entry = rootInMonotoneBracket(quartic, 4, points[down - 1], points[down]);
        arc.exit = rootInMonotoneBracket(quartic, 4, points[up - 1], points[up]);
    }
    return arc;
}

bool elliptic(const double* x) {
    return x[0] > 0.0 && x[1] * x[1] + x[2] * x[2] < 1.0;
}

// F(L) = p²(1 − c²) − R²·O² along the orbit.
class BoundaryFunction {
public:
    BoundaryFunction(const double* x, double p, double radius, const SunInPlane& plane)
        : x_(x), p_(p), p2_(p * p), R2_(radius * radius), plane_(plane) {}

    struct Value {
        double F, byLongitude;
    };

    Value at(double cosL, double sinL) const {
        const double c = plane_.alpha * cosL + plane_.beta * sinL;
        const double O = 1.0 + x_[1] * cosL + x_[2] * sinL;
        return {p2_ * (1.0 - c * c) - R2_ * O * O, -2.0 * p2_ * c * (plane_.beta * cosL - plane_.alpha * sinL) -
                                                       2.0 * R2_ * O * (x_[2] * cosL - x_[1] * sinL)};
    }

    // Newton on F(L) from a root of the quartic, each step kept only if it lowers |F|. The steps are tiny, so cos
    // and sin follow by rotation. Returns F at the last accepted point and the total step.
    Value polish(double& cosL, double& sinL, double maxStep, double& shift) const {
        Value value = at(cosL, sinL);
        shift = 0.0;
        for (int k = 0; k < polishStepLimit && value.F != 0.0; ++k) {
            const double step = -value.F / value.byLongitude;
            if (!(std::fabs(step) < maxStep))
                break;
            const double cosStep = 1.0 - 0.5 * step * step, sinStep = step * (1.0 - step * step / 6.0);
            const double cosNext = cosL * cosStep - sinL * sinStep, sinNext = sinL * cosStep + cosL * sinStep;
            const Value next = at(cosNext, sinNext);
            if (!(std::fabs(next.F) < std::fabs(value.F)))
                break;
            value = next;
            cosL = cosNext;
            sinL = sinNext;
            shift += step;
        }
        return value;
    }

    // Implicit-function rule at a root of F: ∂L/∂q = −(∂F/∂q)/(∂F/∂L).
    void rootDerivatives(double cosL, double sinL, double byLongitude, std::array<double, elementCount>& byElements,
                         Vector3& bySun) const {
        const double* x = x_;
        const double c = plane_.alpha * cosL + plane_.beta * sinL;
        const double O = 1.0 + x[1] * cosL + x[2] * sinL;
        const double sin2 = 1.0 - c * c; // squared sine of the angle between r and ŝ
        const double scale = -1.0 / byLongitude;
        const double byC = scale * -2.0 * p2_ * c; // (∂L/∂F)·(∂F/∂c)
        // p = a(1 − ex² − ey²).
        byElements[0] = scale * 2.0 * p2_ * sin2 / x[0];
        byElements[1] = scale * (-4.0 * p_ * x[0] * x[1] * sin2 - 2.0 * R2_ * O * cosL);
        byElements[2] = scale * (-4.0 * p_ * x[0] * x[2] * sin2 - 2.0 * R2_ * O * sinL);
        byElements[3] = byC * (plane_.alphaByHx * cosL + plane_.betaByHx * sinL);
        byElements[4] = byC * (plane_.alphaByHy * cosL + plane_.betaByHy * sinL);
        for (int j = 0; j < 3; ++j)
            bySun[j] = byC * (plane_.U[j] * cosL + plane_.V[j] * sinL);
    }

private:
    const double* x_;
    double p_, p2_, R2_;
    const SunInPlane& plane_;
};

} // namespace

ShadowArc findShadowArc(const double* elements, double radius, const Vector3& sun) {
    ShadowArc arc;
    if (!elliptic(elements))
        return arc;
    const double* x = elements;
    const double p = x[0] * (1.0 - x[1] * x[1] - x[2] * x[2]);
    const SunInPlane plane(x[3], x[4], sun);
    const AntiSunView view(x, p, radius, plane);
    const QuarticArc roots = negativeArc(view.quartic);
    if (!roots.present)
        return arc;

    // u = 2·atan t, and 1 + t1·t2 > 0 on [−1, 1].
    const double length = 2.0 * std::atan((roots.exit - roots.entry) / (1.0 + roots.entry * roots.exit));
    const double maxStep = 0.25 * length; // a polishing step never reaches the other end
    const BoundaryFunction boundary(x, p, radius, plane);
    double cosEntry, sinEntry, cosExit, sinExit, entryShift, exitShift;
    view.longitude(roots.entry, cosEntry, sinEntry);
    view.longitude(roots.exit, cosExit, sinExit);
    const BoundaryFunction::Value atEntry = boundary.polish(cosEntry, sinEntry, maxStep, entryShift);
    const BoundaryFunction::Value atExit = boundary.polish(cosExit, sinExit, maxStep, exitShift);

    arc.present = true;
    arc.entry = std::atan2(sinEntry, cosEntry);
    if (arc.entry == -constants::pi)
        arc.entry = constants::pi;
    arc.exit = arc.entry + (length + exitShift - entryShift);
    boundary.rootDerivatives(cosEntry, sinEntry, atEntry.byLongitude, arc.entryByElements, arc.entryBySun);
    boundary.rootDerivatives(cosExit, sinExit, atExit.byLongitude, arc.exitByElements, arc.exitBySun);
    return arc;
}

double shadowMargin(const double* elements, double radius, const Vector3& sun) {
    if (!elliptic(elements))
        return std::numeric_limits<double>::quiet_NaN();
    const double* x = elements;
    const double p = x[0] * (1.0 - x[1] * x[1] - x[2] * x[2]);
    const SunInPlane plane(x[3], x[4], sun);
    const AntiSunView view(x, p, radius, plane);
    const double* P = view.quartic;
    const double* D = view.denominator;
    // On the anti-Sun half (ρ/R)² − 1 = P(t)/((R/p)²·D(t)²): its sign is the quartic's.
    const auto margin = [&](double t) {
        const double d = polynomialValue(D, 2, t);
        return polynomialValue(P, 4, t) / (view.ratio2 * d * d);
    };
    // Its critical points are the roots of P'·D − 2·P·D', a quartic (the t⁵ terms cancel).
    const double dP[4] = {P[1], 2.0 * P[2], 3.0 * P[3], 4.0 * P[4]};
    const double dD[2] = {D[1], 2.0 * D[2]};
    double slope[5];
    for (int k = 0; k < 5; ++k) {
        double sum = 0.0;
        for (int i = std::max(0, k - 2); i <= std::min(k, 3); ++i)
            sum += dP[i] * D[k - i];
        for (int i = std::max(0, k - 1); i <= std::min(k, 4); ++i)
            sum -= 2.0 * P[i] * dD[k - i];
        slope[k] = sum;
    }
    double points[maxPolynomialDegree + 1];
    const int count = monotoneBreakpoints(slope, 4, -1.0, 1.0, points);
    double least = std::fmin(margin(-1.0), margin(1.0));
    double previous = polynomialValue(slope, 4, points[0]);
    for (int k = 1; k < count; ++k) {
        const double next = polynomialValue(slope, 4, points[k]);
        if ((previous < 0.0) != (next < 0.0))
            least = std::fmin(least, margin(rootInMonotoneBracket(slope, 4, points[k - 1], points[k])));
        previous = next;
    }
    // NOTE: the sign must be the one findShadowArc decides on, also at rounding level near tangency. An arc makes the
    // quartic negative at its lowest breakpoint, which therefore joins the candidates; without an arc the margin is
    // not allowed below zero.
    const QuarticArc roots = negativeArc(P);
    least = std::fmin(least, margin(roots.deepest));
    return roots.present ? least : std::fmax(least, 0.0);
}
