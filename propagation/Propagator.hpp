#pragma once

#include "solvers/DOPRI5.hpp"

#include <functional>
#include <vector>

class SimulationEventHandler;
class SimulationEventManager;
class StepSampler;

// Propagates a system of ordinary differential equations in its independent variable s (a time) from s0 to s1:
// the integration loop (DOPRI5: stepper, step-size control and dense output) with what a flight needs around it.
// After every accepted step it asks an event manager whether an event happened in the step (then the run stops at
// the end of that step), hands the step to a sampler, and watches a breakpoint detector: where the detector's
// switching function changes sign the equations change form, and the integration restarts exactly there (below).
// It keeps the state at the end of the last accepted step. The system, manager, detector and sampler are not owned.
//
// Built once and run any number of times: the final state and the event manager's events are those of the last run.
class Propagator {
public:
    // Scalar tolerances of every propagator until setTolerances: absTol + relTol·max(|y_old|, |y_new|) per component.
    static constexpr double defaultAbsoluteTolerance = 1e-12;
    static constexpr double defaultRelativeTolerance = 1e-10;
    static constexpr int defaultMaximumSteps = 1000000;

    // The equations: the derivatives of the dimension's components at (s, y) into dyds.
    using System = std::function<void(double s, const double* y, double* dyds)>;

    Propagator(unsigned dimension, System system);

    unsigned dimension() const { return integrator_.dimension(); }

    void setTolerances(double absolute, double relative) { integrator_.setTolerances(absolute, relative); }
    // The norm of the step errors: its tolerances, and the components it leaves out (accumulators).
    ErrorNorm& errorNorm() { return integrator_.errorNorm(); }
    // Accepted steps a run may take before it fails.
    void setMaximumSteps(int steps);
    // Largest step handed to the integrator; 0 means no limit.
    void setMaxStep(double maxStep) { maxStep_ = maxStep; }
    double maxStep() const { return maxStep_; }

    // Consults the manager after every accepted step (null detaches it).
    void setEventManager(SimulationEventManager* manager) { eventManager_ = manager; }
    // Restarts the integration where the detector's switching function changes sign, with the integrator's variable
    // changed on both sides to the square root of the distance to that instant: s = s* ∓ u². Rates that grow like the
    // inverse square root of that distance (a shadow arc appearing or vanishing) are then smooth in u, where the
    // integrator keeps its accuracy. The step in which the sign changed is redone up to the instant, located on its
    // dense output. Null detaches it. Only forward runs (s1 > s0) restart.
    void setBreakpointDetector(SimulationEventHandler* detector) { breakpointDetector_ = detector; }
    // Hands the start of every run and its accepted steps to the sampler (null: no samples).
    void setSampler(StepSampler* sampler) { sampler_ = sampler; }

    // Integrates x0 (dimension values, not modified) from s0 to s1. Returns 1 when s1 was reached and 2 when an event
    // stopped the run at the end of the step in which it was found. Throws LtException for a null x0 or an
    // integration failure; the errors of the system and of the sampler pass through.
    int propagate(double s0, const double* x0, double s1);

    const std::vector<double>& finalState() const { return finalState_; }
    // Restarts of the last run.
    int breakpointCount() const { return breakpointCount_; }
    // Where the last run stopped, and where it was to end.
    double currentTime() const { return currentTime_; }
    double endTime() const { return endTime_; }
    // The integrator: its statistics of the last integration, and the dense output of its last step.
    const DOPRI5& integrator() const { return integrator_; }

private:
    // The integrator's variable u and the system's s: s = u, or s = origin + direction·u² on either side of a
    // breakpoint (direction −1 before it, with u decreasing to 0; +1 after it).
    struct Clock {
        double origin = 0.0;
        double direction = 0.0; // 0: s = u
        double s(double u) const { return direction == 0.0 ? u : origin + direction * u * u; }
        double rate(double u) const { return direction == 0.0 ? 1.0 : 2.0 * direction * u; }
    };
    // Where the integration stopped for a breakpoint: the integrator's variable and clock there, the state, the
    // switching function, the first guess of the instant (s) and the function's slope, the span looked ahead, the
    // latest s the instant may lie at (the end of the step that crossed, or the run's end), and whether the last step
    // crossed it (then dropped, the base being its start) or only headed for it.
    struct Breakpoint {
        Clock clock;
        double u;
        std::vector<double> state;
        double value;
        double guess;
        double slope;
        double window;
        double latest;
        bool crossed;
    };

    // The system in the integrator's variable u.
    void derivatives(double u, const double* y, double* f);
    // After every accepted step [uOld, u] ending at y: breakpoints, events, samples; negative stops the integration.
    int stepOutput(int nr, double uOld, double u, const double* y);
    // Runs the integrator on u from *u to uEnd; returns the integrator's status (negative for a failure).
    int advance(double& u, double uEnd);
    // The same, throwing on an integration failure.
    int integrate(double& u, double uEnd);
    // After the accepted step [uOld, u] ending at y: whether the breakpoint detector's sign changed over it, or heads
    // for a change within the next steps; then breakpoint_ says where.
    bool findBreakpoint(double uOld, double u, const double* y);
    // Integrates from the base of `from` up to the breakpoint, in u = √(s* − s), placing the instant on the trajectory
    // itself. True with the instant, and the state there in state_, when the switching function vanishes there or the
    // step crossed it. However it leaves, the propagator is as before the call (no breakpoint being approached, the
    // sampler attached).
    bool reachBreakpoint(const Breakpoint& from, double& instant);
    bool sampling() const { return sampler_ != nullptr; }
    void interpolate(double u, double* out) const { integrator_.contd5(u, out); }

    System system_;
    DOPRI5 integrator_;
    double maxStep_ = 0.0;
    SimulationEventManager* eventManager_ = nullptr;
    StepSampler* sampler_ = nullptr;
    double currentTime_ = 0.0;
    double endTime_ = 0.0;

    // Work storage of a run, kept so that the steps allocate nothing.
    std::vector<double> state_;
    std::vector<double> finalState_;
    std::vector<double> interpolated_; // the state inside a step
    std::vector<double> eventState_;   // the state at an event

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
    std::vector<double> stepStartState_; // the state at the start of the step being taken
    double lastStepStartU_ = 0.0;        // the start of the last accepted step, and the state there
    std::vector<double> lastStepStartState_;
};
