#include "propagation/SimulationEventManager.hpp"

#include "messages/Messages.hpp"

#include "solvers/DenseOutput.hpp"

#include <algorithm>
#include <cmath>

namespace {
// Steps shorter than this (2⁻⁵², the spacing of doubles at 1) are not examined.
constexpr double shortestStep = 2.220446049250313e-16;
constexpr unsigned componentBits = 64;
} // namespace

SimulationEventManager::SimulationEventManager() : SimulationEventHandler("", "") {}

void SimulationEventManager::addDetector(SimulationEventHandler& detector) {
    detectors_.push_back(&detector);
    scanning_.reserve(detectors_.size());
}

void SimulationEventManager::interpolate(const DenseOutput& dense, double x, ComponentSet components, double* out) {
    const double theta = (x - dense.xold) / dense.hout;
    for (unsigned k = 0; k < dense.nrdens; ++k) {
        if (k >= componentBits || ((components >> k) & 1u)) {
            out[k] = denseOutputValue(dense.rcont1[k], dense.rcont2[k], dense.rcont3[k], dense.rcont4[k],
                                      dense.rcont5[k], theta);
        }
    }
}

bool SimulationEventManager::checkStep(double xold, double x, const double* y, const DenseOutput& dense) {
    const double dx = x - xold;
    if (std::fabs(dx) < shortestStep)
        return false;

    scanning_.clear();
    ComponentSet read = 0;
    for (SimulationEventHandler* detector : detectors_) {
        if (!detector->keepsSignOver(dense)) {
            scanning_.push_back(detector);
            read |= detector->componentsRead();
        }
    }
    if (scanning_.empty())
        return false;

    // NOTE: a step no longer than the detection step is examined as one sub-interval; otherwise a crossing inside
    // a short step (near the end of a run, or after a rejection) would go unseen.
    const long count = std::max(1L, static_cast<long>(std::ceil(std::fabs(dx) / detectionStep_)) - 1);
    const double width = dx / static_cast<double>(count);

    // Components that no scanning detector reads keep the state at the end of the step.
    endState_.assign(y, y + dense.nrdens);
    startState_.assign(y, y + dense.nrdens);
    midState_.assign(y, y + dense.nrdens);
    stepStart_ = xold;
    stepHasEvent_ = false;

    bool found = false;
    for (long i = 0; i < count; ++i) {
        const double xs = static_cast<double>(i) * width + xold;
        const double xe = xs + width;
        interpolate(dense, xe, read, endState_.data());
        for (SimulationEventHandler* detector : scanning_)
            found |= refine(xs, xe, endState_.data(), *detector, dense);
    }
    return found;
}

bool SimulationEventManager::refine(double xc, double xb, const double* yb, SimulationEventHandler& detector,
                                    const DenseOutput& dense) {
    const ComponentSet read = detector.componentsRead();
    interpolate(dense, xc, read, startState_.data());
    double fa = detector.switchingValue(xc, startState_.data());
    double fb = detector.switchingValue(xb, yb);
    // A zero at either end is no change of sign; neither is a value that is not a number.
    if (!(fa * fb < 0.0))
        return false;
    const bool decreasing = fa > fb;

    double xa = xc;
    double fc = 0.0;
    int iterations = 0;
    bool done = false;
    while (std::fabs(xa - xb) > tolerance_ && iterations < maxIterations_) {
        const double xm = (xb + xa) * 0.5;
        interpolate(dense, xm, read, midState_.data());
        fc = detector.switchingValue(xm, midState_.data());
        if (fc * fa < 0.0) {
            xb = xm;
            fb = fc;
        } else if (fc * fb < 0.0) {
            xa = xm;
            fa = fc;
        } else {
            // An exact zero (or a value that is not a number) at the midpoint.
            done = true;
            break;
        }
        ++iterations;
    }
    if (std::fabs(xa - xb) > tolerance_ && !done) {
        say(MessageLevel::warning,
            "Could not refine event. fa=%g fb=%g, fc=%g\n   |xa-xb|=%g, xa=%g, xb=%g xc=%g. iter=%d\n", fa, fb, fc,
            std::fabs(xa - xb), xa, xb, xc, iterations);
    }
    detector.setCrossingDirection(decreasing ? 1 : 0);

    // NOTE: the event time is the midpoint of the final bracket: within tolerance/2 of the crossing, and the exact
    // zero itself when bisection met one (the loop leaves with the bracket whose midpoint it evaluated).
    const double time = (xa + xb) * 0.5;
    events_.push_back(EventRecord{time, detector.getName(), detector.getTag()});
    if (!stepHasEvent_ || std::fabs(time - stepStart_) < std::fabs(stepEventTime_ - stepStart_))
        stepEventTime_ = time;
    stepHasEvent_ = true;
    return true;
}
