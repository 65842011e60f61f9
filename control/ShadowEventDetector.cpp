#include "control/ShadowEventDetector.hpp"

#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "dynamics/EvaluationRecord.hpp"
#include "dynamics/StateLayout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace {
// The components the shadow margin depends on, and the relative step of its central differences (the margin is
// smooth through the tangency).
constexpr int marginComponents[] = {SMA, EX, EY, HX, HY, TIME};
constexpr double marginStep = 1e-7;
} // namespace

ShadowEventDetector::ShadowEventDetector(TDynamicsAveragedEquinoctial& dynamics)
    : SimulationEventHandler("", "shadow-detector"), dynamics_(dynamics) {}

double ShadowEventDetector::switchingValue(double, const double* y) {
    return dynamics_.shadowMargin(y);
}

SimulationEventHandler::ComponentSet ShadowEventDetector::componentsRead() const {
    ComponentSet read = ComponentSet{1} << TIME;
    for (int k = SMA; k <= HY; ++k)
        read |= ComponentSet{1} << k;
    return read;
}

void ShadowEventDetector::enterSide(double sign) {
    dynamics_.setShadowIgnored(sign > 0.0);
}

void ShadowEventDetector::crossed(double s, double newSign, double* y) {
    // −H, the rate of the θ costate slot, with each side's rule and the costates as they arrive; and the state rates
    // of the new side.
    const auto rates = [&](bool sunlitSide) {
        dynamics_.setShadowIgnored(sunlitSide);
        EvaluationRecord record;
        dynamics_.evaluateState(s, y, record);
        std::array<double, STATE_SIZE> out;
        dynamics_.computeRates(s, record, out.data());
        return out;
    };
    const std::array<double, STATE_SIZE> before = rates(newSign < 0.0), after = rates(newSign > 0.0);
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
        const double up = dynamics_.shadowMargin(y);
        y[k] = value - h;
        const double down = dynamics_.shadowMargin(y);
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
