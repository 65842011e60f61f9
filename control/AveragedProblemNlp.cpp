#include "control/AveragedProblemNlp.hpp"

#include "orbit/Constants.hpp"

#include "control/ArcEventDetector.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "control/TerminalConstraintBase.hpp"
#include "dynamics/StateLayout.hpp"
#include "dynamics/TOptimalControlBase.hpp"
#include "problem/State.hpp"
#include "propagation/DryMassEventDetector.hpp"
#include "propagation/SimulationEventManager.hpp"
#include "propagation/StateNumericalPropagator.hpp"
#include "solvers/Nleq1.hpp"

#include <algorithm>
#include <cmath>

namespace {
// Each residual is a full propagation; 1e-9 keeps the difference Jacobian meaningful at a fraction of the cost of the
// propagator's default tolerances.
constexpr double shootingAbsoluteTolerance = 1e-9;
constexpr double shootingRelativeTolerance = 1e-9;
// Status of a propagation that reached s = 1.
constexpr int reachedEnd = 1;
constexpr int ranDry = 2;
// A trial point on which the spacecraft runs dry shortens the damped step at least by half, and to the fraction of the
// transfer flown when that is less, but never below a tenth: the step still moves.
constexpr double largestDryReduction = 0.5;
constexpr double smallestDryReduction = 0.1;
} // namespace

AveragedProblemNlp::AveragedProblemNlp(TDynamicsAveragedEquinoctial& dynamics, TerminalConstraintBase* constraint)
    : dynamics_(dynamics), constraint_(constraint), propagator_(std::make_unique<StateNumericalPropagator>(dynamics)),
      arcEventDetector_(ArcEventDetector::of(dynamics)) {
    propagator_->setTolerances(shootingAbsoluteTolerance, shootingRelativeTolerance);
    propagator_->setBreakpointDetector(arcEventDetector_.get());
}

AveragedProblemNlp::~AveragedProblemNlp() = default;

AveragedProblemNlp::StateVector AveragedProblemNlp::startVector(const double* elements, double mass,
                                                                const Unknowns& x) {
    return {elements[0], elements[1], elements[2], elements[3], elements[4], 0.0, mass, x[0], x[1], x[2],
            x[3],        x[4],        0.0,         x[5],        x[6],        0.0, -1.0, 0.0,  0.0};
}

void AveragedProblemNlp::setInitialState(const double* elements, double mass) {
    StateVector start{};
    start[MASS] = mass;
    dynamics_.SetInitialConditions(start.data());
    const CanonicalUnits units = dynamics_.getUnits();
    initialElements_ = {elements[0] / units.DU, elements[1], elements[2], elements[3], elements[4]};
    initialMass_ = mass;
    initialMassScaled_ = mass / units.massUnit;
    updateDryMassThreshold();
}

void AveragedProblemNlp::setTarget(const State& target) {
    if (!constraint_)
        return;
    constraint_->setTarget(target);
    constraint_->setLengthUnit(dynamics_.getUnits().DU);
}

void AveragedProblemNlp::limitSteps(int steps) {
    propagator_->setMaximumSteps(steps);
}

void AveragedProblemNlp::setBounds(const Unknowns& lower, const Unknowns& upper) {
    lowerBounds_ = lower;
    upperBounds_ = upper;
}

void AveragedProblemNlp::enableDryMassEvent(double dryMass) {
    // NOTE: the mass component of the propagated vector is in units of the initial mass, so the threshold is too.
    eventManager_ = std::make_unique<SimulationEventManager>();
    dryMass_ = dryMass;
    dryMassDetector_ = std::make_unique<DryMassEventDetector>(0.0);
    updateDryMassThreshold();
    eventManager_->addDetector(*dryMassDetector_);
    propagator_->setEventManager(eventManager_.get());
}

void AveragedProblemNlp::updateDryMassThreshold() {
    // Before the initial state is known the threshold stays at zero mass, which no propagation reaches.
    if (dryMassDetector_ && initialMass_ > 0.0)
        dryMassDetector_->setDryMass(dryMass_ / initialMass_);
}

void AveragedProblemNlp::clampGuess(double* x) const {
    // A NaN passes both tests unchanged.
    for (int i = 0; i < unknownCount; ++i) {
        if (x[i] > upperBounds_[i])
            x[i] = upperBounds_[i];
        if (lowerBounds_[i] > x[i])
            x[i] = lowerBounds_[i];
    }
    // The bounds of θ are burn times: at one radian of longitude per unit of the scaled time they convert to θ.
    const double timeUnit = daysPerTimeUnit(dynamics_.getUnits()) * constants::secondsPerDay;
    constexpr int theta = unknownCount - 1;
    const double upperTheta = upperBounds_[theta] / timeUnit;
    const double lowerTheta = lowerBounds_[theta] / timeUnit;
    if (x[theta] > upperTheta)
        x[theta] = upperTheta;
    if (lowerTheta > x[theta])
        x[theta] = lowerTheta;
}

int AveragedProblemNlp::solve(int n, double* x, double* xscal, double rtol, const Nleq1Options& options) {
    clampGuess(x);
    return solveNleq1(*this, n, x, xscal, rtol, options);
}

bool AveragedProblemNlp::isPhysical(const Unknowns& x) {
    if (!(x[unknownCount - 1] > 0.0))
        return false;
    double residuals[unknownCount];
    if (computeFunction(unknownCount, x.data(), residuals) != 0)
        return false;
    const double finalMass = finalState_[MASS]; // in units of the initial mass
    return finalMass > 0.0 && finalMass < 1.0 && dynamics_.controlLaw().acceptsFinalState(finalState_.data());
}

int AveragedProblemNlp::computeFunction(int, const double* x, double* f) {
    ++evaluations_;
    Unknowns unknowns;
    std::copy(x, x + unknownCount, unknowns.begin());
    const StateVector start = startVector(initialElements_.data(), initialMassScaled_, unknowns);
    const int status = propagator_->propagate(0.0, start.data(), 1.0);
    propagator_->getFinalState(finalState_.data());
    if (constraint_) {
        constraint_->computeResiduals(1.0, finalState_.data(), f);
        f[TerminalConstraintBase::residualCount] = dynamics_.controlLaw().transversality(finalState_.data());
    }
    if (status == ranDry)
        f[0] = std::clamp(propagator_->currentTime(), smallestDryReduction, largestDryReduction);
    return status == reachedEnd ? 0 : status;
}
