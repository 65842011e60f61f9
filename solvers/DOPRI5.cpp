/*
 * Integrates an ODE system with adaptive step sizes, reports each accepted step to an observer and
 * can keep each step's dense output for interpolation. init must run after the options and the
 * dense components are set: it replaces zero options by defaults, rejects out-of-range ones and
 * maps each dense component to its slot; solve refuses to run without it. In core, stepper_ takes
 * a trial step, norm_ measures its error, and controller_ accepts or rejects it and proposes the
 * next size. Accepted steps are tested for stiffness now and then. contd5 reads the dense output
 * of the last accepted step.
 */
#include "solvers/DOPRI5.hpp"

#include "messages/Messages.hpp"

#include <algorithm>
#include <cmath>

namespace {

// Defaults selected by zero options.
constexpr int defaultNmax = 100000;
constexpr int defaultNstiff = 1000;
constexpr double defaultUround = 2.3e-16;
constexpr double defaultSafe = 0.9;
constexpr double defaultFac1 = 0.333;
constexpr double defaultFac2 = 6.0;
constexpr double largestBeta = 0.2; // beyond it the step-size stabilisation makes the controller sluggish
constexpr double smallestUround = 1e-35;
constexpr double smallestSafe = 1e-4;

// Stiffness detection constants.
constexpr double stiffnessBound = 3.25; // |h lambda| beyond the stability boundary of the method
constexpr int stiffStepsToStop = 15;    // consecutive stiff tests before giving up
constexpr int nonStiffStepsToReset = 6;

} // namespace

DOPRI5::DOPRI5(unsigned n) : n_(n), stepper_(n), norm_(n) {
    setTolerances(1e-10, 1e-10);
}

void DOPRI5::setDenseComponents(unsigned k) {
    // A k of n or more asks for every component, each in its own slot, and leaves the list empty;
    // a smaller k leaves k slots marked noComponent for setDenseComponent to fill.
    denseList_.clear();
    denseCount_ = std::min(k, n_);
    if (k < n_)
        denseList_.assign(k, noComponent);
}

void DOPRI5::setDenseComponent(unsigned slot, unsigned component) {
    if (slot < denseList_.size())
        denseList_[slot] = component;
}

int DOPRI5::init(int stepflags) {
    bool error = false;
    initialised_ = false;
    Options& o = options_;

    if (n_ == noComponent) {
        if (o.verbose) {
            say(MessageLevel::error, "System too big, max. n = %u\n", noComponent - 1);
        }
        error = true;
    }
    if (o.nmax == 0) {
        o.nmax = defaultNmax;
    } else if (o.nmax < 0) {
        if (o.verbose) {
            say(MessageLevel::error, "Wrong input, nmax = %i\n", o.nmax);
        }
        error = true;
    }
    if (o.meth == 0) {
        o.meth = 1;
    } else if (o.meth != 1) {
        if (o.verbose) {
            say(MessageLevel::error, "Curious input, meth = %i\n", o.meth);
        }
        error = true;
    }
    if (o.nstiff == 0) {
        o.nstiff = defaultNstiff;
    } else if (o.nstiff < 0) {
        // A negative nstiff becomes nmax + 10; accepted steps never exceed nmax + 1, so the
        // periodic stiffness test never falls due.
        o.nstiff = o.nmax + 10;
    }
    if (!denseList_.empty() && stepflags != call_for_dense_output && o.verbose) {
        say(MessageLevel::warning, "Warning : set stepflags = call_for_dense_output for dense output\n");
    }
    // NOTE: list entries outside 0 .. n-1 (left unfilled) give no dense output; contd5 reports them.
    denseSlots_.clear();
    if (!denseList_.empty()) {
        // Inverse map from component to slot. Example: n = 6 and the list {4, 1} give
        // denseSlots_[4] = 0 and denseSlots_[1] = 1, with every other entry noComponent.
        denseSlots_.assign(n_, noComponent);
        for (unsigned j = 0; j < denseCount_; ++j)
            if (denseList_[j] < n_)
                denseSlots_[denseList_[j]] = j;
    }
    dense_.resize(denseCount_);
    if (o.uround == 0.0) {
        o.uround = defaultUround;
    } else if (o.uround <= smallestUround || o.uround >= 1.0) {
        if (o.verbose) {
            say(MessageLevel::error, "Which machine do you have ? Your uround was : %.16e\n", o.uround);
        }
        error = true;
    }
    if (o.safe == 0.0) {
        o.safe = defaultSafe;
    } else if (o.safe >= 1.0 || o.safe <= smallestSafe) {
        if (o.verbose) {
            say(MessageLevel::error, "Curious input for safety factor, safe = %.16e\n", o.safe);
        }
        error = true;
    }
    if (o.fac1 == 0.0) {
        o.fac1 = defaultFac1;
    }
    if (o.fac2 == 0.0) {
        o.fac2 = defaultFac2;
    }
    // A zero or negative beta turns the step-size stabilisation off; a beta above largestBeta
    // fails at once, before the errors collected so far are looked at.
    if (o.beta <= 0.0) {
        o.beta = 0.0;
    } else if (o.beta > largestBeta) {
        if (o.verbose) {
            say(MessageLevel::error, "Curious input for beta : beta = %.16e\n", o.beta);
        }
        return -1;
    }
    if (error) {
        return -1;
    }
    initialised_ = true;
    return 1;
}

