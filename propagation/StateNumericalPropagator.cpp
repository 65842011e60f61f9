/*
 * Runs a Propagator over the state–costate equations of equinoctial dynamics and turns the states
 * a StepSampler picks into samples in physical units for the sinks. The propagator calls rates,
 * which first fills record_ from the state and then derives the rates from that record. The
 * sampler calls writeSample for each sample. setSampleOutput must come before propagate for
 * samples to be written, and propagate refreshes the longitude scale before each run.
 */
#include "propagation/StateNumericalPropagator.hpp"

#include "orbit/Constants.hpp"

#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/PrimerVector.hpp"
#include "dynamics/TDynamicsEquinoctial.hpp"
#include "dynamics/TOptimalControlBase.hpp"
#include "problem/LtException.hpp"

#include <algorithm>
#include <utility>

// Both callbacks capture this, so the propagator and the sampler call back into this very object;
// the sampler counts cycles of the LONGITUDE component.
StateNumericalPropagator::StateNumericalPropagator(TDynamicsEquinoctial& dynamics)
    : equinoctial_(dynamics), propagator_(STATE_SIZE, [this](double s, const double* y, double* f) { rates(s, y, f); }),
      sampler_(STATE_SIZE, LONGITUDE, [this](const double* y) { writeSample(y); }) {}

void StateNumericalPropagator::setSampleOutput(std::vector<SampleSink*> sinks, const TrajectoryScales& scales) {
    // The check comes before anything is assigned, so a throw leaves the former sinks and scales
    // in place; an empty list passes on any dynamics and detaches the sampler.
    if (!sinks.empty() && equinoctial_.dynamicsType() != TDynamicsBase::AVERAGED_EQUINOCTIAL)
        throw LtException("Unknown dynamical model!");
    sinks_ = std::move(sinks);
    scales_ = scales;
    propagator_.setSampler(sinks_.empty() ? nullptr : &sampler_);
}

int StateNumericalPropagator::propagate(double t0, const double* x0, double t1) {
    // Read at every run, so a change of the dynamics' units between runs reaches both the
    // sampler's cycle count and the longitude used by writeSample.
    longitudeScale_ = equinoctial_.getUnits().thrustAccel;
    sampler_.setAngleScale(longitudeScale_);
    return propagator_.propagate(t0, x0, t1);
}

void StateNumericalPropagator::getFinalState(double* out) const {
    if (out)
        std::copy(finalState().begin(), finalState().end(), out);
}

void StateNumericalPropagator::rates(double s, const double* y, double* f) {
    // evaluateState must come first, because computeRates reads the record it fills.
    equinoctial_.evaluateState(s, y, record_);
    equinoctial_.computeRates(s, record_, f);
}

void StateNumericalPropagator::writeSample(const double* y) {
    // The result is in days, as the time column of a trajectory file expects.
    sample_[sampleColumn::TIME] = y[TIME] * scales_.timeScale / constants::secondsPerDay;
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
