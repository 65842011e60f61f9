#include "propagation/Propagator.hpp"

#include "problem/LtException.hpp"
#include "propagation/SimulationEventHandler.hpp"
#include "propagation/SimulationEventManager.hpp"
#include "propagation/StepSampler.hpp"
#include "solvers/Interruption.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace {
constexpr int messageSize = 1024;
// Restarts allowed to one run: a shadow season has two, a transfer a handful. A run that keeps finding them (a
// switching function that chatters) goes on without.
constexpr int breakpointLimit = 256;
// Steps that place a breakpoint on the trajectory: secant steps reach rounding in two or three, halvings of a bracket
// the width of a step some twenty.
constexpr int breakpointRefinements = 32;
// A switching function (of order one) this close to zero is at the breakpoint; one as close as the rounding of the
// trajectory allows needs no further step.
constexpr double breakpointTolerance = 1e-9;
constexpr double breakpointResolution = 1e-13;
constexpr double secantResolution = 1e-10;
// Sign changes of a switching function within this band of zero are its rounding, not crossings.
constexpr double crossingBand = 1e-11;
// A crossing predicted within the next step, or within this share of the run, is approached directly; the first
// approach aims short of the linear prediction, so as not to cross the singular side.
constexpr double lookAheadSteps = 1.5;
constexpr double lookAheadSpan = 1e-3;
constexpr double approachShare = 0.9;
} // namespace

Propagator::Propagator(unsigned dimension, System system)
    : system_(std::move(system)), integrator_(dimension), state_(dimension), finalState_(dimension, 0.0),
      interpolated_(dimension), eventState_(dimension), stepStartState_(dimension), lastStepStartState_(dimension) {
    integrator_.setTolerances(defaultAbsoluteTolerance, defaultRelativeTolerance);
    integrator_.setDenseComponents(dimension);
    setMaximumSteps(defaultMaximumSteps);
}

void Propagator::setMaximumSteps(int steps) {
    DOPRI5::Options options = integrator_.options();
    options.nmax = steps;
    integrator_.setOptions(options);
    integrator_.init(DOPRI5::call_for_dense_output);
}

int Propagator::propagate(double s0, const double* x0, double s1) {
    if (!x0)
        throw LtException("*** Initial condition vector is NULL\n");
    pollInterruption();
    if (eventManager_)
        eventManager_->startRun();
    std::copy(x0, x0 + dimension(), state_.begin());
    clock_ = Clock{};
    currentTime_ = s0;
    endTime_ = s1;
    runStart_ = s0;
    breakpointCount_ = 0;
    watchingBreakpoints_ = breakpointDetector_ && s1 > s0;
    // The detector's equations are told the run is over however it ends.
    struct SideReset {
        SimulationEventHandler* detector;
        ~SideReset() {
            if (detector)
                detector->enterSide(0.0);
        }
    } sideReset{watchingBreakpoints_ ? breakpointDetector_ : nullptr};
    if (watchingBreakpoints_) {
        switchingValue_ = breakpointDetector_->switchingValue(s0, state_.data());
        breakpointSign_ = switchingValue_ < 0.0 ? -1.0 : 1.0;
        breakpointDetector_->enterSide(breakpointSign_);
        quietUntil_ = s0;
    }
    if (sampling())
        sampler_->record(state_.data());

    double u = s0;
    int status = integrate(u, s1);
    while (breakpointFound_) {
        const Breakpoint candidate = breakpoint_;
        double instant = 0.0;
        if (reachBreakpoint(candidate, instant)) {
            // The run goes on in u = √(s − s*), with the switching function on its other side.
            ++breakpointCount_;
            breakpointSign_ = -breakpointSign_;
            breakpointDetector_->crossed(instant, breakpointSign_, state_.data());
            breakpointDetector_->enterSide(breakpointSign_);
            switchingValue_ = 0.0;
            clock_ = Clock{instant, 1.0};
            u = 0.0;
        } else {
            // No crossing where the switching function seemed to head: the run goes on from where it stopped.
            state_ = candidate.state;
            clock_ = candidate.clock;
            switchingValue_ = candidate.value;
            quietUntil_ = candidate.guess + candidate.window;
            u = candidate.u;
        }
        status = integrate(u, clock_.direction == 0.0 ? s1 : std::sqrt(s1 - clock_.origin));
    }
    return status;
}

