/*
 * Refuses unusable problem inputs before any solve or propagation, throwing std::invalid_argument
 * at the first bad value with a one-line message. checkInputs runs a fixed sequence: propulsion,
 * masses and μ, the initial orbit, then the epoch. For a solve it adds the objective's own rules,
 * the tolerance and the target orbit, and last comes the costate guess whenever it will be used.
 * Messages are built through formatted, whose format takes one name and one number.
 */
#include "drivers/InputCheck.hpp"

#include "drivers/Objective.hpp"

#include "orbit/Constants.hpp"
#include "orbit/SunDirection.hpp"

#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using constants::pi;

// The format must hold exactly one %s followed by one floating conversion; longer messages are cut
// to 159 characters.
std::string formatted(const char* format, const char* name, double value) {
    char text[160];
    std::snprintf(text, sizeof text, format, name, value);
    return text;
}

void requirePositive(const char* name, double value, const char* unit) {
    // The negated conjunction refuses NaN, which fails every comparison, as well as zero, negative
    // and infinite values.
    if (!(std::isfinite(value) && value > 0.0)) {
        const std::string format = std::string("%s must be finite and positive, got %g ") + unit;
        throw std::invalid_argument(formatted(format.c_str(), name, value));
    }
}

void requireOrbit(const char* name, const State& state) {
    // Elements are checked first, so a NaN or infinite element is reported as such and not through
    // the eccentricity test.
    for (double element : state.equinoctialA) {
        if (!std::isfinite(element))
            throw std::invalid_argument(std::string(name) + " has elements that are not finite");
    }
    const double e = state.getEccentricity();
    // Negated tests also refuse NaN; a non-positive semi-major axis and any eccentricity of 1 or
    // more are refused.
    if (!(state.getSma() > 0.0) || !(e >= 0.0 && e < 1.0))
        throw std::invalid_argument(formatted("%s must be an ellipse, got eccentricity %g", name, e));
    // tan(i/2) grows without bound towards 180°: the averaged equations cannot be integrated there.
    if (!(std::tan(0.5 * state.getInclination()) < 1e8) || state.getInclination() >= pi)
        throw std::invalid_argument(std::string(name) +
                                    " is retrograde and equatorial (inclination 180 deg), which equinoctial elements "
                                    "cannot represent");
}

// The start epoch places the Sun; only eclipses need it, but a value that is not finite is an error whatever the use.
void requireEpoch(const LtProblemDefinition& definition) {
    if (!std::isfinite(definition.epoch))
        throw std::invalid_argument(formatted("%s must be finite, got %g (Julian date)", "epoch", definition.epoch));
    // A non-positive epoch is refused only when eclipses are on; without them the epoch is never
    // used.
    if (definition.eclipses && !(definition.epoch > 0.0))
        throw std::invalid_argument("eclipses need the start epoch: set epoch (a Julian date)");
    // The Sun's formula holds only for a few centuries around 2000.
    if (definition.eclipses && !sunDirectionCovers(definition.epoch))
        throw std::invalid_argument(
            formatted("%s %.10g (Julian date) is outside the span of the Sun's position for eclipses, ", "epoch",
                      definition.epoch) +
            sunDirectionSpan());
}

} // namespace

// Checks shared by both uses come first; a propagation never reaches the tolerance or the target
// orbit.
void checkInputs(const LtProblemDefinition& definition, const LtProblemContext& context, InputUse use) {
    const SpacecraftData& spacecraft = definition.spacecraft;
    requirePositive("thrust", spacecraft.propulsion.Fth, "N");
    requirePositive("exhaust velocity (g0 Isp)", spacecraft.propulsion.g0Isp, "m/s");
    requirePositive("spacecraft mass", spacecraft.mass, "kg");
    requirePositive("initial mass", definition.state0.mass, "kg");
    requirePositive("mu", definition.mu, "m^3/s^2");
    requireOrbit("the initial orbit", definition.state0);
    requireEpoch(definition);
    if (use == InputUse::solve)
        objectiveOf(definition).checkInputs(definition);
    if (use == InputUse::solve) {
        requirePositive("rTol", context.rTol, "");
        // rTol passes only when it is finite, positive and at most 1e-3; for example, 1e-2 is
        // refused.
        if (context.rTol > loosestTolerance)
            throw std::invalid_argument(formatted("%s %g is looser than 1e-3: the costates would not be right to three "
                                                  "digits",
                                                  "rTol", context.rTol));
        requireOrbit("the target orbit", definition.statef);
    }
    // The guess is checked when a propagation integrates it, or when a solve starts from it
    // instead of the automatic guess.
    if (use == InputUse::propagation || !context.automaticGuess) {
        for (double value : context.initguess) {
            if (!std::isfinite(value))
                throw std::invalid_argument("the costate guess has values that are not finite");
        }
        if (!std::isfinite(context.initguess_duration))
            throw std::invalid_argument("the final-longitude guess is not finite");
    }
}
