#include "propagation/StateNumericalPropagator.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "dynamics/TDynamicsEquinoctial.hpp"
#include "orbit/EquinoctialOrbit.hpp"
#include "orbit/InertialFrames.hpp"
#include "orbit/PositionAngle.hpp"
#include "problem/Enumerations.hpp"
#include "problem/LtException.hpp"
#include "propagation/SimulationEventManager.hpp"
#include "propagation/TrajectoryFile.hpp"
#include "solvers/Interruption.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr double twoPi = 6.283185307179586;
constexpr int messageSize = 1024;
// Integration steps between two questions whether the caller wants the propagation stopped: a few milliseconds.
constexpr int interruptionPollSteps = 256;
} // namespace

StateNumericalPropagator::StateNumericalPropagator(TDynamicsEquinoctial& dynamics, MinTimeOptimalControl* control)
    : NumericalPropagator(STATE_SIZE, dynamics, call_for_dense_output), equinoctial_(dynamics), control_(control) {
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

int StateNumericalPropagator::propagate(double t0, const double* x0, double t1, int recordFormat) {
    dynamics().setMode(modeWord());
    units_ = equinoctial_.getUnits();
    longitudeScale_ = units_.thrustAccel;
    recordFormat_ = recordFormat;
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
        if (event && recordFormat_ != 0) {
            // The samples of this step end at the event.
            xEnd = eventManager_->stepEventTime();
            interpolate(xEnd, eventState_.data());
            yEnd = eventState_.data();
        }
    }
    // NOTE: samples exist only while recording is on; sampling by revolution reads the last recorded sample.
    if (recordFormat_ != 0)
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
    const double revolutions = std::fabs(yEnd[LONGITUDE] - sampleLongitudes_.back()) / longitudeScale_ / twoPi;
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
    for (unsigned i = 0; i < STATE_SIZE; ++i)
        out[i] = contd5(i, x);
}

void StateNumericalPropagator::recordSample(double x, const double* y) {
    if (recordFormat_ == 0)
        return;
    Sample sample;
    std::copy(y, y + sampleSize, sample.begin());
    sampleStates_.push_back(sample);
    sampleThrustLevels_.push_back(dynamics().thrustLevel(x, y));
    sampleTimes_.push_back(y[TIME]);
    sampleLongitudes_.push_back(y[LONGITUDE]);
}

void StateNumericalPropagator::convertSample(double* out, const double* sample) const {
    if (dynamics().dynamicsType() != TDynamicsBase::AVERAGED_EQUINOCTIAL)
        throw LtException("Unknown dynamical model!");
    std::copy(sample, sample + sampleSize, out);
    const double ex = sample[EX], ey = sample[EY], hx = sample[HX], hy = sample[HY];
    switch (recordFormat_) {
    case D_EQUINOCTIAL:
    case D_AVERAGED_EQUINOCTIAL:
        break;
    case D_KEPLERIAN: {
        const double raan = std::atan2(hy, hx);
        out[EX] = std::sqrt(ex * ex + ey * ey);
        out[EY] = 2.0 * std::atan(std::sqrt(hx * hx + hy * hy));
        out[HX] = std::atan2(ey, ex) - raan;
        out[HY] = raan;
        break;
    }
    case D_CARTESIAN: {
        // NOTE: the longitude of the averaged state advances uniformly over the revolutions; it places the sample on
        // its osculating orbit as a mean longitude, divided by ε to undo the scaling.
        EquinoctialOrbit orbit(sample[SMA], ex, ey, hx, hy, sample[LONGITUDE] / longitudeScale_, MEAN_LONGITUDE,
                               eme2000Frame(), EpochRecord{}, mu());
        const PVRecord pv = orbit.pv();
        std::copy(pv.position().begin(), pv.position().end(), out);
        std::copy(pv.velocity().begin(), pv.velocity().end(), out + 3);
        break;
    }
    default:
        throw LtException("Unknown trajectory format!");
    }
}

bool StateNumericalPropagator::writeTrajectory(const std::string& path, bool withCostates, double lengthUnit,
                                               double timeScale, double massUnit, double inverseScale) {
    if (!TrajectoryFile::supportsFormat(recordFormat_))
        return false;
    TrajectoryFile file(path, recordFormat_, withCostates, control_ != nullptr,
                        TrajectoryScales{lengthUnit, timeScale, massUnit, inverseScale});
    if (!file.isOpen())
        return false;
    file.writeHeader();
    Sample converted;
    for (std::size_t i = 0; i < sampleStates_.size(); ++i) {
        const Sample& sample = sampleStates_[i];
        convertSample(converted.data(), sample.data());
        Vector3 command{};
        if (control_) {
            // The command is evaluated at the true longitude of the sample.
            Sample atTrueLongitude = sample;
            atTrueLongitude[LONGITUDE] = sample[LONGITUDE] / longitudeScale_;
            command = control_->computeCommandVector(atTrueLongitude.data());
        }
        file.writeSample(sampleTimes_[i], sampleLongitudes_[i], converted.data(), sampleThrustLevels_[i],
                         control_ ? &command : nullptr);
    }
    file.writeEnd();
    return true;
}
