#include "propagation/StateNumericalPropagator.hpp"

#include "orbit/Constants.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/TDynamicsEquinoctial.hpp"
#include "problem/LtException.hpp"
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
} // namespace

StateNumericalPropagator::StateNumericalPropagator(TDynamicsEquinoctial& dynamics, MinTimeOptimalControl* control)
    : NumericalPropagator(STATE_SIZE, dynamics, call_for_dense_output), equinoctial_(dynamics), control_(control) {
    setDenseComponents(STATE_SIZE);
    nmax = maximumSteps;
    init(stepflags());
    sample_.hasCommand = control_ != nullptr;
    if (!control_) {
        for (int k = sampleColumn::UT; k <= sampleColumn::OUT_OF_PLANE_ANGLE; ++k)
            sample_.values[k] = std::numeric_limits<double>::quiet_NaN();
    }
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
    std::copy(x0, x0 + STATE_SIZE, state_.begin());
    currentTime_ = t0;
    endTime_ = t1;
    recordSample(t0, state_.data());

    const int status = solve(currentTime_, state_.data(), t1, stepflags(), maxStep(), 0.0);
    if (status < 0) {
        char text[messageSize];
        std::snprintf(text, sizeof text, "*** Integration error (%d) at t=%f in [%f, %f] in StateNumericalPropagator\n",
                      status, currentTime_, t0, t1);
        throw LtException(text);
    }
    return status;
}

void StateNumericalPropagator::derivatives(double x, const double* y, double* f) {
    TDynamicsBase& equations = dynamics();
    equations.evaluateState(x, y, record_);
    equations.computeRates(x, record_, f);
}

int StateNumericalPropagator::stepOutput(int nr, double xold, double x, const double* y) {
    // A long propagation asks now and then whether its caller wants it stopped.
    if (nr % interruptionPollSteps == 0)
        pollInterruption();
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
    return event ? -1 : 0;
}

void StateNumericalPropagator::recordStepSamples(double xold, double xEnd, const double* yEnd, bool stopped) {
    if (samplesPerRevolution_ <= 0.0) {
        recordSample(xEnd, yEnd);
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
            recordSample(s, interpolated_.data());
        }
    }
    // The end of the run is always recorded, the other step ends are not.
    if (spacing > std::fabs(xEnd - endTime_) || stopped)
        recordSample(xEnd, yEnd);
}

void StateNumericalPropagator::interpolate(double x, double* out) const {
    contd5(x, out);
}

void StateNumericalPropagator::recordSample(double x, const double* y) {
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
    sample_[sampleColumn::THRUST_LEVEL] = dynamics().thrustLevel(x, y);
    if (control_) {
        // The command at the true longitude of the sample, from the elements and costates as they are.
        const EquinoctialShape shape(y);
        const Vector3 u =
            control_->command(shape, EquinoctialLongitudeTerms(shape, y[LONGITUDE] / longitudeScale_), y + LAMBDA_SMA);
        sample_[sampleColumn::UT] = u[0];
        sample_[sampleColumn::UN] = u[1];
        sample_[sampleColumn::UW] = u[2];
        sample_[sampleColumn::IN_PLANE_ANGLE] = MinTimeOptimalControl::inPlaneAngle(u);
        sample_[sampleColumn::OUT_OF_PLANE_ANGLE] = MinTimeOptimalControl::outOfPlaneAngle(u);
    }
    for (SampleSink* sink : sinks_)
        sink->take(sample_);
}
