#include "control/TDynamicsAveragedEquinoctial.hpp"

#include "orbit/Constants.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "dynamics/ZonalPerturbation.hpp"

#include <algorithm>
#include <cmath>

namespace {
// The quadrature nodes on [−1, 1] map to true longitudes on [−π, π].
using constants::pi;
using constants::secondsPerDay;
using constants::twoPi;
} // namespace

TDynamicsAveragedEquinoctial::TDynamicsAveragedEquinoctial(double mu, double cj2, double radius,
                                                           const ThrusterData& thruster)
    : TDynamicsEquinoctial(mu, cj2, radius, thruster), GaussLegendreQuad24(STATE_SIZE), bodyRadius_(radius),
      averagingShape_(averagingRecord_.elements()) {
    setDynamicsType(AVERAGED_EQUINOCTIAL);
    for (int j = 0; j < pointCount; ++j) {
        nodeLongitude_[j] = pi * nodes()[j];
        nodeCos_[j] = std::cos(nodeLongitude_[j]);
        nodeSin_[j] = std::sin(nodeLongitude_[j]);
    }
}

void TDynamicsAveragedEquinoctial::computeRates(double, const EvaluationRecord& record, double* out) {
    averagingRecord_ = record;
    averagingShape_ = EquinoctialShape(averagingRecord_.elements());
    std::fill(out, out + STATE_SIZE, 0.0);
    if (!eclipses_) {
        averageOverRevolution(1.0, out);
    } else {
        const SunDirection sun = sunAt(record.time());
        const ShadowArc shadow = shadowIgnored_ ? ShadowArc{} : shadowArcAt(record.elements(), sun.direction);
        if (shadow.present)
            averageWithShadow(shadow, sun.ratePerDay, out);
        else
            averageOverRevolution(-record.timeCostate(), out);
    }

    double zonalRates[STATE_SIZE];
    if (zonal().secularRates(record.elements(), record.costates(), zonalRates)) {
        // The secular rates are per unit time; dt/ds = (1/n)·(θ/ε) with the mean motion n.
        const double a = record.elements()[SMA];
        const double n = std::sqrt(muScaled() / (a * a * a));
        const double timePerS = (1.0 / n) * (record.theta() / getUnits().thrustAccel);
        for (int k = 0; k < STATE_SIZE; ++k)
            out[k] += zonalRates[k] * timePerS;
    }
}

void TDynamicsAveragedEquinoctial::averageOverRevolution(double timeWeight, double* out) {
    timeWeight_ = timeWeight;
    double* nodeValues = values();
    for (int j = 0; j < pointCount; ++j) {
        const double L = nodeLongitude_[j];
        averagingRecord_.setLongitude(L);
        integrand(EquinoctialLongitudeTerms(averagingShape_, L, nodeCos_[j], nodeSin_[j]), nodeValues);
        const double weight = weights()[j];
        for (int k = 0; k < STATE_SIZE; ++k)
            out[k] += nodeValues[k] * weight;
    }
}

void TDynamicsAveragedEquinoctial::averageWithShadow(const ShadowArc& shadow, const Vector3& sunRate, double* out) {
    const EquinoctialShape& shape = averagingShape_;
    const double theta = averagingRecord_.theta();
    const double lambdaT = averagingRecord_.timeCostate();
    const double* costates = averagingRecord_.costates();
    const double invMass = 1.0 / averagingRecord_.elements()[MASS];
    const double massFlowWeight = costates[LAMBDA_MASS - LAMBDA_SMA] * invExhaustVelocity();

    // The time, its costate weight λt·⟨1/L̇⟩ and the longitude over the whole revolution.
    for (int j = 0; j < pointCount; ++j) {
        const LongitudeRate rate(shape, nodeCos_[j], nodeSin_[j]);
        const double w = weights()[j] * theta / rate.value;
        out[TIME] += w;
        out[LONGITUDE] += weights()[j] * theta;
        out[LAMBDA_SMA] += w * lambdaT * rate.logByA;
        out[LAMBDA_EX] += w * lambdaT * rate.logByEx;
        out[LAMBDA_EY] += w * lambdaT * rate.logByEy;
        out[LAMBDA_LONGITUDE] -= w * lambdaT;
    }

    // The thrust on the sunlit arc [exit, entry + 2π]. Alongside, the sums that the motion of its ends needs: of the
    // Hamiltonian's thrust integrand h = (Φ/m − λm·E)/L̇ and of dh/dL, plain and weighted by the node.
    MinTimeOptimalControl& law = minTimeControl();
    double* nodeValues = values();
    const double sunlit = twoPi - (shadow.exit - shadow.entry);
    const double middle = 0.5 * (shadow.entry + shadow.exit) + pi;
    const double share = sunlit / twoPi;
    double hSum = 0.0, hRateSum = 0.0, hRateMoment = 0.0;
    for (int j = 0; j < pointCount; ++j) {
        const double node = nodes()[j];
        const double L = middle + 0.5 * sunlit * node;
        averagingRecord_.setLongitude(L);
        const EquinoctialLongitudeTerms terms(shape, L);
        const Vector3 u = law.command(shape, terms, costates);
        const double primerNorm = law.primerNorm();
        ratesForCommand(shape, terms, averagingRecord_, u, primerNorm, 0.0, nodeValues);
        const double longitudeRate = nodeValues[LONGITUDE];
        const double g = weights()[j] * share * theta / longitudeRate;
        for (int k = 0; k < STATE_SIZE; ++k)
            if (k != LONGITUDE && k != TIME)
                out[k] += g * nodeValues[k];

        const double h = (primerNorm * invMass - massFlowWeight) / longitudeRate;
        const double hRate =
            MinTimeOptimalControl::primerNormRate(shape, terms, costates, u) * invMass / longitudeRate -
            h * LongitudeRate(shape, terms).logByL;
        hSum += weights()[j] * h;
        hRateSum += weights()[j] * hRate;
        hRateMoment += weights()[j] * node * hRate;
    }

    // The thrust part of the Hamiltonian is θ·(Δ/2π)·Σ w·h(middle + Δ/2·node): its derivative through the arc's ends.
    const auto endTerm = [&](double entryRate, double exitRate) {
        const double sunlitRate = entryRate - exitRate;
        const double middleRate = 0.5 * (entryRate + exitRate);
        return -theta / twoPi * (sunlitRate * hSum + sunlit * (middleRate * hRateSum + 0.5 * sunlitRate * hRateMoment));
    };
    for (int q = 0; q < 5; ++q)
        out[LAMBDA_SMA + q] += endTerm(shadow.entryByElements[q], shadow.exitByElements[q]);
    const double timeScale = daysPerTime();
    double entryByTime = 0.0, exitByTime = 0.0;
    for (int c = 0; c < 3; ++c) {
        entryByTime += shadow.entryBySun[c] * sunRate[c] * timeScale;
        exitByTime += shadow.exitBySun[c] * sunRate[c] * timeScale;
    }
    out[LAMBDA_TIME] += endTerm(entryByTime, exitByTime);

    out[SHADOW_TIME] = theta * shadowTimeShare(shape, shadow);
    out[SHADOW_LONGITUDE] = theta;
}

