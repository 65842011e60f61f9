#include "orbit/Orbit.hpp"

#include <cmath>
#include <cstdio>

namespace {
constexpr int keplerMaxIterations = 100;
constexpr double keplerTolerance = 1e-13;
} // namespace

PVRecord Orbit::pv() {
    if (!pvCache_)
        computePV();
    return *pvCache_;
}

double Orbit::meanMotion() const {
    const double a = std::fabs(sma());
    return std::sqrt(mu_ / a) / a;
}

void Orbit::storePV(const Vector3& position, const Vector3& velocity) {
    if (!pvCache_) {
        pvCache_ = std::make_unique<PVRecord>(position, velocity);
        return;
    }
    pvCache_->setPosition(position);
    pvCache_->setVelocity(velocity);
}

double Orbit::Mean2EccentricAnomaly(double M, double e) {
    double E = M + e * std::cos(M);
    for (int step = 0; step < keplerMaxIterations; ++step) {
        const double next = E - (E - e * std::sin(E) - M) / (1.0 - e * std::cos(E));
        if (std::fabs(next - E) <= keplerTolerance)
            return next;
        E = next;
    }
    std::printf("\tOrbit::Mean2EccentricAnomaly: maxiter\n");
    return E;
}
