#include "control/TDynamicsAveragedEquinoctial.hpp"

#include "orbit/Constants.hpp"

#include "dynamics/PrimerVector.hpp"
#include "problem/LtException.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
using constants::pi;
using constants::twoPi;
using Rule = GaussLegendreQuad24;
} // namespace

// An arc on which the engine fires, with the motion of its ends: null for an end that holds still (placed by the
// control law), the blocked arc's rates for an end it places.
struct TDynamicsAveragedEquinoctial::ThrustArc {
    double middle;
    double length;
    const std::array<double, 6>* startRates;
    const std::array<double, 6>* endRates;
};

// A law's arcs cut by the open arc of a blocking effect: at most two pieces each.
struct TDynamicsAveragedEquinoctial::ArcList {
    int count = 0;
    std::array<ThrustArc, 2 * ThrustArcs::capacity> arcs;
};

TDynamicsAveragedEquinoctial::TDynamicsAveragedEquinoctial(double mu, const ThrusterData& thruster,
                                                           std::unique_ptr<TOptimalControlBase> law,
                                                           AveragedEffects effects)
    : TDynamicsEquinoctial(mu, thruster, std::move(law)), effects_(std::move(effects)) {
    setDynamicsType(AVERAGED_EQUINOCTIAL);
    for (const auto& effect : effects_) {
        if (effect->kind() != AveragedEffect::Kind::thrustCondition)
            continue;
        // The average handles one blocked arc per revolution; two conditions would need the union of theirs.
        if (thrustCondition_)
            throw LtException("Only one effect may restrict where the engine fires!");
        thrustCondition_ = effect.get();
    }
    for (int j = 0; j < Rule::pointCount; ++j) {
        nodeLongitude_[j] = pi * Rule::ruleNodes()[j];
        nodeCos_[j] = std::cos(nodeLongitude_[j]);
        nodeSin_[j] = std::sin(nodeLongitude_[j]);
    }
    updateScaling();
}

AveragedEffect* TDynamicsAveragedEquinoctial::effect(const char* name) const {
    for (const auto& effect : effects_)
        if (std::strcmp(effect->name(), name) == 0)
            return effect.get();
    return nullptr;
}

void TDynamicsAveragedEquinoctial::updateScaling() {
    TDynamicsEquinoctial::updateScaling();
    for (const auto& effect : effects_)
        effect->setUnits(getUnits());
}

bool TDynamicsAveragedEquinoctial::findBlockedArc(const double* elements, double t, BlockedArc& arc) const {
    return thrustCondition_ && thrustCondition_->blockedArc(elements, t, arc);
}

bool TDynamicsAveragedEquinoctial::thrustArcsOf(const EquinoctialShape& shape, const double* costates, double mass,
                                                const BlockedArc* blocked, ArcList& arcs) const {
    ThrustArcs lawArcs;
    const bool allRound =
        controlLaw().thrustArcs(FrozenRevolution{shape, costates, mass, invExhaustVelocity()}, lawArcs);
    arcs.count = 0;
    if (!blocked) {
        if (allRound)
            return true;
        for (int i = 0; i < lawArcs.count; ++i)
            arcs.arcs[arcs.count++] = ThrustArc{lawArcs.arcs[i].middle, lawArcs.arcs[i].length, nullptr, nullptr};
        return false;
    }
    // The sunlit arc runs from the blocked arc's exit round to its entry; a law arc keeps what of it is sunlit.
    const ThrustArc open{0.5 * (blocked->entry + blocked->exit) + pi, twoPi - (blocked->exit - blocked->entry),
                         &blocked->exitRates, &blocked->entryRates};
    if (allRound) {
        arcs.arcs[arcs.count++] = open;
        return false;
    }
    const double openStart = blocked->exit, openEnd = blocked->exit + open.length;
    for (int i = 0; i < lawArcs.count; ++i) {
        const LongitudeArc& arc = lawArcs.arcs[i];
        // On the circle from the sunlit arc's start: the law arc [a, a + length] with a in [0, 2π), and the part of it
        // beyond 2π, which wraps round to the start again.
        double start = std::fmod(arc.middle - 0.5 * arc.length - openStart, twoPi);
        if (start < 0.0)
            start += twoPi;
        start += openStart;
        const auto keep = [&](double from, double to) {
            const double a = std::max(from, openStart), b = std::min(to, openEnd);
            if (b > a)
                arcs.arcs[arcs.count++] = ThrustArc{0.5 * (a + b), b - a, a == openStart ? open.startRates : nullptr,
                                                    b == openEnd ? open.endRates : nullptr};
        };
        keep(start, start + arc.length);
        keep(start - twoPi, start + arc.length - twoPi);
    }
    return false;
}

