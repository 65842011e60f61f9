#include "propagation/StepSampler.hpp"

#include "orbit/Constants.hpp"
#include "solvers/DenseOutput.hpp"

#include <cmath>
#include <utility>

StepSampler::StepSampler(unsigned dimension, unsigned angle, Writer writer)
    : angle_(angle), writer_(std::move(writer)), interpolated_(dimension) {}

void StepSampler::record(const double* y) {
    lastSampleAngle_ = y[angle_];
    writer_(y);
}

void StepSampler::recordStep(const DenseOutput& dense, double xold, double xEnd, const double* yEnd, bool stopped,
                             double segmentEnd) {
    if (samplesPerCycle_ <= 0.0) {
        record(yEnd);
        return;
    }
    // Spacing that puts samplesPerCycle samples on each cycle of the angle; not a number at the initial call
    // (xold = xEnd), which then records nothing.
    const double cycles = std::fabs(yEnd[angle_] - lastSampleAngle_) / angleScale_ / constants::twoPi;
    const double spacing = std::fabs(xEnd - xold) / (cycles * samplesPerCycle_);
    const double direction = xEnd < xold ? -1.0 : 1.0;
    if (spacing > 0.0 && std::isfinite(spacing)) {
        for (long k = 1;; ++k) {
            const double s = xold + direction * static_cast<double>(k) * spacing;
            if ((xEnd - s) * direction <= 0.0)
                break;
            dense.evaluate(s, interpolated_.data());
            record(interpolated_.data());
        }
    }
    // The end of the run is always recorded, the other step ends are not.
    if (spacing > std::fabs(xEnd - segmentEnd) || stopped)
        record(yEnd);
}
