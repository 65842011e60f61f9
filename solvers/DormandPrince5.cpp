/*
 * Implements the Dormand-Prince 5(4) stages on work arrays allocated once. start fills k1_;
 * attempt computes the other six stages, the solution y1_ and the error; accept copies y1_ out and
 * swaps k7_ into k1_, so the next step reuses that derivative. initialStep uses k2_ and k3_ as
 * scratch, so it belongs after start and before the first attempt. stiffnessEstimate and
 * fillDenseOutput read the stages of the latest attempt, and fillDenseOutput also needs the step's
 * start y, so both come before accept.
 */
#include "solvers/DormandPrince5.hpp"

#include "solvers/DenseOutput.hpp"
#include "solvers/StepSizeController.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Dormand-Prince 5(4) tableau (Hairer, Norsett, Wanner, Solving ODEs I, Table II.5.2).
constexpr double c2 = 0.2, c3 = 0.3, c4 = 0.8, c5 = 8.0 / 9.0;
// Row i holds the weights of k1 .. k(i-1) for stage i, and each row sums to that stage's c: a31 +
// a32 = 12/40 = 0.3 = c3.
constexpr double a21 = 0.2;
constexpr double a31 = 3.0 / 40.0, a32 = 9.0 / 40.0;
constexpr double a41 = 44.0 / 45.0, a42 = -56.0 / 15.0, a43 = 32.0 / 9.0;
constexpr double a51 = 19372.0 / 6561.0, a52 = -25360.0 / 2187.0, a53 = 64448.0 / 6561.0, a54 = -212.0 / 729.0;
constexpr double a61 = 9017.0 / 3168.0, a62 = -355.0 / 33.0, a63 = 46732.0 / 5247.0, a64 = 49.0 / 176.0,
                 a65 = -5103.0 / 18656.0;
// Seventh row = fifth-order weights b (b2 = b7 = 0): the method is first-same-as-last.
constexpr double a71 = 35.0 / 384.0, a73 = 500.0 / 1113.0, a74 = 125.0 / 192.0, a75 = -2187.0 / 6784.0,
                 a76 = 11.0 / 84.0;
// Error coefficients: fifth-order minus embedded fourth-order weights.
constexpr double e1 = 71.0 / 57600.0, e3 = -71.0 / 16695.0, e4 = 71.0 / 1920.0, e5 = -17253.0 / 339200.0,
                 e6 = 22.0 / 525.0, e7 = -1.0 / 40.0;
// Coefficients of the fifth dense-output term (Shampine's continuous extension, as in Hairer's DOPRI5).
constexpr double d1 = -12715105075.0 / 11282082432.0, d3 = 87487479700.0 / 32700410799.0,
                 d4 = -10690763975.0 / 1880347072.0, d5 = 701980252875.0 / 199316789632.0,
                 d6 = -1453857185.0 / 822651844.0, d7 = 69997945.0 / 29380423.0;

// Initial-step heuristic (Hairer, Norsett, Wanner, II.4): the step is chosen so that
// h^order * max(|f0|, |f'|) = 0.01; this system uses order 8 in it.
constexpr double initialStepOrder = 8.0;
// With der12 = 1 the step is 0.01^(1/8), about 0.56.
constexpr double initialStepTarget = 0.01;

// Returns |value| with the sign of `of`; of = 0 gives +|value|.
double sign(double value, double of) {
    return of < 0.0 ? -std::fabs(value) : std::fabs(value);
}

} // namespace

// Every array has n entries, so a step allocates nothing.
DormandPrince5::DormandPrince5(unsigned n)
    : n_(n), k1_(n), k2_(n), k3_(n), k4_(n), k5_(n), k6_(n), k7_(n), stage_(n), sixthStage_(n), y1_(n), error_(n) {}

// k1_ = f(x, y) is read by initialStep and attempt, so this call must come first.
void DormandPrince5::start(OdeSystem system, double x, const double* y) {
    system(x, y, k1_.data());
}

