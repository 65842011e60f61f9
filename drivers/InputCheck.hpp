#pragma once

struct LtProblemDefinition;
struct LtProblemContext;

// Refuses, before any computation, the inputs that no solve or propagation can use: a thrust, exhaust velocity, mass
// or gravitational parameter that is not finite and positive, a relative tolerance that is not finite and positive or
// is looser than loosestTolerance,
// orbits that equinoctial elements cannot hold (not elliptic, or exactly retrograde and equatorial, where the
// inclination vector is infinite), a start epoch that is not finite, or with eclipses on not a date the Sun's formula
// covers, a minimum-propellant objective without a finite positive duration, and, when the guess is used, costates
// that are not finite. A propagation uses neither the target nor the tolerance of the solver. Throws
// std::invalid_argument with a one-line message naming the value.
enum class InputUse { solve, propagation };

// Loosest relative tolerance of the shooting equations a solve accepts: beyond it the costates, and with them the
// steering and the time of flight, would not be right to three digits.
constexpr double loosestTolerance = 1e-3;

void checkInputs(const LtProblemDefinition& definition, const LtProblemContext& context, InputUse use);