bool Propagator::reachBreakpoint(const Breakpoint& from, double& instant) {
    // Where an integration towards the instant may start: the base, and the start of the last step of the latest
    // integration, nearer the instant, from which the next one costs a step or two. A run that samples starts every
    // integration at the base, so that the last one, which hands the samples of the way to the sampler, repeats the
    // search's integration up to the instant chosen exactly.
    const double base = from.clock.s(from.u);
    const bool fromBase = sampling();
    double nearS = base;
    std::vector<double> nearState = from.state;
    // Integrates up to s in u = √(s − s'), and gives the switching function there; not a number when the integration
    // fails, as it does past a singular instant on its singular side: s then lies beyond the instant.
    const auto reach = [&](double s) {
        const bool near = !fromBase && nearS < s;
        const double start = near ? nearS : base;
        state_ = near ? nearState : from.state;
        clock_ = Clock{s, -1.0};
        double u = std::sqrt(s - start);
        if (u > 0.0 && advance(u, 0.0) < 0)
            return std::numeric_limits<double>::quiet_NaN();
        const double lastStart = clock_.s(lastStepStartU_);
        if (lastStart > start && lastStart < s) {
            nearS = lastStart;
            nearState = lastStepStartState_;
        }
        return breakpointDetector_->switchingValue(s, state_.data());
    };
    // The sampler is detached while the instant is searched for, and the search may throw (equations that fail at a
    // trial point): the guard gives it back, and ends the search, however the call leaves.
    struct SearchGuard {
        Propagator& propagator;
        StepSampler* sampler;
        ~SearchGuard() {
            propagator.sampler_ = sampler;
            propagator.breakpointSuspended_ = false;
        }
    } guard{*this, std::exchange(sampler_, nullptr)};
    breakpointSuspended_ = true;

    // Secant steps on the switching function at the end of the integration find the instant on the trajectory itself:
    // a restart off it leaves a sliver of the singular side to the integration. The instant lies between the latest s
    // known on the old side of the change and the earliest known on the new side (the end of a step that crossed;
    // none yet before a crossing ahead): a step that would leave that bracket halves it instead.
    //
    // NOTE: the instant is taken on the side of the change whose equations must start or end exactly there (the
    // detector's singularSide), within the rounding of the switching function; the other side keeps its own form past
    // it (enterSide). From the wrong side, even by 1e-9 of the function, those equations would begin (or end) a sliver
    // away from the instant, where in u their rates grow like the inverse square root of the distance to it: no step
    // passes that, and the propagation fails. Values of the switching function on re-integrations from different
    // starts differ by about the integration's tolerance, so the state at the instant is the one its value was
    // computed from, not a new integration up to it.
    double current = from.guess;
    double currentValue = reach(current);
    const double side = breakpointDetector_->singularSide(std::isnan(currentValue) ? from.state.data() : state_.data());
    const double oldSign = breakpointSign_;
    double oldSideS = base, newSideS = from.crossed ? from.latest : std::numeric_limits<double>::infinity();
    bool chosen = false; // an instant on the singular side: the one of least |value| so far
    double best = 0.0, bestValue = 0.0;
    std::vector<double> bestState(dimension());
    const auto record = [&](double s, double value) {
        if (value * oldSign > 0.0)
            oldSideS = s;
        else
            newSideS = s;
        if (value * side >= 0.0 && (!chosen || std::fabs(value) < std::fabs(bestValue))) {
            chosen = true;
            best = s;
            bestValue = value;
            bestState = state_;
        }
    };
    record(current, currentValue);
    double slope = from.slope;
    const double target = side * breakpointResolution;
    for (int k = 0; k < breakpointRefinements && !(chosen && std::fabs(bestValue - target) <= breakpointResolution);
         ++k) {
        double next = current - (currentValue - target) / slope;
        if (!(next > oldSideS && next < std::min(newSideS, from.latest))) {
            if (!std::isfinite(newSideS))
                break;
            next = 0.5 * (oldSideS + newSideS);
        }
        if (next == current || next == oldSideS || next == newSideS)
            break;
        const double value = reach(next);
        if (std::fabs(value - currentValue) > secantResolution)
            slope = (value - currentValue) / (next - current);
        current = next;
        currentValue = value;
        record(current, currentValue);
    }
    bool found = chosen && std::fabs(bestValue) <= breakpointTolerance;
    if (!found && from.crossed) {
        // A step that crossed holds the instant whatever the steps reached: going back to its start would only cross
        // it again. The nearest point known on the singular side is taken, the bracket's end on that side if none.
        if (!chosen) {
            best = side * oldSign > 0.0 ? oldSideS : newSideS;
            bestValue = reach(best);
            bestState = state_;
            if (std::isnan(bestValue)) {
                char text[messageSize];
                std::snprintf(text, sizeof text,
                              "*** No instant found for the change of form in [%f, %f] in StateNumericalPropagator\n",
                              base, from.latest);
                throw LtException(text);
            }
        }
        found = true;
    }
    sampler_ = guard.sampler;
    if (!found)
        return false;
    instant = best;
    // The samples of the way from the base come from the search's integration up to the instant, repeated.
    if (sampling())
        reach(best);
    state_ = bestState;
    return true;
}

