#pragma once

#include "propagation/SampleSink.hpp"

#include <array>
#include <cstddef>
#include <vector>

// Keeps the samples of a propagation in memory, one column of numbers per quantity, in the physical units of the
// samples. Samples of successive runs follow one another.
class SampleCollector final : public SampleSink {
public:
    static constexpr int columnCount = 21;
    // Names of the columns, in order: time (days), the equinoctial elements (a in metres, the true longitude swept in
    // radians), the mass (kg), the seven costates, the thrust level, the command (uT, uN, uW) and its angles in
    // degrees. Without a control law the command columns hold NaN.
    static const std::array<const char*, columnCount> columnNames;

    void take(const TrajectorySample& sample) override;

    std::size_t size() const { return columns_[0].size(); }
    const std::vector<double>& column(int index) const { return columns_[index]; }

private:
    std::array<std::vector<double>, columnCount> columns_;
};
