#pragma once

#include "dynamics/CanonicalUnits.hpp"
#include "dynamics/EvaluationRecord.hpp"
#include "dynamics/StateLayout.hpp"
#include "propagation/NumericalPropagator.hpp"
#include "propagation/SampleSink.hpp"
#include "solvers/DenseOutputSnapshot.hpp"

#include <array>
#include <vector>

class TDynamicsEquinoctial;
class MinTimeOptimalControl;
class SimulationEventManager;

// Propagator of the 16-value state–costate vector of equinoctial dynamics (in practice the averaged ones): integrates
// from t0 to t1 on DOPRI5 with dense output, keeps the final state, optionally hands output samples to sinks as they
// are produced (a trajectory file, samples kept in memory; nothing of them is held here) and stops at the first step
// in which an attached event manager finds an event.
//
// Built once and run any number of times: the final state is overwritten by each run; the sinks receive the samples
// of every run.
class StateNumericalPropagator final : public NumericalPropagator {
public:
    static constexpr int maximumSteps = 1000000;

    // Neither the dynamics nor the control law (which may be null: samples without a command) are owned.
    StateNumericalPropagator(TDynamicsEquinoctial& dynamics, MinTimeOptimalControl* control);

    // Samples per revolution of the true longitude; 0 or less samples every accepted step.
    void setSamplesPerRevolution(int n) { samplesPerRevolution_ = n; }
    // Consults the manager after every accepted step (null detaches it). Not owned.
    void setEventManager(SimulationEventManager* manager);
    // Every sample of the following runs goes, converted by `scales` to physical units, to each sink (not owned); no
    // sink, no samples. Throws LtException "Unknown dynamical model!" for sinks on dynamics other than the averaged
    // ones, whose longitude is not the one the samples describe.
    void setSampleOutput(std::vector<SampleSink*> sinks, const TrajectoryScales& scales);

    // Integrates x0 (16 values, not modified) from t0 to t1. Returns 1 when t1 was reached and 2 when an event
    // stopped the run at the end of the step in which it was found. Throws LtException for a null x0 or an
    // integration failure; the errors of the equations and of the sinks pass through.
    int propagate(double t0, const double* x0, double t1);

    void derivatives(double x, const double* y, double* f) override;
    int stepOutput(int nr, double xold, double x, const double* y) override;

    double samplesPerRevolution() const { return samplesPerRevolution_; }
    // ε of the last run: the longitudes and times of the state are ε times the true ones.
    double longitudeScale() const { return longitudeScale_; }
    // Where the last run stopped, and where it was to end.
    double currentTime() const { return currentTime_; }
    double endTime() const { return endTime_; }

private:
    bool sampling() const { return !sinks_.empty(); }
    // Converts the state y at x to a sample and hands it to the sinks.
    void recordSample(double x, const double* y);
    // Samples of the accepted step [xold, xEnd] whose end state is yEnd; `stopped` when the run ends at xEnd.
    void recordStepSamples(double xold, double xEnd, const double* yEnd, bool stopped);
    // The whole state at x from the integrator's dense output of the last step.
    void interpolate(double x, double* out) const;

    TDynamicsEquinoctial& equinoctial_;
    MinTimeOptimalControl* control_;
    SimulationEventManager* eventManager_ = nullptr;
    std::vector<SampleSink*> sinks_;
    TrajectoryScales scales_;
    TrajectorySample sample_{}; // rewritten in place for every sample; its command NaN without a control law
    EvaluationRecord record_;
    CanonicalUnits units_;
    double longitudeScale_ = 1.0;
    double samplesPerRevolution_ = 0.0;
    double currentTime_ = 0.0;
    double endTime_ = 0.0;
    double lastSampleLongitude_ = 0.0; // the spacing of the samples of a step is measured from it

    // Work storage of a run, kept so that the steps allocate nothing.
    std::array<double, STATE_SIZE> state_{};
    std::array<double, STATE_SIZE> interpolated_{}; // a sample inside a step
    std::array<double, STATE_SIZE> eventState_{};   // the state at an event
    DenseOutputSnapshot snapshot_;
};