int Propagator::advance(double& u, double uEnd) {
    segmentEnd_ = uEnd;
    breakpointFound_ = false;
    const auto system = [this](double x, const double* y, double* f) { derivatives(x, y, f); };
    const auto observer = [this](int nr, double xold, double x, const double* y) { return stepOutput(nr, xold, x, y); };
    const int status =
        integrator_.solve(system, observer, u, state_.data(), uEnd, DOPRI5::call_for_dense_output, maxStep_, 0.0);
    currentTime_ = clock_.s(u);
    return status;
}

int Propagator::integrate(double& u, double uEnd) {
    const double start = clock_.s(u);
    const int status = advance(u, uEnd);
    if (status < 0) {
        char text[messageSize];
        std::snprintf(text, sizeof text, "*** Integration error (%d) at t=%f in [%f, %f] in StateNumericalPropagator\n",
                      status, currentTime_, start, endTime_);
        throw LtException(text);
    }
    return status;
}

void Propagator::derivatives(double u, const double* y, double* f) {
    system_(clock_.s(u), y, f);
    if (clock_.direction != 0.0) {
        const double rate = clock_.rate(u);
        for (unsigned k = 0; k < dimension(); ++k)
            f[k] *= rate;
    }
}

bool Propagator::findBreakpoint(double uOld, double u, const double* y) {
    if (!watchingBreakpoints_ || breakpointSuspended_ || breakpointCount_ >= breakpointLimit || u == uOld)
        return false;
    const double sOld = clock_.s(uOld), s = clock_.s(u);
    const double value = breakpointDetector_->switchingValue(s, y);
    const double startValue = std::exchange(switchingValue_, value);
    const double slope = (value - startValue) / (s - sOld);
    if (value * breakpointSign_ < 0.0 && std::fabs(value) > crossingBand) {
        // Crossed inside the step: the step is dropped, and the instant first placed by bisection on its dense output,
        // down to adjacent doubles.
        double oldSide = uOld, newSide = u;
        for (;;) {
            const double middle = 0.5 * (oldSide + newSide);
            if (middle == oldSide || middle == newSide)
                break;
            interpolate(middle, interpolated_.data());
            if (breakpointDetector_->switchingValue(clock_.s(middle), interpolated_.data()) * breakpointSign_ < 0.0)
                newSide = middle;
            else
                oldSide = middle;
        }
        breakpoint_ = Breakpoint{clock_, uOld, stepStartState_, startValue, clock_.s(oldSide), slope, 0.0, s, true};
        return true;
    }
    // Heading for a crossing within the next steps: the step is kept, and the crossing approached from its end before
    // the steps shrink on its singular side.
    const double ahead = -value / slope;
    const double window = std::max(lookAheadSteps * (s - sOld), lookAheadSpan * (endTime_ - runStart_));
    // Only a switching function that moves by more than its rounding, away from zero, says where it heads.
    const bool telling = std::fabs(value - startValue) > secantResolution && std::fabs(value) > crossingBand;
    if (telling && s >= quietUntil_ && ahead > 0.0 && ahead < window && s + ahead < endTime_) {
        breakpoint_ = Breakpoint{
            clock_,   u,    std::vector<double>(y, y + dimension()), value, s + approachShare * ahead, slope, window,
            endTime_, false};
        return true;
    }
    return false;
}

int Propagator::stepOutput(int, double uOld, double u, const double* y) {
    // A long propagation asks at every step whether its caller wants it stopped (a check costs a few nanoseconds).
    pollInterruption();
    // A step across a breakpoint leaves no trace: it is redone. A step that heads for one is kept.
    breakpointFound_ = findBreakpoint(uOld, u, y);
    if (breakpointFound_ && breakpoint_.crossed)
        return -1;
    lastStepStartU_ = uOld;
    lastStepStartState_ = stepStartState_;
    std::copy(y, y + dimension(), stepStartState_.begin());
    bool event = false;
    double uEnd = u;
    const double* yEnd = y;
    if (eventManager_) {
        event = eventManager_->checkStep(uOld, u, y, integrator_.denseOutput());
        if (event && sampling()) {
            // The samples of this step end at the event.
            uEnd = eventManager_->stepEventTime();
            interpolate(uEnd, eventState_.data());
            yEnd = eventState_.data();
        }
    }
    if (sampling())
        sampler_->recordStep(integrator_.denseOutput(), uOld, uEnd, yEnd, event, segmentEnd_);
    // The final state is the end of the accepted step, also when an event was found inside it.
    std::copy(y, y + dimension(), finalState_.begin());
    return event || breakpointFound_ ? -1 : 0;
}
