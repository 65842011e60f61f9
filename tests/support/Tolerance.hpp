#pragma once

#include <gtest/gtest.h>

#include <cmath>

// |actual − expected| ≤ absolute + relative·|expected|: one mixed tolerance for values of any magnitude.
inline ::testing::AssertionResult nearMixed(double actual, double expected, double absolute, double relative) {
    const double bound = absolute + relative * std::fabs(expected);
    if (std::fabs(actual - expected) <= bound)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual " << actual << " expected " << expected << " differ by "
                                         << std::fabs(actual - expected) << " > " << bound;
}