void TDynamicsAveragedEquinoctial::computeRates(double, const EvaluationRecord& record, double* out) {
    const EquinoctialShape shape(record.elements());
    std::fill(out, out + STATE_SIZE, 0.0);
    BlockedArc blocked;
    const bool isBlocked = !blockedArcIgnored_ && findBlockedArc(record.elements(), record.time(), blocked);
    ArcList arcs;
    if (thrustArcsOf(shape, record.costates(), record.elements()[MASS], isBlocked ? &blocked : nullptr, arcs))
        averageOverRevolution(shape, record, -record.timeCostate(), out);
    else
        averageOverArcs(shape, record, arcs.arcs.data(), arcs.count, out);
    if (isBlocked) {
        out[SHADOW_TIME] = record.theta() * timeShare(shape, blocked.entry, blocked.exit);
        out[SHADOW_LONGITUDE] = record.theta();
    }
    for (const auto& effect : effects_)
        effect->addRates(record, out);
}

void TDynamicsAveragedEquinoctial::averageOverRevolution(const EquinoctialShape& shape, const EvaluationRecord& record,
                                                         double timeWeight, double* out) {
    const double* costates = record.costates();
    const double theta = record.theta();
    double values[STATE_SIZE];
    for (int j = 0; j < Rule::pointCount; ++j) {
        const EquinoctialLongitudeTerms terms(shape, nodeLongitude_[j], nodeCos_[j], nodeSin_[j]);
        const ThrustCommand command = controlLaw().command(shape, terms, costates);
        ratesForCommand(shape, terms, record, command.direction, command.primerNorm, timeWeight, values);
        // θ·f/f₅: the instantaneous rates per unit of the normalised longitude.
        const double g = theta / values[LONGITUDE];
        const double weight = Rule::ruleWeights()[j];
        for (int k = 0; k < STATE_SIZE; ++k)
            out[k] += values[k] * g * weight;
    }
}

void TDynamicsAveragedEquinoctial::averageOverArcs(const EquinoctialShape& shape, const EvaluationRecord& record,
                                                   const ThrustArc* arcs, int count, double* out) {
    const double theta = record.theta();
    const double lambdaT = record.timeCostate();
    const double* costates = record.costates();
    const double invMass = 1.0 / record.elements()[MASS];
    const double massFlowWeight = costates[LAMBDA_MASS - LAMBDA_SMA] * invExhaustVelocity();
    const auto& nodes = Rule::ruleNodes();
    const auto& weights = Rule::ruleWeights();

    // The time, its costate weight λt·⟨1/L̇⟩ and the longitude over the whole revolution.
    for (int j = 0; j < Rule::pointCount; ++j) {
        const LongitudeRate rate(shape, nodeCos_[j], nodeSin_[j]);
        const double w = weights[j] * theta / rate.value;
        out[TIME] += w;
        out[LONGITUDE] += weights[j] * theta;
        out[LAMBDA_SMA] += w * lambdaT * rate.logByA;
        out[LAMBDA_EX] += w * lambdaT * rate.logByEx;
        out[LAMBDA_EY] += w * lambdaT * rate.logByEy;
        out[LAMBDA_LONGITUDE] -= w * lambdaT;
    }

    // The thrust on each arc. Alongside, the sums that the motion of its ends needs: of the Hamiltonian's thrust
    // integrand h = ψ/L̇ = (Φ/m − λm·E)/L̇ and of dh/dL, plain and weighted by the node.
    double values[STATE_SIZE];
    for (int i = 0; i < count; ++i) {
        const ThrustArc& arc = arcs[i];
        const double share = arc.length / twoPi;
        double hSum = 0.0, hRateSum = 0.0, hRateMoment = 0.0;
        for (int j = 0; j < Rule::pointCount; ++j) {
            const double node = nodes[j];
            const double L = arc.middle + 0.5 * arc.length * node;
            const EquinoctialLongitudeTerms terms(shape, L);
            const ThrustCommand command = controlLaw().command(shape, terms, costates);
            ratesForCommand(shape, terms, record, command.direction, command.primerNorm, 0.0, values);
            const double longitudeRate = values[LONGITUDE];
            const double g = weights[j] * share * theta / longitudeRate;
            for (int k = 0; k < STATE_SIZE; ++k)
                if (k != LONGITUDE && k != TIME)
                    out[k] += g * values[k];
            if (!arc.startRates && !arc.endRates)
                continue;
            const double h = (command.primerNorm * invMass - massFlowWeight) / longitudeRate;
            const double hRate = primerNormRate(shape, terms, costates, command.direction) * invMass / longitudeRate -
                                 h * LongitudeRate(shape, terms).logByL;
            hSum += weights[j] * h;
            hRateSum += weights[j] * hRate;
            hRateMoment += weights[j] * node * hRate;
        }
        if (!arc.startRates && !arc.endRates)
            continue;
        // The arc's part of the Hamiltonian is θ·(Δ/2π)·Σ w·h(middle + Δ/2·node): its derivative through the ends.
        for (int q = 0; q < 6; ++q) {
            const double startRate = arc.startRates ? (*arc.startRates)[q] : 0.0;
            const double endRate = arc.endRates ? (*arc.endRates)[q] : 0.0;
            const double lengthRate = endRate - startRate;
            const double middleRate = 0.5 * (startRate + endRate);
            out[q < 5 ? LAMBDA_SMA + q : LAMBDA_TIME] -=
                theta / twoPi *
                (lengthRate * hSum + arc.length * (middleRate * hRateSum + 0.5 * lengthRate * hRateMoment));
        }
    }
}

