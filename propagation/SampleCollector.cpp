#include "propagation/SampleCollector.hpp"

#include <algorithm>
#include <utility>

namespace {
// Room for the first samples of a run that announced none; the block doubles whenever it is full.
constexpr std::size_t initialCapacity = 1024;
} // namespace

void SampleCollector::expect(std::size_t samples) {
    if (columns_.size + samples > columns_.stride)
        reallocate(columns_.size + samples);
}

void SampleCollector::take(const TrajectorySample& sample) {
    if (columns_.size == columns_.stride)
        reallocate(std::max(initialCapacity, 2 * columns_.stride));
    double* value = columns_.block.get() + columns_.size;
    for (int k = 0; k < sampleColumn::count; ++k, value += columns_.stride)
        *value = sample.values[k];
    ++columns_.size;
}

SampleCollector::Columns SampleCollector::release() {
    return std::exchange(columns_, Columns{});
}

void SampleCollector::reallocate(std::size_t capacity) {
    // NOTE: not value-initialised: every value is written by take before it is read.
    std::unique_ptr<double[]> block(new double[capacity * sampleColumn::count]);
    for (int k = 0; k < sampleColumn::count && columns_.size > 0; ++k) {
        const double* column = columns_.block.get() + k * columns_.stride;
        std::copy(column, column + columns_.size, block.get() + k * capacity);
    }
    columns_.block = std::move(block);
    columns_.stride = capacity;
}
