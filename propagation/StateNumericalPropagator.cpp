#include "propagation/StateNumericalPropagator.hpp"

#include "orbit/Constants.hpp"

#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/PrimerVector.hpp"
#include "dynamics/TDynamicsEquinoctial.hpp"
#include "dynamics/TOptimalControlBase.hpp"
#include "problem/LtException.hpp"
#include "propagation/SimulationEventHandler.hpp"
#include "propagation/SimulationEventManager.hpp"
#include "solvers/Interruption.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace {
using constants::secondsPerDay;
using constants::twoPi;
constexpr int messageSize = 1024;
// Integration steps between two questions whether the caller wants the propagation stopped: a few milliseconds.
constexpr int interruptionPollSteps = 256;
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

StateNumericalPropagator::StateNumericalPropagator(TDynamicsEquinoctial& dynamics)
    : NumericalPropagator(STATE_SIZE, dynamics, call_for_dense_output), equinoctial_(dynamics) {
    setDenseComponents(STATE_SIZE);
    nmax = maximumSteps;
    init(stepflags());
}

void StateNumericalPropagator::setEventManager(SimulationEventManager* manager) {
    eventManager_ = manager;
    if (manager) {
        setDenseComponents(STATE_SIZE);
        init(stepflags());
        // The snapshot of every step then reuses this storage.
        for (auto* coefficients :
             {&snapshot_.rcont1, &snapshot_.rcont2, &snapshot_.rcont3, &snapshot_.rcont4, &snapshot_.rcont5})
            coefficients->reserve(STATE_SIZE);
    }
}

void StateNumericalPropagator::setSampleOutput(std::vector<SampleSink*> sinks, const TrajectoryScales& scales) {
    if (!sinks.empty() && dynamics().dynamicsType() != TDynamicsBase::AVERAGED_EQUINOCTIAL)
        throw LtException("Unknown dynamical model!");
    sinks_ = std::move(sinks);
    scales_ = scales;
}

int StateNumericalPropagator::propagate(double t0, const double* x0, double t1) {
    dynamics().setMode(modeWord());
    units_ = equinoctial_.getUnits();
    longitudeScale_ = units_.thrustAccel;
    if (!x0)
        throw LtException("*** Initial condition vector is NULL\n");
    pollInterruption();
    if (eventManager_)
        eventManager_->startRun();
    std::copy(x0, x0 + STATE_SIZE, state_.begin());
    clock_ = Clock{};
    currentTime_ = t0;
    endTime_ = t1;
    runStart_ = t0;
    breakpointCount_ = 0;
    watchingBreakpoints_ = breakpointDetector_ && t1 > t0;
    // The detector's equations are told the run is over however it ends.
    struct SideReset {
        SimulationEventHandler* detector;
        ~SideReset() {
            if (detector)
                detector->enterSide(0.0);
        }
    } sideReset{watchingBreakpoints_ ? breakpointDetector_ : nullptr};
    if (watchingBreakpoints_) {
        switchingValue_ = breakpointDetector_->switchingValue(t0, state_.data());
        breakpointSign_ = switchingValue_ < 0.0 ? -1.0 : 1.0;
        breakpointDetector_->enterSide(breakpointSign_);
        quietUntil_ = t0;
    }
    recordSample(state_.data());

    double u = t0;
    int status = integrate(u, t1);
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
        status = integrate(u, clock_.direction == 0.0 ? t1 : std::sqrt(t1 - clock_.origin));
    }
    return status;
}

bool StateNumericalPropagator::reachBreakpoint(const Breakpoint& from, double& instant) {
    // Where an integration towards the instant may start: the base, and the start of the last step of the latest
    // integration, nearer the instant, from which the next one costs a step or two. A run that samples starts every
    // integration at the base, so that the last one, which hands the samples of the way to the sinks, repeats the
    // search's integration up to the instant chosen exactly.
    const double base = from.clock.s(from.u);
    const bool fromBase = sampling();
    double nearS = base;
    std::array<double, STATE_SIZE> nearState = from.state;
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
    // The sinks are detached while the instant is searched for, and the search may throw (equations that fail at a
    // trial point): the guard gives them back, and ends the search, however the call leaves.
    struct SearchGuard {
        StateNumericalPropagator& propagator;
        std::vector<SampleSink*> sinks;
        ~SearchGuard() {
            propagator.sinks_ = std::move(sinks);
            propagator.breakpointSuspended_ = false;
        }
    } guard{*this, std::exchange(sinks_, {})};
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
    std::array<double, STATE_SIZE> bestState{};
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
    sinks_ = guard.sinks;
    if (!found)
        return false;
    instant = best;
    // The samples of the way from the base come from the search's integration up to the instant, repeated.
    if (sampling())
        reach(best);
    state_ = bestState;
    return true;
}

int StateNumericalPropagator::advance(double& u, double uEnd) {
    segmentEnd_ = uEnd;
    breakpointFound_ = false;
    const int status = solve(u, state_.data(), uEnd, stepflags(), maxStep(), 0.0);
    currentTime_ = clock_.s(u);
    return status;
}

