#include "control/ArcEventDetector.hpp"

#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/EvaluationRecord.hpp"
#include "dynamics/StateLayout.hpp"
#include "dynamics/TOptimalControlBase.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace {
// The components the margin depends on, and the relative step of its central differences (the margin is
// smooth through the tangency).
constexpr int marginComponents[] = {SMA, EX, EY, HX, HY, TIME};
constexpr double marginStep = 1e-7;
// The state components the law's margin depends on, with their costates after them in the vector.
constexpr int lawComponents[] = {SMA, EX, EY, HX, HY, MASS};
constexpr int lawComponentCount = static_cast<int>(std::size(lawComponents));
// How far to either side of a law event the rules of the two sides are taken, in the margin's units: beyond the
// rounding of the instant, short of anything the arcs born there could add.
constexpr double sideOffset = 1e-9;
} // namespace

ArcEventDetector::ArcEventDetector(TDynamicsAveragedEquinoctial& dynamics, const AveragedEffect* blocking,
                                   bool lawEvents)
    : SimulationEventHandler("", "arc-event-detector"), dynamics_(dynamics), blocking_(blocking),
      lawEvents_(lawEvents) {}

std::unique_ptr<ArcEventDetector> ArcEventDetector::of(TDynamicsAveragedEquinoctial& dynamics) {
    const AveragedEffect* blocking = nullptr;
    for (const auto& effect : dynamics.effects())
        if (effect->kind() == AveragedEffect::Kind::thrustCondition)
            blocking = effect.get();
    const bool lawEvents = dynamics.controlLaw().arcsChange();
    if (!blocking && !lawEvents)
        return nullptr;
    return std::make_unique<ArcEventDetector>(dynamics, blocking, lawEvents);
}

double ArcEventDetector::lawMargin(const double* y) const {
    if (!lawEvents_)
        return 1.0;
    const EquinoctialShape shape(y);
    return dynamics_.controlLaw().arcMargin(
        FrozenRevolution{shape, y + LAMBDA_SMA, y[MASS], dynamics_.invExhaustVelocity()});
}

double ArcEventDetector::blockingMargin(const double* y) const {
    return blocking_ ? blocking_->blockedArcMargin(y, y[TIME]) : 1.0;
}

double ArcEventDetector::switchingValue(double, const double* y) {
    const double law = lawMargin(y);
    if (!lawSignKnown_) {
        lawSign_ = law < 0.0 ? -1.0 : 1.0;
        lawSignKnown_ = true;
    }
    return law * blockingMargin(y);
}

SimulationEventHandler::ComponentSet ArcEventDetector::componentsRead() const {
    ComponentSet read = ComponentSet{1} << TIME;
    for (int k = SMA; k <= LAMBDA_MASS; ++k)
        if (k != LONGITUDE && k != LAMBDA_LONGITUDE)
            read |= ComponentSet{1} << k;
    return read;
}

void ArcEventDetector::enterSide(double sign) {
    if (sign == 0.0)
        lawSignKnown_ = false;
    dynamics_.setBlockedArcIgnored(sign * lawSign_ > 0.0);
}

