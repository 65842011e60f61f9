#include "control/EdelbaumGuess.hpp"

#include "orbit/Constants.hpp"
#include "orbit/EquinoctialFrame.hpp"

#include "control/GaussLegendreQuad24.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/PrimerVector.hpp"

#include <cmath>

namespace {

using constants::pi;
constexpr double halfPi = 0.5 * pi;

double angleBetweenPlanes(const CircularTransferEnds& ends) {
    const Vector3 w0 = equinoctialFrame(ends.initialHx, ends.initialHy).w;
    const Vector3 w1 = equinoctialFrame(ends.targetHx, ends.targetHy).w;
    const double c = w0[0] * w1[0] + w0[1] * w1[1] + w0[2] * w1[2];
    return std::acos(std::fmax(-1.0, std::fmin(1.0, c)));
}

} // namespace

double edelbaumDeltaV(double v0, double v1, double planeAngle) {
    return std::sqrt(v0 * v0 - 2.0 * v0 * v1 * std::cos(halfPi * planeAngle) + v1 * v1);
}

AveragedProblemNlp::Unknowns edelbaumGuess(const TDynamicsAveragedEquinoctial& dynamics,
                                           const CircularTransferEnds& ends) {
    const double mu = dynamics.muScaled();
    const double E = dynamics.invExhaustVelocity(); // mass flow per unit of ε-scaled time, at unit mass
    const double v0 = std::sqrt(mu / ends.initialSma);
    const double v1 = std::sqrt(mu / ends.targetSma);
    const double planeAngle = angleBetweenPlanes(ends);
    const double deltaV = edelbaumDeltaV(v0, v1, planeAngle);

    // Edelbaum's initial yaw: tan β0 = sin(π·Δi/2) / (v0/v1 − cos(π·Δi/2)); β0 > 90° when the orbit is lowered.
    const double beta0 = std::atan2(std::sin(halfPi * planeAngle), v0 / v1 - std::cos(halfPi * planeAngle));

    // Rocket equation with the mass unit the initial mass: dσ = dt_s/m and dm = −E·dt_s.
    const double finalMass = std::exp(-E * deltaV);
    const double lambdaM = -(1.0 - finalMass) / E;

    // θ = ε·∫n dt = ∫ n·m dσ, with n = v³/μ on the quasi-circular orbit of velocity v(σ).
    const auto& nodes = GaussLegendreQuad24::ruleNodes();
    const auto& weights = GaussLegendreQuad24::ruleWeights();
    double theta = 0.0;
    for (int j = 0; j < GaussLegendreQuad24::pointCount; ++j) {
        const double sigma = 0.5 * deltaV * (1.0 + nodes[j]);
        const double v = std::sqrt(v0 * v0 - 2.0 * v0 * sigma * std::cos(beta0) + sigma * sigma);
        theta += weights[j] * v * v * v / mu * std::exp(-E * sigma);
    }
    theta *= deltaV; // the weights sum to 1

    // The optimal in-orbit yaw tan β = (π/2)·tan β0·cos(L − node) averages to Edelbaum's constant yaw β0. On a
    // circular orbit the law gives tan β = S·|λh|/(4·a·λa)·cos(L − node), which fixes the ratio of |λh| to λa.
    const double yawAmplitude = std::atan2(halfPi * std::sin(beta0), std::cos(beta0));
    const double a = ends.initialSma;
    const double dHx = ends.targetHx - ends.initialHx, dHy = ends.targetHy - ends.initialHy;
    const double dH = std::hypot(dHx, dHy);
    const double S = 1.0 + ends.initialHx * ends.initialHx + ends.initialHy * ends.initialHy;
    const double lambdaHSize = dH > 0.0 ? 4.0 * a / S * std::sin(yawAmplitude) : 0.0;
    const double direction[5] = {std::cos(yawAmplitude), 0.0, 0.0, dH > 0.0 ? lambdaHSize * dHx / dH : 0.0,
                                 dH > 0.0 ? lambdaHSize * dHy / dH : 0.0};

    // Scale of the costates from H = 0 at the start: the primer norm is homogeneous in the costates, so
    // k·⟨Φ/L̇⟩ = (1 + λm·E)·⟨1/L̇⟩ at unit mass.
    const double elements[5] = {a, 0.0, 0.0, ends.initialHx, ends.initialHy};
    const EquinoctialShape shape(elements);
    double primerOverRate = 0.0, inverseRate = 0.0;
    for (int j = 0; j < GaussLegendreQuad24::pointCount; ++j) {
        const EquinoctialLongitudeTerms terms(shape, pi * nodes[j]);
        const double costates[6] = {direction[0], direction[1], direction[2], direction[3], direction[4], 0.0};
        const double primerNorm = primerCommand(shape, terms, costates).primerNorm;
        const double longitudeRate = terms.O * terms.O / (shape.eta * shape.eta * shape.eta * shape.a32);
        primerOverRate += weights[j] * primerNorm / longitudeRate;
        inverseRate += weights[j] / longitudeRate;
    }
    const double k = (1.0 + lambdaM * E) * inverseRate / primerOverRate;
    return {k * direction[0], 0.0, 0.0, k * direction[3], k * direction[4], lambdaM, theta};
}
