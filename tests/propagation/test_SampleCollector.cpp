// The samples kept in memory: every value in its column, whether or not the run announced how many samples come.
#include "propagation/SampleCollector.hpp"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// A sample whose values say where they belong: sample i, column k holds 1000 i + k.
TrajectorySample numberedSample(std::size_t i) {
    TrajectorySample sample;
    for (int k = 0; k < sampleColumn::count; ++k)
        sample.values[k] = 1000.0 * static_cast<double>(i) + k;
    return sample;
}

void expectNumbered(const SampleCollector::Columns& columns, std::size_t count, const char* where) {
    ASSERT_EQ(columns.size, count) << where;
    ASSERT_GE(columns.stride, count) << where;
    for (int k = 0; k < sampleColumn::count; ++k)
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(columns.block[k * columns.stride + i], 1000.0 * static_cast<double>(i) + k) << where;
}

// Announced exactly, announced too few (the block grows past the announcement), not announced at all (it grows from
// nothing), and two runs one after the other, each announcing its own samples.
TEST(SampleCollector, KeepsEverySampleInItsColumn) {
    struct Case {
        const char* name;
        std::size_t announced; // by each run
        std::size_t perRun;
        int runs;
    };
    for (const Case& c : {Case{"announced", 300, 300, 1}, Case{"too few announced", 100, 2500, 1},
                          Case{"none announced", 0, 5000, 1}, Case{"two runs", 40, 40, 2}}) {
        SampleCollector samples;
        std::size_t i = 0;
        for (int run = 0; run < c.runs; ++run) {
            if (c.announced > 0)
                samples.expect(c.announced);
            for (std::size_t n = 0; n < c.perRun; ++n)
                samples.take(numberedSample(i++));
        }
        ASSERT_EQ(samples.size(), i) << c.name;
        EXPECT_EQ(samples.value(i - 1, sampleColumn::OUT_OF_PLANE_ANGLE),
                  1000.0 * static_cast<double>(i - 1) + sampleColumn::OUT_OF_PLANE_ANGLE)
            << c.name;
        expectNumbered(samples.release(), i, c.name);
        EXPECT_EQ(samples.size(), 0u) << c.name;
    }
}

} // namespace
