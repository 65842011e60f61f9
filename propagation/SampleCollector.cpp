#include "propagation/SampleCollector.hpp"

void SampleCollector::take(const TrajectorySample& sample) {
    rows_.insert(rows_.end(), sample.values.begin(), sample.values.end());
}

void SampleCollector::copyColumns(const std::array<double*, sampleColumn::count>& columns) const {
    const std::size_t samples = size();
    const double* row = rows_.data();
    for (std::size_t i = 0; i < samples; ++i, row += sampleColumn::count)
        for (int k = 0; k < sampleColumn::count; ++k)
            columns[k][i] = row[k];
}
