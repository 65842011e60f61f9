#include "drivers/ModelValidity.hpp"

#include "drivers/Objective.hpp"

#include "orbit/Constants.hpp"
#include "orbit/EquinoctialFrame.hpp"

#include "control/EdelbaumGuess.hpp"
#include "control/GaussLegendreQuad24.hpp"
#include "problem/LtProblemDefinition.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using constants::pi;
using constants::twoPi;
using namespace modelvalidity;

constexpr double daysPerYear = 365.25;
constexpr double secondsPerYear = daysPerYear * constants::secondsPerDay;
// Newton's constant of gravitation, m³/(kg·s²) (CODATA 2018): with μ and the radius, the body's mean density.
constexpr double gravitationalConstant = 6.6743e-11;
// Densest mean density a central body is taken to have, kg/m³: twenty times the Earth's, the densest planet's
// (5514). A radius in kilometres read as metres makes a body 1e9 times denser.
constexpr double densestBody = 1e5;
constexpr double metresPerKm = 1000.0;
// Mean over a revolution of √(1 + 3·cos² L): on a near-circular orbit the thrust that turns the eccentricity vector
// fastest along a fixed direction changes it at (f/v)·√(1 + 3·cos² L), so the increment of an eccentricity change Δe
// is Δe·v divided by this mean.
constexpr double eccentricityChangeRate = 1.5419644251900404;

// The elements an estimate needs of an orbit record: a, the eccentricity vector and the plane.
struct OrbitShape {
    double a, ex, ey, hx, hy;

    double eccentricity() const { return std::hypot(ex, ey); }
    double inclination() const { return 2.0 * std::atan(std::hypot(hx, hy)); }
    double apocentre() const { return a * (1.0 + eccentricity()); }
    // Argument of pericentre: the longitude of pericentre less the node.
    double pericentreArgument() const { return std::atan2(ey, ex) - std::atan2(hy, hx); }
};

OrbitShape shapeOf(const State& state) {
    const State::Elements& e = state.equinoctialA;
    return {e[0], e[1], e[2], e[3], e[4]};
}

double angleBetweenPlanes(const OrbitShape& a, const OrbitShape& b) {
    const Vector3 w0 = equinoctialFrame(a.hx, a.hy).w;
    const Vector3 w1 = equinoctialFrame(b.hx, b.hy).w;
    const double c = w0[0] * w1[0] + w0[1] * w1[1] + w0[2] * w1[2];
    return std::acos(std::clamp(c, -1.0, 1.0));
}

// The plane and eccentricity changes a terminal constraint imposes, as far as an estimate sees them.
struct ImposedChanges {
    double planeAngle = 0.0;
    double eccentricity = 0.0;
};

ImposedChanges imposedChanges(TerminalConstraintType type, const OrbitShape& from, const OrbitShape& to) {
    const double inclinationChange = std::fabs(to.inclination() - from.inclination());
    const double eccentricityChange = std::fabs(to.eccentricity() - from.eccentricity());
    switch (type) {
    case C_ENERGY:
        return {};
    case C_ORBIT:
        return {angleBetweenPlanes(from, to), std::hypot(to.ex - from.ex, to.ey - from.ey)};
    case C_SMA_ECC_INC:
        return {inclinationChange, eccentricityChange};
    case C_SMA_ECC_INC_AOP: {
        // The eccentricity vector turns within the plane to the imposed argument of pericentre.
        const double w0 = from.pericentreArgument(), w1 = to.pericentreArgument();
        const double e0 = from.eccentricity(), e1 = to.eccentricity();
        return {inclinationChange,
                std::hypot(e1 * std::cos(w1) - e0 * std::cos(w0), e1 * std::sin(w1) - e0 * std::sin(w0))};
    }
    case C_SMA_ECC_INC_RAAN:
        return {angleBetweenPlanes(from, to), eccentricityChange};
    }
    return {angleBetweenPlanes(from, to), std::hypot(to.ex - from.ex, to.ey - from.ey)};
}

std::string format(const char* pattern, double value) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A count of revolutions as a message gives it: one decimal, or one significant digit below one.
std::string revolutionsText(double revolutions) {
    return format(revolutions >= 1.0 ? "%.1f" : "%.1g", revolutions);
}

// An input a refusal may name: how a message shows it, the mistake of unit it may hold and the problem without it.
struct Suspect {
    std::string shown;    // "thrust 350 N"
    std::string question; // "is the thrust in mN?"
    std::function<void(LtProblemDefinition&)> mend;
};