int DOPRI5::solve(OdeSystem system, StepObserver observer, double& x, double* y, double xend, int stepflags,
                  double hmax, double h) {
    if (!initialised_) {
        say(MessageLevel::error, "DOPRI5 must be initialised before calling solve()\n");
        return -9;
    }
    nfcn = nstep = naccpt = nrejct = 0;
    if (hmax == 0.0) {
        // Without a maximum the whole interval bounds the step; core takes its absolute value, so
        // this also holds for backward integration.
        hmax = xend - x;
    }
    return core(system, observer, x, y, xend, stepflags, hmax, h);
}

bool DOPRI5::outputStops(StepObserver observer, double x, const double* y) {
    xout = x;
    // A negative answer from the observer ends the run; the index passed is 1 for the initial call
    // and one more than the accepted steps so far after each step.
    if (observer(naccpt + 1, xold, x, y) >= 0) {
        return false;
    }
    if (options_.verbose) {
        say(MessageLevel::detail, "Exit of DOPRI5 at x = %.16e\n", x);
    }
    return true;
}

int DOPRI5::core(OdeSystem system, StepObserver observer, double& x, double* y, double xend, int stepflags, double hmax,
                 double h) {
    const Options& o = options_;
    const bool dense = stepflags == call_for_dense_output;
    const double posneg = xend - x < 0.0 ? -1.0 : 1.0;
    bool last = false;
    int iasti = 0;
    int nonsti = 0;
    double hlamb = 0.0;

    controller_.start({o.safe, o.beta, o.fac1, o.fac2});
    stepper_.start(system, x, y);
    hmax = std::fabs(hmax);
    if (h == 0.0) {
        h = stepper_.initialStep(system, x, y, posneg, hmax, norm_);
    }
    nfcn += 2;
    xold = x;

    if (stepflags != no_output) {
        hout = 1.0;
        if (outputStops(observer, x, y)) {
            return 2;
        }
    }

    while (nstep <= o.nmax) {
        // Stops once h is too small to move x: with x = 1e6 and uround 2.3e-16, any |h| up to
        // 2.3e-9 ends the run with -3.
        if (0.1 * std::fabs(h) <= std::fabs(x) * o.uround) {
            if (o.verbose) {
                say(MessageLevel::detail, "Exit of DOPRI5 at x = %.16e, step size too small h = %.16e\n", x, h);
            }
            xout = x;
            hout = h;
            return -3;
        }
        // A step that would pass xend, or end within 1% of h short of it, is set to land exactly
        // on it: x = 0, h = 0.995 and xend = 1 give 1.00495 > 1, so h becomes 1 and this is the
        // last step.
        if ((x + 1.01 * h - xend) * posneg > 0.0) {
            h = xend - x;
            last = true;
        }
        ++nstep;

        stepper_.attempt(system, x, y, h);
        nfcn += 6;
        const double err = norm_(stepper_.errorEstimate(), y, stepper_.solution());

        if (controller_.judge(h, err, hmax, posneg)) {
            ++naccpt;
            // The stiffness test runs on every nstiff-th accepted step, and after a stiff result
            // on every accepted step until six non-stiff results in a row reset the count; a NaN
            // estimate keeps the previous value.
            if (naccpt % o.nstiff == 0 || iasti > 0) {
                const double estimate = stepper_.stiffnessEstimate(h, norm_);
                if (!std::isnan(estimate)) {
                    hlamb = estimate;
                }
                if (hlamb > stiffnessBound) {
                    nonsti = 0;
                    ++iasti;
                    if (iasti == stiffStepsToStop) {
                        if (o.verbose) {
                            say(MessageLevel::detail, "The problem seems to become stiff at x = %.16e\n", x);
                        } else {
                            xout = x;
                            hout = h;
                            return -4;
                        }
                    }
                } else {
                    ++nonsti;
                    if (nonsti == nonStiffStepsToReset) {
                        iasti = 0;
                    }
                }
            }
            if (dense) {
                // The dense output is built before accept, which overwrites y with the new
                // solution, because it is handed the start state y of the step.
                stepper_.fillDenseOutput(x, y, h, denseList_, dense_);
            }
            stepper_.accept(y);
            xold = x;
            x += h;
            if (stepflags != no_output) {
                hout = h;
                if (outputStops(observer, x, y)) {
                    return 2;
                }
            }
            if (last) {
                xout = x;
                return 1;
            }
        } else {
            // Rejections before the first accepted step are not counted.
            if (naccpt >= 1) {
                ++nrejct;
            }
            // A rejected step is retried with a new size, so whether the next attempt is the last
            // is decided again at the top of the loop.
            last = false;
        }
        h = controller_.nextStep();
    }

    if (o.verbose) {
        say(MessageLevel::detail, "Exit of DOPRI5 at x = %.16e, more than nmax = %i are needed\n", x, o.nmax);
    }
    xout = x;
    hout = h;
    return -2;
}

double DOPRI5::contd5(unsigned i, double x) const {
    const unsigned slot =
        denseList_.empty() ? (i < denseCount_ ? i : noComponent) : (i < n_ ? denseSlots_[i] : noComponent);
    if (slot == noComponent) {
        say(MessageLevel::error, "No dense output available for %uth component\n", i);
        return 0.0;
    }
    return dense_.value(slot, x);
}
