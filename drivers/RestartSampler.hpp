#pragma once

#include <array>
#include <random>

// Draws the random starting points of the multi-start solve. Every sampler starts from the same seed, so the
// sequence of restarts is the same for every solve and can be reproduced outside this program: a uniform number takes
// two 32-bit Mersenne-twister outputs, U = (u1 + u2·2³²)/2⁶⁴, and the normal deviates come from the polar method,
// which yields them in pairs and hands out the second one on the next call.
class RestartSampler {
public:
    using Guess = std::array<double, 7>;

    // λa, λex, λey, λhx, λhy, λm as standard normal deviates, then θ = (deviate + 1)/2.
    Guess nextGuess();
    double nextDeviate();
    double nextUniform();

private:
    std::mt19937 generator; // default seed 5489
    double savedDeviate = 0.0;
    bool hasSavedDeviate = false;
};
