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
// The costate of a component the margin reads.
int costateOf(int component) {
    return component == TIME ? LAMBDA_TIME : LAMBDA_SMA + component;
}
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

double ArcEventDetector::singularSide(const double* y) const {
    // Which of the two changes sign: the margin nearer zero, as in crossed.
    if (!blocking_ || std::fabs(lawMargin(y)) < std::fabs(blockingMargin(y)))
        return -1.0;
    return -lawSign_;
}

void ArcEventDetector::crossed(double s, double newSign, double* y) {
    // Which of the two crossed: the margin nearer zero. Nothing jumps where the law's arcs change (see the header).
    if (std::fabs(lawMargin(y)) < std::fabs(blockingMargin(y))) {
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
    double marginRate = 0.0; // ġ, along the new side's flow
    double gradientNorm2 = 0.0, costateNorm2 = 0.0;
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
        gradientNorm2 += gradient[i] * gradient[i];
        costateNorm2 += y[costateOf(k)] * y[costateOf(k)];
    }
    // λ⁺ = λ⁻ + μ·∇g with H(λ⁺) on the new side equal to H(λ⁻) on the old one: μ = jump/ġ. The costates change by
    // the share ρ = |jump|·|∇g|/(|ġ|·|λ|) of their size, which grows without bound as the trajectory grazes the surface
    // (ġ → 0), where the crossing instant itself becomes ill-conditioned. The jump only undoes the difference of the
    // two sides' quadratures (the continuous average is continuous where an arc of zero length appears): beyond
    // maxRelativeCostateJump it is scaled by (maxRelativeCostateJump/ρ)², so that it falls with the rate to nothing at
    // tangency, where the pair of crossings itself disappears, and the flow stays continuous in the unknowns. The
    // Hamiltonian keeps the rest of the quadratures' step there.
    const double reach = std::fabs(jump) * std::sqrt(gradientNorm2 / costateNorm2); // ρ·|ġ|
    const double mu = reach <= maxRelativeCostateJump * std::fabs(marginRate)
                          ? jump / marginRate
                          : jump * marginRate * (maxRelativeCostateJump / reach) * (maxRelativeCostateJump / reach);
    if (!std::isfinite(mu))
        return;
    for (std::size_t i = 0; i < std::size(marginComponents); ++i)
        y[costateOf(marginComponents[i])] += mu * gradient[i];
}
