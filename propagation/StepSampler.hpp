#pragma once

#include "solvers/FunctionRef.hpp"

#include <functional>
#include <vector>

class DenseOutput;

// Places the samples of a propagation on its accepted steps: samplesPerCycle evenly spaced samples on each cycle of
// an angle component of the state (the true longitude of an orbit: samples per revolution), interpolated on each
// step's dense output, plus the start and the end of a run; with no count, the end of every step. Each sample's state
// goes to the writer, which converts it and hands it on. Nothing of the samples is kept here.
class StepSampler {
public:
    // Receives the state of a sample (the dimension's values, read during the call only).
    using Writer = std::function<void(const double* y)>;

    // `angle` is the component whose cycles are counted, `angleScale` the factor of the angle in it.
    StepSampler(unsigned dimension, unsigned angle, Writer writer);

    // Samples per cycle of the angle; 0 or less samples every accepted step.
    void setSamplesPerCycle(double count) { samplesPerCycle_ = count; }
    double samplesPerCycle() const { return samplesPerCycle_; }
    void setAngleScale(double scale) { angleScale_ = scale; }

    // A sample of the state y: the start of a run, or a point the propagation chose.
    void record(const double* y);
    // The samples of the accepted step [xold, xEnd] (the dense output's variable) whose end state is yEnd; the step
    // end itself when the spacing reaches past `segmentEnd` (the end of the running integration) or the run `stopped`
    // there.
    void recordStep(const DenseOutput& dense, double xold, double xEnd, const double* yEnd, bool stopped,
                    double segmentEnd);

private:
    unsigned angle_;
    Writer writer_;
    double samplesPerCycle_ = 0.0;
    double angleScale_ = 1.0;
    double lastSampleAngle_ = 0.0;     // the spacing of the samples of a step is measured from it
    std::vector<double> interpolated_; // a sample inside a step
};
