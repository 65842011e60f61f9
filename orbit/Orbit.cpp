#include "orbit/Orbit.hpp"

#include "messages/Messages.hpp"

#include "orbit/Constants.hpp"

#include <cmath>

namespace {
using constants::pi;
using constants::twoPi;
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
    // NOTE: Newton is started at ±π, on the side of the root where E − e·sin E − M is convex (it is on [0, π] for
    // M ≥ 0, and by symmetry on [−π, 0]): the iterates then approach the root monotonically for every e < 1, while
    // starts near M diverge for eccentricities above about 0.9.
    const double Mr = M - twoPi * std::floor((M + pi) / twoPi);
    double E = Mr >= 0.0 ? pi : -pi;
    for (int step = 0; step < keplerMaxIterations; ++step) {
        const double next = E - (E - e * std::sin(E) - Mr) / (1.0 - e * std::cos(E));
        if (std::fabs(next - E) <= keplerTolerance)
            return next + (M - Mr);
        E = next;
    }
    say(MessageLevel::warning, "\tOrbit::Mean2EccentricAnomaly: maxiter\n");
    return E + (M - Mr);
}