ThrustShares TDynamicsAveragedEquinoctial::thrustShares(const double* y, double longitude) const {
    const EquinoctialShape shape(y);
    BlockedArc blocked;
    const bool isBlocked = findBlockedArc(y, y[TIME], blocked);
    ArcList arcs;
    // The mean of dt/dL over the revolution is a^(3/2).
    // The shadow runs from its entry forwards to its exit.
    const auto forwards = [](double from, double to) { return std::fmod(std::fmod(to - from, twoPi) + twoPi, twoPi); };
    const bool inShadow = isBlocked && forwards(blocked.entry, longitude) < forwards(blocked.entry, blocked.exit);
    ThrustShares shares{1.0, 1.0, isBlocked ? timeShare(shape, blocked.entry, blocked.exit) / shape.a32 : 0.0,
                        inShadow};
    if (thrustArcsOf(shape, y + LAMBDA_SMA, y[MASS], isBlocked ? &blocked : nullptr, arcs))
        return shares;
    shares.level = 0.0;
    shares.thrustFraction = 0.0;
    for (int i = 0; i < arcs.count; ++i) {
        const ThrustArc& arc = arcs.arcs[i];
        shares.thrustFraction +=
            timeShare(shape, arc.middle - 0.5 * arc.length, arc.middle + 0.5 * arc.length) / shape.a32;
        if (std::fabs(std::remainder(longitude - arc.middle, twoPi)) < 0.5 * arc.length)
            shares.level = 1.0;
    }
    return shares;
}

double TDynamicsAveragedEquinoctial::timeShare(const EquinoctialShape& shape, double from, double to) {
    // Kepler's equation: the mean anomaly gained over the arc, over the mean motion a^(-3/2).
    const double e = std::sqrt(shape.e2);
    const double perigee = std::atan2(shape.ey, shape.ex);
    const double halfAnomalyScale = std::sqrt((1.0 - e) / (1.0 + e));
    const auto meanAnomaly = [&](double L) {
        const double halfTrue = 0.5 * (L - perigee);
        const double E = 2.0 * std::atan2(halfAnomalyScale * std::sin(halfTrue), std::cos(halfTrue));
        return E - e * std::sin(E);
    };
    // The arc is shorter than a revolution: the gain lies in [0, 2π).
    const double gained = std::fmod(meanAnomaly(to) - meanAnomaly(from), twoPi);
    return (gained < 0.0 ? gained + twoPi : gained) / twoPi * shape.a32;
}