void ArcEventDetector::crossed(double s, double newSign, double* y) {
    // Which of the two crossed: the margin nearer zero.
    if (std::fabs(lawMargin(y)) < std::fabs(blockingMargin(y))) {
        jumpAtLawEvent(s, -lawSign_, y);
        lawSign_ = -lawSign_;
        return;
    }
    // −H, the rate of the θ costate slot, with each side's rule and the costates as they arrive; and the state rates
    // of the new side.
    const auto rates = [&](bool openSide) {
        dynamics_.setBlockedArcIgnored(openSide);
        EvaluationRecord record;
        dynamics_.evaluateState(s, y, record);
        std::array<double, STATE_SIZE> out;
        dynamics_.computeRates(s, record, out.data());
        return out;
    };
    const double blockingSign = newSign * lawSign_; // of the effect's margin on the new side
    const std::array<double, STATE_SIZE> before = rates(blockingSign < 0.0), after = rates(blockingSign > 0.0);
    const double jump = after[LAMBDA_LONGITUDE] - before[LAMBDA_LONGITUDE]; // H before − H after
    if (jump == 0.0)
        return;
    double gradient[std::size(marginComponents)];
    double marginRate = 0.0; // along the new side's flow
    for (std::size_t i = 0; i < std::size(marginComponents); ++i) {
        const int k = marginComponents[i];
        const double h = marginStep * std::max(1.0, std::fabs(y[k]));
        const double value = y[k];
        y[k] = value + h;
        const double up = blocking_->blockedArcMargin(y, y[TIME]);
        y[k] = value - h;
        const double down = blocking_->blockedArcMargin(y, y[TIME]);
        y[k] = value;
        gradient[i] = (up - down) / (2.0 * h);
        marginRate += gradient[i] * after[k];
    }
    // λ⁺ = λ⁻ + μ·∇g with H(λ⁺) on the new side equal to H(λ⁻) on the old one. A trajectory that only grazes the
    // surface (the margin not moving) gets no jump rather than an unbounded one.
    const double mu = jump / marginRate;
    if (!std::isfinite(mu))
        return;
    for (std::size_t i = 0; i < std::size(marginComponents); ++i) {
        const int k = marginComponents[i];
        y[k == TIME ? LAMBDA_TIME : LAMBDA_SMA + k] += mu * gradient[i];
    }
}

void ArcEventDetector::jumpAtLawEvent(double s, double newLawSign, double* y) {
    // The margin's gradients with respect to the state and to its costates.
    std::array<double, lawComponentCount> byState{}, byCostate{};
    const auto derivative = [&](int k) {
        const double h = marginStep * std::max(1.0, std::fabs(y[k]));
        const double value = y[k];
        y[k] = value + h;
        const double up = lawMargin(y);
        y[k] = value - h;
        const double down = lawMargin(y);
        y[k] = value;
        return (up - down) / (2.0 * h);
    };
    double costateNorm2 = 0.0, overlap = 0.0;
    for (int i = 0; i < lawComponentCount; ++i) {
        byState[i] = derivative(lawComponents[i]);
        byCostate[i] = derivative(LAMBDA_SMA + lawComponents[i]);
        costateNorm2 += byCostate[i] * byCostate[i];
        overlap += byCostate[i] * byState[i];
    }
    if (!(costateNorm2 > 0.0))
        return;
    // The rates of either side: at the costates moved along the margin's costate gradient to a margin of ±offset.
    const double margin = lawMargin(y);
    const auto rates = [&](double sign) {
        std::array<double, STATE_SIZE> shifted;
        std::copy(y, y + STATE_SIZE, shifted.begin());
        const double t = (sign * sideOffset - margin) / costateNorm2;
        for (int i = 0; i < lawComponentCount; ++i)
            shifted[LAMBDA_SMA + lawComponents[i]] += t * byCostate[i];
        EvaluationRecord record;
        dynamics_.evaluateState(s, shifted.data(), record);
        std::array<double, STATE_SIZE> out;
        dynamics_.computeRates(s, record, out.data());
        return out;
    };
    const std::array<double, STATE_SIZE> before = rates(-newLawSign), after = rates(newLawSign);
    const double jump = after[LAMBDA_LONGITUDE] - before[LAMBDA_LONGITUDE]; // H before − H after
    // λ⁺ = λ⁻ + μ·v with v the state gradient of the margin less its part along the costate gradient, so that the jump
    // leaves the margin where it is (the trajectory stays on the instant), and H(λ⁺) on the new side equal to H(λ⁻)
    // on the old one.
    std::array<double, lawComponentCount> v{};
    double rate = 0.0;
    for (int i = 0; i < lawComponentCount; ++i) {
        v[i] = byState[i] - overlap / costateNorm2 * byCostate[i];
        rate += v[i] * after[lawComponents[i]];
    }
    const double mu = jump / rate;
    if (!std::isfinite(mu))
        return;
    for (int i = 0; i < lawComponentCount; ++i)
        y[LAMBDA_SMA + lawComponents[i]] += mu * v[i];
}
