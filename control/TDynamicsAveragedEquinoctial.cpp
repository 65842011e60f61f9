#include "control/TDynamicsAveragedEquinoctial.hpp"

#include "orbit/Constants.hpp"

#include "control/MinTimeOptimalControl.hpp"
#include "dynamics/ZonalPerturbation.hpp"

#include <cmath>

namespace {
// The quadrature nodes on [−1, 1] map to true longitudes on [−π, π].
using constants::pi;
} // namespace

TDynamicsAveragedEquinoctial::TDynamicsAveragedEquinoctial(double mu, double cj2, double radius,
                                                           const ThrusterData& thruster)
    : TDynamicsEquinoctial(mu, cj2, radius, thruster), GaussLegendreQuad24(STATE_SIZE),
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
    for (int k = 0; k < STATE_SIZE; ++k)
        out[k] = 0.0;
    double* nodeValues = values();
    for (int j = 0; j < pointCount; ++j) {
        const double L = nodeLongitude_[j];
        averagingRecord_.setLongitude(L);
        integrand(EquinoctialLongitudeTerms(averagingShape_, L, nodeCos_[j], nodeSin_[j]), nodeValues);
        const double weight = weights()[j];
        for (int k = 0; k < STATE_SIZE; ++k)
            out[k] += nodeValues[k] * weight;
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

void TDynamicsAveragedEquinoctial::evaluateIntegrand(double L, double* values) {
    averagingRecord_.setLongitude(L);
    integrand(EquinoctialLongitudeTerms(averagingShape_, L), values);
}

void TDynamicsAveragedEquinoctial::integrand(const EquinoctialLongitudeTerms& terms, double* values) {
    // The same numbers as the instantaneous computeRates at this longitude (whose control law reads the longitude of
    // the element block), with the orbit factors computed once per average.
    MinTimeOptimalControl& law = minTimeControl();
    const Vector3 u = law.command(averagingShape_, terms, averagingRecord_.costates());
    ratesForCommand(averagingShape_, terms, averagingRecord_, u, law.primerNorm(), values);
    const double g = averagingRecord_.theta() / values[LONGITUDE];
    for (int k = 0; k < STATE_SIZE; ++k)
        values[k] *= g;
}