void TDynamicsAveragedEquinoctial::enableEclipses(double epoch) {
    eclipses_ = true;
    epochAfterJ2000_ = daysAfterJ2000(epoch);
}

ShadowArc TDynamicsAveragedEquinoctial::shadowArc(const EvaluationRecord& record) const {
    return shadowArcAt(record.elements(), sunAt(record.time()).direction);
}

ShadowArc TDynamicsAveragedEquinoctial::shadowArcAt(const double* elements, const Vector3& sun) const {
    const double radius = shadowRadius();
    if (!eclipses_ || !(radius > 0.0))
        return {};
    return findShadowArc(elements, radius, sun);
}

double TDynamicsAveragedEquinoctial::shadowFraction(const double* y) const {
    const ShadowArc shadow = shadowArcAt(y, sunAt(y[TIME]).direction);
    if (!shadow.present)
        return 0.0;
    const EquinoctialShape shape(y);
    // The mean of dt/dL over the revolution is a^(3/2).
    return shadowTimeShare(shape, shadow) / shape.a32;
}

double TDynamicsAveragedEquinoctial::shadowTimeShare(const EquinoctialShape& shape, const ShadowArc& shadow) const {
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
    const double gained = std::fmod(meanAnomaly(shadow.exit) - meanAnomaly(shadow.entry), twoPi);
    return (gained < 0.0 ? gained + twoPi : gained) / twoPi * shape.a32;
}

double TDynamicsAveragedEquinoctial::shadowMargin(const double* y) const {
    const double radius = shadowRadius();
    if (!eclipses_ || !(radius > 0.0))
        return 1.0;
    return ::shadowMargin(y, radius, sunAt(y[TIME]).direction);
}

double TDynamicsAveragedEquinoctial::shadowRadius() const {
    return bodyRadius_ * shadowScale_ / getUnits().DU;
}

double TDynamicsAveragedEquinoctial::daysPerTime() const {
    const CanonicalUnits units = getUnits();
    const double timeUnit = std::sqrt(units.DU * units.DU * units.DU / units.muUnit); // s
    return timeUnit / (units.thrustAccel * secondsPerDay);
}

SunDirection TDynamicsAveragedEquinoctial::sunAt(double t) const {
    return sunDirectionAfterJ2000(epochAfterJ2000_ + t * daysPerTime());
}

void TDynamicsAveragedEquinoctial::evaluateIntegrand(double L, double* values) {
    averagingRecord_.setLongitude(L);
    integrand(EquinoctialLongitudeTerms(averagingShape_, L), values);
}

void TDynamicsAveragedEquinoctial::integrand(const EquinoctialLongitudeTerms& terms, double* values) {
    // The same numbers as the instantaneous computeRates at this longitude (whose control law reads the longitude of
    // the element block), with the orbit factors computed once per average.
    MinTimeOptimalControl& law = minTimeControl();
    const Vector3 u = law.command(averagingShape_, terms, averagingRecord_.costates());
    ratesForCommand(averagingShape_, terms, averagingRecord_, u, law.primerNorm(), timeWeight_, values);
    const double g = averagingRecord_.theta() / values[LONGITUDE];
    for (int k = 0; k < STATE_SIZE; ++k)
        values[k] *= g;
}