double DormandPrince5::initialStep(OdeSystem system, double x, const double* y, double posneg, double hmax,
                                   const ErrorNorm& norm) {
    // f1 and y1 borrow k2_ and k3_, which are free until the first attempt overwrites them.
    const double* f0 = k1_.data();
    double* f1 = k2_.data();
    double* y1 = k3_.data();
    double dnf = 0.0, dny = 0.0;
    for (unsigned i = 0; i < n_; ++i) {
        // Components the norm leaves out play no part in the step size.
        if (!norm.counts(i))
            continue;
        const double sk = norm.scale(i, std::fabs(y[i]));
        dnf += (f0[i] / sk) * (f0[i] / sk);
        dny += (y[i] / sk) * (y[i] / sk);
    }
    constexpr double smallNorm = 1e-10;
    constexpr double fallbackStep = 1e-6;
    // The first guess is 0.01 ||y|| / ||f||: ||y|| = 1 and ||f|| = 100 give 1e-4. If either
    // squared norm is at most 1e-10, 1e-6 is used instead.
    double h = (dnf <= smallNorm || dny <= smallNorm) ? fallbackStep : std::sqrt(dny / dnf) * 0.01;
    // Capped by hmax, then pointed in the direction of integration.
    h = sign(std::min(h, hmax), posneg);

    // One explicit Euler step estimates the second derivative.
    for (unsigned i = 0; i < n_; ++i)
        y1[i] = y[i] + h * f0[i];
    // This is the single system evaluation of initialStep.
    system(x + h, y1, f1);
    double der2 = 0.0;
    for (unsigned i = 0; i < n_; ++i) {
        if (!norm.counts(i))
            continue;
        const double sk = norm.scale(i, std::fabs(y[i]));
        der2 += ((f1[i] - f0[i]) / sk) * ((f1[i] - f0[i]) / sk);
    }
    // Dividing by the signed h makes der2 negative when integrating backward; the fabs below
    // removes that sign.
    der2 = std::sqrt(der2) / h;

    const double der12 = std::max(std::fabs(der2), std::sqrt(dnf));
    constexpr double tinyDerivative = 1e-15;
    // If both derivative measures are at most 1e-15, h1 = max(1e-6, |h| 1e-3). Otherwise h1 =
    // (0.01 / der12)^(1/8): der12 = 1e8 gives 10^-1.25, about 0.056.
    const double h1 = der12 <= tinyDerivative ? std::max(1e-6, std::fabs(h) * 1e-3)
                                              : std::pow(initialStepTarget / der12, 1.0 / initialStepOrder);
    // The result is the smallest of 100 |h|, h1 and hmax, signed like posneg.
    return sign(std::min(100.0 * std::fabs(h), std::min(h1, hmax)), posneg);
}

// stage_ is reused for stages 2 to 5, while the sixth stage's state stays in sixthStage_ for the
// stiffness estimate. y1_ is the fifth-order solution at x + h, and k7_ is its derivative, which
// becomes the next k1_ in accept.
void DormandPrince5::attempt(OdeSystem system, double x, const double* y, double h) {
    const double* const k1 = k1_.data();
    double* const k2 = k2_.data();
    double* const k3 = k3_.data();
    double* const k4 = k4_.data();
    double* const k5 = k5_.data();
    double* const k6 = k6_.data();
    double* const k7 = k7_.data();
    double* const stage = stage_.data();
    double* const sixth = sixthStage_.data();
    double* const y1 = y1_.data();
    for (unsigned i = 0; i < n_; ++i)
        stage[i] = y[i] + h * a21 * k1[i];
    system(x + c2 * h, stage, k2);
    for (unsigned i = 0; i < n_; ++i)
        stage[i] = y[i] + h * (a31 * k1[i] + a32 * k2[i]);
    system(x + c3 * h, stage, k3);
    for (unsigned i = 0; i < n_; ++i)
        stage[i] = y[i] + h * (a41 * k1[i] + a42 * k2[i] + a43 * k3[i]);
    system(x + c4 * h, stage, k4);
    for (unsigned i = 0; i < n_; ++i)
        stage[i] = y[i] + h * (a51 * k1[i] + a52 * k2[i] + a53 * k3[i] + a54 * k4[i]);
    system(x + c5 * h, stage, k5);
    for (unsigned i = 0; i < n_; ++i)
        sixth[i] = y[i] + h * (a61 * k1[i] + a62 * k2[i] + a63 * k3[i] + a64 * k4[i] + a65 * k5[i]);
    // The sixth and seventh stages both sit at x + h.
    const double xph = x + h;
    system(xph, sixth, k6);
    for (unsigned i = 0; i < n_; ++i)
        y1[i] = y[i] + h * (a71 * k1[i] + a73 * k3[i] + a74 * k4[i] + a75 * k5[i] + a76 * k6[i]);
    system(xph, y1, k7);
    // h times the difference of the two weight sets: the gap between the fifth- and fourth-order
    // solutions, which the error norm then scales.
    for (unsigned i = 0; i < n_; ++i)
        error_[i] = h * (e1 * k1[i] + e3 * k3[i] + e4 * k4[i] + e5 * k5[i] + e6 * k6[i] + e7 * k7[i]);
}

