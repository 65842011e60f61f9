/*
 * Two pieces of step control: ErrorNorm turns a step's error estimate into one number, and
 * StepSizeController turns that number into an accept or reject decision and the size of the next
 * attempt. The norm is the root mean square of each counted component's error divided by its
 * scale, atol + rtol·max(|yOld|, |yNew|). The controller keeps two things between calls to judge:
 * the floored error of the last accepted step and whether the last attempt was rejected. start
 * resets both, so it must run before the first judge of each integration.
 */
#include "solvers/StepSizeController.hpp"

#include <algorithm>
#include <cmath>

namespace {
// The error of no step yet, and the floor of the previous error in the stabilised controller.
constexpr double initialFacold = 1e-4;
} // namespace

void ErrorNorm::setTolerances(double atol, double rtol) {
    atol_.clear();
    // The capacity is released as well. From here on scale() reads only the scalar tolerances,
    // because perComponent_ is false.
    atol_.shrink_to_fit();
    rtol_.clear();
    rtol_.shrink_to_fit();
    atolScalar_ = atol;
    rtolScalar_ = rtol;
    perComponent_ = false;
}

void ErrorNorm::setTolerances(const double* atol, const double* rtol) {
    // Exactly n_ values are read from each pointer, so both arrays must hold at least n_ entries.
    atol_.assign(atol, atol + n_);
    rtol_.assign(rtol, rtol + n_);
    perComponent_ = true;
}

void ErrorNorm::leaveOut(unsigned component) {
    if (component >= n_)
        return;
    // The resize only grows the vector on the first call, so marks from earlier calls are kept.
    leftOut_.resize(n_, false);
    leftOut_[component] = true;
}

double ErrorNorm::operator()(const double* error, const double* yOld, const double* yNew) const {
    double sum = 0.0;
    unsigned counted = 0;
    // NOTE: one loop per kind of tolerance, as the step's hot path; the sums run in component order.
    if (leftOut_.empty()) {
        if (perComponent_) {
            for (unsigned i = 0; i < n_; ++i) {
                const double sk = atol_[i] + rtol_[i] * std::max(std::fabs(yOld[i]), std::fabs(yNew[i]));
                sum += (error[i] / sk) * (error[i] / sk);
            }
        } else {
            for (unsigned i = 0; i < n_; ++i) {
                const double sk = atolScalar_ + rtolScalar_ * std::max(std::fabs(yOld[i]), std::fabs(yNew[i]));
                sum += (error[i] / sk) * (error[i] / sk);
            }
        }
        counted = n_;
    } else {
        for (unsigned i = 0; i < n_; ++i) {
            if (leftOut_[i])
                continue;
            const double sk = scale(i, std::max(std::fabs(yOld[i]), std::fabs(yNew[i])));
            sum += (error[i] / sk) * (error[i] / sk);
            ++counted;
        }
    }
    // If every component is left out, the result is 0 instead of a division by zero.
    return counted == 0 ? 0.0 : std::sqrt(sum / counted);
}

void StepSizeController::start(const Parameters& parameters) {
    parameters_ = parameters;
    expo1_ = 0.125 - 0.2 * parameters.beta;
    // With fac1 = 0.2, facc1 = 5, so a step shrinks by at most a factor of 5. With fac2 = 10,
    // facc2 = 0.1, so a step grows at most tenfold.
    facc1_ = 1.0 / parameters.fac1;
    facc2_ = 1.0 / parameters.fac2;
    facold_ = initialFacold;
    rejected_ = false;
}

bool StepSizeController::judge(double h, double err, double hmax, double posneg) {
    const double fac11 = std::pow(err, expo1_);
    if (err > 1.0) {
        next_ = h / std::min(facc1_, fac11 / parameters_.safe);
        rejected_ = true;
        return false;
    }
    // Worked example with beta 0.04, safe 0.9, err 0.5 and facold 1e-4: 0.5^0.117 ≈ 0.922, divided
    // by 1e-4^0.04 ≈ 0.692 gives 1.33, divided by safe gives 1.48, so next ≈ h/1.48.
    double fac = fac11 / std::pow(facold_, parameters_.beta);
    fac = std::max(facc2_, std::min(facc1_, fac / parameters_.safe));
    next_ = h / fac;
    // The floor keeps pow(facold_, beta) away from zero when err is 0.
    facold_ = std::max(err, initialFacold);
    if (std::fabs(next_) > hmax)
        next_ = posneg * hmax;
    if (rejected_)
        next_ = posneg * std::min(std::fabs(next_), std::fabs(h));
    rejected_ = false;
    return true;
}