std::vector<Suspect> suspectsOf(const LtProblemDefinition& definition, InputNames names) {
    const bool api = names == InputNames::api;
    const double thrust = definition.spacecraft.propulsion.Fth;
    const double mass = definition.state0.mass;
    std::vector<Suspect> suspects;
    suspects.push_back({api ? format("mu_m3s2 %g", definition.mu) : format("mu %g m^3/s^2", definition.mu),
                        api ? "is mu_m3s2 in km^3/s^2?" : "is mu in km^3/s^2?",
                        [](LtProblemDefinition& d) { d.mu *= 1e9; }});
    suspects.push_back({api ? format("thrust_N %g", thrust) : format("thrust %g N", thrust), "is the thrust in mN?",
                        [](LtProblemDefinition& d) { d.spacecraft.propulsion.Fth /= 1e3; }});
    suspects.push_back({api ? format("mass_kg %g", mass) : format("mass %g kg", mass), "is the mass in tonnes?",
                        [](LtProblemDefinition& d) { d.state0.mass *= 1e3; }});
    if (api) {
        // The API takes orbits in km; a length typed in metres makes an orbit a thousand times too large.
        const auto shrink = [](State& state) { state.equinoctialA[0] /= 1e3; };
        suspects.push_back({format("initial a_km %g", definition.state0.equinoctialA[0] / metresPerKm),
                            "are the initial orbit's lengths in metres?",
                            [shrink](LtProblemDefinition& d) { shrink(d.state0); }});
        suspects.push_back({format("target a_km %g", definition.statef.equinoctialA[0] / metresPerKm),
                            "are the target orbit's lengths in metres?",
                            [shrink](LtProblemDefinition& d) { shrink(d.statef); }});
    }
    return suspects;
}

// The verdict of an estimate, its message led by `shown` (the input it names), or for the propellant by
// `propellantShown` when not empty.
ValidityVerdict verdictOf(const TransferEstimate& estimate, const std::string& shown,
                          const std::string& propellantShown = "") {
    const double years = estimate.burnTime / secondsPerYear;
    if (!(years <= longestMissionYears))
        return {Validity::refused, shown + format(" gives about %.3g years of flight", years) +
                                       format(" (Edelbaum's estimate, %.4g m/s): ", estimate.deltaV) +
                                       format("no mission lasts more than %g years", longestMissionYears)};
    if (estimate.finalMassShare < leastFinalMassShare)
        return {Validity::refused,
                (propellantShown.empty() ? shown : propellantShown) +
                    format(" leaves less than %g %% of the mass", 100.0 * leastFinalMassShare) +
                    format(" after the %.4g m/s of the transfer (Edelbaum's estimate)", estimate.deltaV)};
    if (estimate.revolutions < refusedRevolutions)
        return {Validity::refused, shown + " gives " + revolutionsText(estimate.revolutions) +
                                       " revolutions: the averaged model needs many"};
    const std::string ratio =
        format(" gives a thrust acceleration %.2g times the local gravity", estimate.accelerationRatio);
    if (estimate.accelerationRatio > refusedAccelerationRatio)
        return {Validity::refused, shown + ratio + ": the averaged model needs it small"};
    if (estimate.revolutions < doubtfulRevolutions)
        return {Validity::doubtful,
                shown + " gives about " + revolutionsText(estimate.revolutions) +
                    format(" revolutions: the averaged model is approximate below %g", doubtfulRevolutions)};
    if (estimate.accelerationRatio > doubtfulAccelerationRatio)
        return {Validity::doubtful,
                shown + ratio + format(": the averaged model is approximate above %g", doubtfulAccelerationRatio)};
    return {};
}

// Why the central body's radius cannot be, when its mean density from μ says so (a radius of 0 is a body of no size,
// which scripts may leave): empty otherwise.
std::string bodyFault(const LtProblemDefinition& definition, InputNames names) {
    const double radius = definition.radius;
    if (!(radius > 0.0) || !(definition.mu > 0.0))
        return {};
    const auto density = [&](double r) { return 3.0 * definition.mu / (4.0 * pi * gravitationalConstant * r * r * r); };
    if (density(radius) <= densestBody)
        return {};
    const bool api = names == InputNames::api;
    const std::string shown = api ? format("radius_km %g", radius / metresPerKm) : format("radius %g m", radius);
    std::string message = shown + format(" gives the central body a mean density of %.2g kg/m^3", density(radius)) +
                          format(" (with mu %g m^3/s^2): no planet or moon is denser than ", definition.mu) +
                          format("%g", densestBody);
    if (!api && density(radius * metresPerKm) <= densestBody)
        message += "; is the radius in km?";
    return message;
}

} // namespace

