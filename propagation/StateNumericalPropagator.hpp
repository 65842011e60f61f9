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
class SimulationEventHandler;
class SimulationEventManager;

// Propagator of the state–costate vector of equinoctial dynamics (in practice the averaged ones): integrates
// from t0 to t1 on DOPRI5 with dense output, keeps the final state, optionally hands output samples to sinks as they
// are produced (a trajectory file, samples kept in memory; nothing of them is held here) and stops at the first step
// in which an attached event manager finds an event.
//
// Built once and run any number of times: the final state and the event manager's events are those of the last run;
// the sinks receive the samples of every run.
class StateNumericalPropagator final : public NumericalPropagator {
public:
    static constexpr int maximumSteps = 1000000;

    // The dynamics are not owned; the samples' thrust command is their control law's.
    explicit StateNumericalPropagator(TDynamicsEquinoctial& dynamics);

    // Samples per revolution of the true longitude; 0 or less samples every accepted step.
    void setSamplesPerRevolution(int n) { samplesPerRevolution_ = n; }
    // Consults the manager after every accepted step (null detaches it). Not owned.
    void setEventManager(SimulationEventManager* manager);
    // Restarts the integration where the detector's switching function changes sign, with the integrator's variable
    // changed on both sides to the square root of the distance to that instant: s = s* ∓ u². Rates that grow like the
    // inverse square root of that distance (a shadow arc appearing or vanishing) are then smooth in u, where the
    // integrator keeps its accuracy. The step in which the sign changed is redone up to the instant, located on its
    // dense output. Null detaches it. Not owned; only forward runs (t1 > t0) restart.
    void setBreakpointDetector(SimulationEventHandler* detector) { breakpointDetector_ = detector; }
    // Restarts of the last run.
    int breakpointCount() const { return breakpointCount_; }
    // Every sample of the following runs goes, converted by `scales` to physical units, to each sink (not owned); no
    // sink, no samples. Throws LtException "Unknown dynamical model!" for sinks on dynamics other than the averaged
    // ones, whose longitude is not the one the samples describe.
    void setSampleOutput(std::vector<SampleSink*> sinks, const TrajectoryScales& scales);

    // Integrates x0 (STATE_SIZE values, not modified) from t0 to t1. Returns 1 when t1 was reached and 2 when an event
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
    // The integrator's variable u and the dynamics' s: s = u, or s = origin + direction·u² on either side of a
    // breakpoint (direction −1 before it, with u decreasing to 0; +1 after it).
    struct Clock {
        double origin = 0.0;
        double direction = 0.0; // 0: s = u
        double s(double u) const { return direction == 0.0 ? u : origin + direction * u * u; }
        double rate(double u) const { return direction == 0.0 ? 1.0 : 2.0 * direction * u; }
    };

    // Runs the integrator on u from *u to uEnd; returns the integrator's status (negative for a failure).
    int advance(double& u, double uEnd);
    // The same, throwing on an integration failure.
    int integrate(double& u, double uEnd);
    // Where the integration stopped for a breakpoint: the integrator's variable and clock there, the state, the
    // switching function, the first guess of the instant (s) and the function's slope, the span looked ahead, the
    // latest s the instant may lie at (the end of the step that crossed, or the run's end), and whether the last step
    // crossed it (then dropped, the base being its start) or only headed for it.
    struct Breakpoint {
        Clock clock;
        double u;
        std::array<double, STATE_SIZE> state;
        double value;
        double guess;
        double slope;
        double window;
        double latest;
        bool crossed;
    };
    // After the accepted step [uOld, u] ending at y: whether the breakpoint detector's sign changed over it, or heads
    // for a change within the next steps; then breakpoint_ says where.
    bool findBreakpoint(double uOld, double u, const double* y);
    // Integrates from the base of `from` up to the breakpoint, in u = √(s* − s), placing the instant on the trajectory
    // itself. True with the instant, and the state there in state_, when the switching function vanishes there or the
    // step crossed it. However it leaves, the propagator is as before the call (no breakpoint being approached, the
    // sinks attached).
    bool reachBreakpoint(const Breakpoint& from, double& instant);
    bool sampling() const { return !sinks_.empty(); }
    // Converts the state y to a sample and hands it to the sinks.
    void recordSample(const double* y);
    // Samples of the accepted step [xold, xEnd] whose end state is yEnd; `stopped` when the run ends at xEnd.
    void recordStepSamples(double xold, double xEnd, const double* yEnd, bool stopped);
    // The whole state at x from the integrator's dense output of the last step.
    void interpolate(double x, double* out) const;

    TDynamicsEquinoctial& equinoctial_;
    SimulationEventManager* eventManager_ = nullptr;
    std::vector<SampleSink*> sinks_;
    TrajectoryScales scales_;
    TrajectorySample sample_{}; // rewritten in place for every sample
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

    SimulationEventHandler* breakpointDetector_ = nullptr;
    bool watchingBreakpoints_ = false;
    Clock clock_;
    double runStart_ = 0.0;
    double segmentEnd_ = 0.0;          // u at the end of the running integration
    bool breakpointSuspended_ = false; // while a breakpoint is approached
    bool breakpointFound_ = false;
    Breakpoint breakpoint_{};
    double breakpointSign_ = 1.0; // sign of the switching function since the last breakpoint
    double switchingValue_ = 0.0; // at the end of the last accepted step
    double quietUntil_ = 0.0;     // no crossing is looked ahead for before this s
    int breakpointCount_ = 0;
    std::array<double, STATE_SIZE> stepStartState_{}; // the state at the start of the step being taken
    double lastStepStartU_ = 0.0;                     // the start of the last accepted step, and the state there
    std::array<double, STATE_SIZE> lastStepStartState_{};
    DenseOutputSnapshot snapshot_;
};
