#pragma once

#include "dynamics/EvaluationRecord.hpp"
#include "propagation/Propagator.hpp"
#include "propagation/SampleSink.hpp"
#include "propagation/StepSampler.hpp"

#include <vector>

class TDynamicsEquinoctial;

// Propagator of the state–costate vector of equinoctial dynamics (in practice the averaged ones): a Propagator of
// their equations from t0 to t1, whose samples, converted to physical units with the thrust command of the dynamics'
// control law, go to sinks as they are produced (a trajectory file, samples kept in memory; nothing of them is held
// here).
//
// Built once and run any number of times: the final state and the event manager's events are those of the last run;
// the sinks receive the samples of every run.
class StateNumericalPropagator final {
public:
    // The dynamics are not owned; the samples' thrust command is their control law's.
    explicit StateNumericalPropagator(TDynamicsEquinoctial& dynamics);

    void setTolerances(double absolute, double relative) { propagator_.setTolerances(absolute, relative); }
    // Accepted steps a run may take before it fails.
    void setMaximumSteps(int steps) { propagator_.setMaximumSteps(steps); }
    // Samples per revolution of the true longitude; 0 or less samples every accepted step.
    void setSamplesPerRevolution(int n) { sampler_.setSamplesPerCycle(n); }
    double samplesPerRevolution() const { return sampler_.samplesPerCycle(); }
    // Consults the manager after every accepted step (null detaches it). Not owned.
    void setEventManager(SimulationEventManager* manager) { propagator_.setEventManager(manager); }
    // Restarts the integration where the detector's switching function changes sign (Propagator::
    // setBreakpointDetector). Null detaches it. Not owned.
    void setBreakpointDetector(SimulationEventHandler* detector) { propagator_.setBreakpointDetector(detector); }
    // Every sample of the following runs goes, converted by `scales` to physical units, to each sink (not owned); no
    // sink, no samples. Throws LtException "Unknown dynamical model!" for sinks on dynamics other than the averaged
    // ones, whose longitude is not the one the samples describe.
    void setSampleOutput(std::vector<SampleSink*> sinks, const TrajectoryScales& scales);

    // Integrates x0 (STATE_SIZE values, not modified) from t0 to t1. Returns 1 when t1 was reached and 2 when an event
    // stopped the run at the end of the step in which it was found. Throws LtException for a null x0 or an
    // integration failure; the errors of the equations and of the sinks pass through.
    int propagate(double t0, const double* x0, double t1);

    // Copies the final state (STATE_SIZE values) into out; nothing when out is null.
    void getFinalState(double* out) const;
    const std::vector<double>& finalState() const { return propagator_.finalState(); }
    // Restarts of the last run.
    int breakpointCount() const { return propagator_.breakpointCount(); }
    // Where the last run stopped, and where it was to end.
    double currentTime() const { return propagator_.currentTime(); }
    double endTime() const { return propagator_.endTime(); }
    // ε of the last run: the longitudes and times of the state are ε times the true ones.
    double longitudeScale() const { return longitudeScale_; }
    // The integrator of the runs: its statistics of the last integration.
    const DOPRI5& integrator() const { return propagator_.integrator(); }

private:
    // The equations of the dynamics as the propagator calls them.
    void rates(double s, const double* y, double* f);
    // Converts the state y to a sample and hands it to the sinks.
    void writeSample(const double* y);

    TDynamicsEquinoctial& equinoctial_;
    EvaluationRecord record_;
    Propagator propagator_;
    StepSampler sampler_;
    std::vector<SampleSink*> sinks_;
    TrajectoryScales scales_;
    TrajectorySample sample_{}; // rewritten in place for every sample
    double longitudeScale_ = 1.0;
};