TransferEstimate estimateTransfer(const LtProblemDefinition& definition) {
    const double mu = definition.mu;
    const double thrust = definition.spacecraft.propulsion.Fth;
    const double exhaustVelocity = definition.spacecraft.propulsion.g0Isp;
    const double initialMass = definition.state0.mass;
    const OrbitShape from = shapeOf(definition.state0), to = shapeOf(definition.statef);

    const double v0 = std::sqrt(mu / from.a), v1 = std::sqrt(mu / to.a);
    const ImposedChanges changes = imposedChanges(definition.constraintType, from, to);
    // Semi-major axis and plane by Edelbaum; the eccentricity at the mean of the two circular velocities.
    const double planeDeltaV = edelbaumDeltaV(v0, v1, changes.planeAngle);
    const double shapeDeltaV = changes.eccentricity * 0.5 * (v0 + v1) / eccentricityChangeRate;
    const double deltaV = std::hypot(planeDeltaV, shapeDeltaV);

    TransferEstimate estimate;
    estimate.deltaV = deltaV;
    estimate.finalMassShare = std::exp(-deltaV / exhaustVelocity);
    // Rocket equation at constant thrust: dσ = F/m dt with m = m0·exp(−σ/c).
    estimate.burnTime = initialMass * exhaustVelocity * -std::expm1(-deltaV / exhaustVelocity) / thrust;
    // Revolutions ∫ n dt / 2π along Edelbaum's velocity profile v² = v0² − 2·v0·σ·cos β0 + σ² of the plane part,
    // spread over the whole increment; n = v³/μ on the circular orbit of velocity v.
    const double beta0 =
        std::atan2(std::sin(0.5 * pi * changes.planeAngle), v0 / v1 - std::cos(0.5 * pi * changes.planeAngle));
    const auto& nodes = GaussLegendreQuad24::ruleNodes();
    const auto& weights = GaussLegendreQuad24::ruleWeights();
    double revolutions = 0.0;
    for (int j = 0; j < GaussLegendreQuad24::pointCount; ++j) {
        const double share = 0.5 * (1.0 + nodes[j]);
        const double sigma = share * planeDeltaV;
        const double v = std::sqrt(std::max(0.0, v0 * v0 - 2.0 * v0 * sigma * std::cos(beta0) + sigma * sigma));
        const double mass = initialMass * std::exp(-share * deltaV / exhaustVelocity);
        revolutions += weights[j] * v * v * v / mu * mass / thrust;
    }
    estimate.revolutions = revolutions * deltaV / twoPi; // the weights sum to 1
    const double radius = std::max(from.apocentre(), to.apocentre());
    estimate.accelerationRatio = thrust / initialMass * radius * radius / mu;
    return estimate;
}

ValidityVerdict assessProblem(const LtProblemDefinition& definition, InputNames names) {
    if (const std::string fault = bodyFault(definition, names); !fault.empty())
        return {Validity::refused, fault};
    // An imposed time of flight is measured as the estimated one is (in days: a huge one stays finite).
    const double imposedYears = objectiveOf(definition).imposedDurationDays(definition) / daysPerYear;
    if (imposedYears > longestMissionYears)
        return {Validity::refused, format(names == InputNames::api ? "duration_days %g" : "duration %g days",
                                          definition.transferDuration) +
                                       format(" is about %.3g years of flight: ", imposedYears) +
                                       format("no mission lasts more than %g years", longestMissionYears)};
    const std::vector<Suspect> suspects = suspectsOf(definition, names);
    // The thrust leads the message when no single mistake of unit explains it, the specific impulse when the
    // propellant runs out.
    const std::string& lead = suspects[1].shown;
    const double isp = definition.spacecraft.propulsion.g0Isp / constants::standardGravity;
    const std::string impulse = names == InputNames::api ? format("isp_s %g", isp) : format("Isp %g s", isp);
    ValidityVerdict verdict = verdictOf(estimateTransfer(definition), lead, impulse);
    if (verdict.validity != Validity::refused)
        return verdict;
    for (const Suspect& suspect : suspects) {
        LtProblemDefinition mended = definition;
        suspect.mend(mended);
        if (verdictOf(estimateTransfer(mended), suspect.shown).validity == Validity::valid)
            return {Validity::refused,
                    verdictOf(estimateTransfer(definition), suspect.shown).message + "; " + suspect.question};
    }
    return verdict;
}

ValidityVerdict assessSolution(double revolutions) {
    if (revolutions < refusedRevolutions)
        return {Validity::refused, "the transfer found takes " + revolutionsText(revolutions) +
                                       " revolutions: the averaged model needs many"};
    if (revolutions < doubtfulRevolutions)
        return {Validity::doubtful,
                "the transfer found takes " + revolutionsText(revolutions) +
                    format(" revolutions: the averaged model is approximate below %g", doubtfulRevolutions)};
    return {};
}
