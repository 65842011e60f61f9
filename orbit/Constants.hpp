#pragma once

// Mathematical and physical constants shared by the layers.
namespace constants {
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;
constexpr double degree = pi / 180.0; // radians per degree
constexpr double secondsPerDay = 86400.0;
// Standard gravity, m/s²: turns a specific impulse in seconds into an exhaust velocity.
constexpr double standardGravity = 9.80665;
} // namespace constants
