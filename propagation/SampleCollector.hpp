#pragma once

#include "propagation/SampleSink.hpp"

#include <array>
#include <cstddef>
#include <vector>

// Keeps the samples of a propagation in memory, in the physical units of the samples, as the rows of one contiguous
// buffer: appending a sample is a copy of its row, with no allocation but the buffer's occasional growth. Samples of
// successive runs follow one another.
class SampleCollector final : public SampleSink {
public:
    void take(const TrajectorySample& sample) override;

    std::size_t size() const { return rows_.size() / sampleColumn::count; }
    double value(std::size_t sample, int column) const { return rows_[sample * sampleColumn::count + column]; }
    // Writes every column at once, size() values to each of `columns` (one destination per column, in column order):
    // one pass over the rows.
    void copyColumns(const std::array<double*, sampleColumn::count>& columns) const;

private:
    std::vector<double> rows_;
};
