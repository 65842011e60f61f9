#include "drivers/RestartSampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST(RestartSampler, UniformsComeFromTheDefaultSeededTwisterTwoWordsAtATime) {
    // The standard fixes the 10000th output of a default-constructed mt19937; reaching it after 5000 uniforms shows
    // that each uniform takes exactly two words from an unseeded generator.
    RestartSampler sampler;
    for (int k = 0; k < 4999; ++k)
        sampler.nextUniform();
    std::mt19937 reference;
    reference.discard(9998);
    const double low = reference();
    EXPECT_EQ(reference(), 4123659995u);
    EXPECT_DOUBLE_EQ(sampler.nextUniform(), (low + 4123659995.0 * 4294967296.0) / 18446744073709551616.0);
}

TEST(RestartSampler, DeviatesAreStandardNormalAndReproducible) {
    RestartSampler sampler, again;
    const int count = 200000;
    double sum = 0.0, sumSquares = 0.0;
    for (int k = 0; k < count; ++k) {
        const double x = sampler.nextDeviate();
        EXPECT_EQ(x, again.nextDeviate());
        sum += x;
        sumSquares += x * x;
    }
    // Standard errors of the mean and of the variance are about 0.0022 and 0.0032 for this count.
    EXPECT_NEAR(sum / count, 0.0, 0.012);
    EXPECT_NEAR(sumSquares / count, 1.0, 0.016);
}

TEST(RestartSampler, GuessesTakeSixDeviatesThenAShiftedOneForTheLongitude) {
    RestartSampler sampler, deviates;
    const RestartSampler::Guess guess = sampler.nextGuess();
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(guess[k], deviates.nextDeviate());
    EXPECT_EQ(guess[6], (deviates.nextDeviate() + 1.0) * 0.5);
}
