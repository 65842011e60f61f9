#pragma once

#include "propagation/EventRecord.hpp"
#include "propagation/SimulationEventHandler.hpp"

#include <vector>

class DenseOutput;

// Looks for events in every accepted step of a propagation. The step is cut into sub-intervals no longer than about
// detectionStep; a sub-interval whose ends give switching values of opposite signs holds an event, which bisection
// on the step's dense output locates to within tolerance. The integration itself is never redone.
//
// The manager does not own its detectors. Its event list holds the events of the current run (since startRun).
class SimulationEventManager : public SimulationEventHandler {
public:
    static constexpr double defaultDetectionStep = 1e-5; // in units of the independent variable
    static constexpr int defaultMaxIterations = 100;
    static constexpr double defaultTolerance = 1e-9; // width of the final bisection bracket

    SimulationEventManager();

    void addDetector(SimulationEventHandler& detector);
    // A new run begins: the events of the last one are forgotten.
    void startRun() { events_.clear(); }

    // Examines the accepted step [xold, x] (y: the state at x; dense: the step's dense output with every component
    // in its own slot). True when at least one event was found; every sub-interval and every detector is examined
    // even after a detection, and each event is appended to the event list.
    bool checkStep(double xold, double x, const double* y, const DenseOutput& dense);

    // Time of the first event (the one nearest to xold) found by the last checkStep that returned true.
    double stepEventTime() const { return stepEventTime_; }

    std::vector<EventRecord> getEvents() const { return events_; }

    // The manager is a handler only to be handled like one; it has no switching function of its own.
    double switchingValue(double, const double*) override { return 0.0; }

    double detectionStep() const { return detectionStep_; }
    int maxIterations() const { return maxIterations_; }
    double tolerance() const { return tolerance_; }

private:
    // Bisection of the sub-interval [xc, xb], whose end state is yb. Records the event when the sign changes.
    bool refine(double xc, double xb, const double* yb, SimulationEventHandler& detector, const DenseOutput& dense);
    // Interpolates the components of `components` at x into out.
    static void interpolate(const DenseOutput& dense, double x, ComponentSet components, double* out);

    double detectionStep_ = defaultDetectionStep;
    int maxIterations_ = defaultMaxIterations;
    double tolerance_ = defaultTolerance;
    std::vector<SimulationEventHandler*> detectors_;
    std::vector<EventRecord> events_;

    // Scratch of checkStep, sized once: the detectors that have to scan the step, and the states at the end of a
    // sub-interval, at its start and at a bisection midpoint.
    std::vector<SimulationEventHandler*> scanning_;
    std::vector<double> endState_, startState_, midState_;
    double stepStart_ = 0.0;
    double stepEventTime_ = 0.0;
    bool stepHasEvent_ = false;
};