int StateNumericalPropagator::integrate(double& u, double uEnd) {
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

void StateNumericalPropagator::derivatives(double x, const double* y, double* f) {
    TDynamicsBase& equations = dynamics();
    const double s = clock_.s(x);
    equations.evaluateState(s, y, record_);
    equations.computeRates(s, record_, f);
    if (clock_.direction != 0.0) {
        const double rate = clock_.rate(x);
        for (int k = 0; k < STATE_SIZE; ++k)
            f[k] *= rate;
    }
}

bool StateNumericalPropagator::findBreakpoint(double uOld, double u, const double* y) {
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
        breakpoint_ = Breakpoint{clock_, u, {}, value, s + approachShare * ahead, slope, window, endTime_, false};
        std::copy(y, y + STATE_SIZE, breakpoint_.state.begin());
        return true;
    }
    return false;
}

int StateNumericalPropagator::stepOutput(int nr, double xold, double x, const double* y) {
    // A long propagation asks now and then whether its caller wants it stopped.
    if (nr % interruptionPollSteps == 0)
        pollInterruption();
    // A step across a breakpoint leaves no trace: it is redone. A step that heads for one is kept.
    breakpointFound_ = findBreakpoint(xold, x, y);
    if (breakpointFound_ && breakpoint_.crossed)
        return -1;
    lastStepStartU_ = xold;
    lastStepStartState_ = stepStartState_;
    std::copy(y, y + STATE_SIZE, stepStartState_.begin());
    bool event = false;
    double xEnd = x;
    const double* yEnd = y;
    if (eventManager_) {
        takeDenseSnapshot(snapshot_);
        event = eventManager_->checkStep(nr, xold, x, y, snapshot_);
        if (event && sampling()) {
            // The samples of this step end at the event.
            xEnd = eventManager_->stepEventTime();
            interpolate(xEnd, eventState_.data());
            yEnd = eventState_.data();
        }
    }
    if (sampling())
        recordStepSamples(xold, xEnd, yEnd, event);
    // The final state is the end of the accepted step, also when an event was found inside it.
    storeFinalState(y);
    return event || breakpointFound_ ? -1 : 0;
}

void StateNumericalPropagator::recordStepSamples(double xold, double xEnd, const double* yEnd, bool stopped) {
    if (samplesPerRevolution_ <= 0.0) {
        recordSample(yEnd);
        return;
    }
    // Spacing that puts samplesPerRevolution samples on each revolution of true longitude; not a number at the
    // initial call (xold = xEnd), which then records nothing.
    const double revolutions = std::fabs(yEnd[LONGITUDE] - lastSampleLongitude_) / longitudeScale_ / twoPi;
    const double spacing = std::fabs(xEnd - xold) / (revolutions * samplesPerRevolution_);
    const double direction = xEnd < xold ? -1.0 : 1.0;
    if (spacing > 0.0 && std::isfinite(spacing)) {
        for (long k = 1;; ++k) {
            const double s = xold + direction * static_cast<double>(k) * spacing;
            if ((xEnd - s) * direction <= 0.0)
                break;
            interpolate(s, interpolated_.data());
            recordSample(interpolated_.data());
        }
    }
    // The end of the run is always recorded, the other step ends are not.
    if (spacing > std::fabs(xEnd - segmentEnd_) || stopped)
        recordSample(yEnd);
}

void StateNumericalPropagator::interpolate(double x, double* out) const {
    contd5(x, out);
}

void StateNumericalPropagator::recordSample(const double* y) {
    if (!sampling())
        return;
    lastSampleLongitude_ = y[LONGITUDE];
    sample_[sampleColumn::TIME] = y[TIME] * scales_.timeScale / secondsPerDay;
    sample_[sampleColumn::SMA] = y[SMA] * scales_.lengthUnit;
    sample_[sampleColumn::EX] = y[EX];
    sample_[sampleColumn::EY] = y[EY];
    sample_[sampleColumn::HX] = y[HX];
    sample_[sampleColumn::HY] = y[HY];
    sample_[sampleColumn::TRUE_LONGITUDE] = y[LONGITUDE] * scales_.inverseScale;
    sample_[sampleColumn::MASS] = y[MASS] * scales_.massUnit;
    static_assert(sampleColumn::LAMBDA_MASS - sampleColumn::LAMBDA_SMA == LAMBDA_MASS - LAMBDA_SMA,
                  "the costate columns of a sample are the costates of the state, in their order");
    std::copy(y + LAMBDA_SMA, y + LAMBDA_MASS + 1, &sample_[sampleColumn::LAMBDA_SMA]);
    // The command at the true longitude of the sample, from the elements and costates as they are.
    const double longitude = y[LONGITUDE] / longitudeScale_;
    const EquinoctialShape shape(y);
    const Vector3 u =
        equinoctial_.controlLaw().command(shape, EquinoctialLongitudeTerms(shape, longitude), y + LAMBDA_SMA).direction;
    sample_[sampleColumn::UT] = u[0];
    sample_[sampleColumn::UN] = u[1];
    sample_[sampleColumn::UW] = u[2];
    sample_[sampleColumn::IN_PLANE_ANGLE] = inPlaneAngle(u);
    sample_[sampleColumn::OUT_OF_PLANE_ANGLE] = outOfPlaneAngle(u);
    const ThrustShares shares = equinoctial_.thrustShares(y, longitude);
    sample_[sampleColumn::THRUST_LEVEL] = shares.level;
    sample_[sampleColumn::SHADOW_FRACTION] = shares.shadowFraction;
    sample_[sampleColumn::THRUST_FRACTION] = shares.thrustFraction;
    sample_[sampleColumn::IN_SHADOW] = shares.inShadow ? 1.0 : 0.0;
    for (SampleSink* sink : sinks_)
        sink->take(sample_);
}