// k6_ and k7_ are derivatives at x + h, taken at sixthStage_ and y1_. Their difference quotient
// approximates |λ| as ||f(y1) - f(y6)|| / ||y1 - y6||. The result is NaN, which compares false
// with any bound, when the two states agree on every counted component.
double DormandPrince5::stiffnessEstimate(double h, const ErrorNorm& norm) const {
    double stnum = 0.0, stden = 0.0;
    for (unsigned i = 0; i < n_; ++i) {
        if (!norm.counts(i))
            continue;
        stnum += (k7_[i] - k6_[i]) * (k7_[i] - k6_[i]);
        stden += (y1_[i] - sixthStage_[i]) * (y1_[i] - sixthStage_[i]);
    }
    return stden > 0.0 ? h * std::sqrt(stnum / stden) : std::numeric_limits<double>::quiet_NaN();
}

// Reads k1_ and k7_ of this attempt and y as the step's start, so it has to run before accept
// replaces both.
void DormandPrince5::fillDenseOutput(double x, const double* y, double h, const std::vector<unsigned>& components,
                                     DenseOutput& out) const {
    double* const r1 = out.rcont1.data();
    double* const r2 = out.rcont2.data();
    double* const r3 = out.rcont3.data();
    double* const r4 = out.rcont4.data();
    double* const r5 = out.rcont5.data();
    const double* const k1 = k1_.data();
    const double* const k3 = k3_.data();
    const double* const k4 = k4_.data();
    const double* const k5 = k5_.data();
    const double* const k6 = k6_.data();
    const double* const k7 = k7_.data();
    const double* const y1 = y1_.data();
    const auto fill = [&](unsigned j, unsigned i) {
        // The fifth term uses the d weights; r1 to r4 follow below.
        r5[j] = h * (d1 * k1[i] + d3 * k3[i] + d4 * k4[i] + d5 * k5[i] + d6 * k6[i] + d7 * k7[i]);
        const double ydiff = y1[i] - y[i];
        const double bspl = h * k1[i] - ydiff;
        // At theta = 0 the value is r1 = y, and at theta = 1 it is r1 + r2 = y1. The slope in
        // theta is r2 + r3 = h k1 at the start and r2 - r3 - r4 = h k7 at the end.
        r1[j] = y[i];
        r2[j] = ydiff;
        r3[j] = bspl;
        r4[j] = ydiff - h * k7[i] - bspl;
    };
    // NOTE: the usual case, every component in its own slot, is a plain loop the compiler vectorises.
    if (components.empty()) {
        for (unsigned i = 0; i < out.nrdens; ++i)
            fill(i, i);
    } else {
        // A slot whose entry is n or more, such as noComponent, is left as it was.
        for (unsigned j = 0; j < out.nrdens; ++j)
            if (components[j] < n_)
                fill(j, components[j]);
    }
    // Stored so that DenseOutput can compute theta for any x in the step.
    out.xold = x;
    out.hout = h;
}

// y receives n values. The swap trades buffers instead of copying: the old k1_ lands in k7_, which
// the next attempt overwrites.
void DormandPrince5::accept(double* y) {
    std::copy(y1_.begin(), y1_.end(), y);
    std::swap(k1_, k7_); // the derivative at the new point starts the next step
}
