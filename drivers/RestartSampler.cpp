/*
 * Builds restart guesses from one generator. nextUniform joins two outputs into one uniform
 * number, nextDeviate turns pairs of uniforms into normal deviates, and nextGuess draws seven
 * deviates in a row, so every call advances the shared generator and saved-deviate state.
 */
#include "drivers/RestartSampler.hpp"

#include <cmath>

namespace {
constexpr double twoTo32 = 4294967296.0;
constexpr double twoToMinus64 = 1.0 / (twoTo32 * twoTo32);
} // namespace

double RestartSampler::nextUniform() {
    const double low = static_cast<double>(generator());
    const double high = static_cast<double>(generator());
    return (low + high * twoTo32) * twoToMinus64;
}

double RestartSampler::nextDeviate() {
    if (hasSavedDeviate) {
        hasSavedDeviate = false;
        return savedDeviate;
    }
    double y, z, s;
    do {
        y = 2.0 * nextUniform() - 1.0;
        z = 2.0 * nextUniform() - 1.0;
        s = y * y + z * z;
    } while (s >= 1.0 || s == 0.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    savedDeviate = z * f;
    hasSavedDeviate = true;
    return y * f;
}

RestartSampler::Guess RestartSampler::nextGuess() {
    Guess guess;
    for (int k = 0; k < 6; ++k)
        guess[k] = nextDeviate();
    guess[6] = (nextDeviate() + 1.0) * 0.5;
    return guess;
}
