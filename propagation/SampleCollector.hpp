#pragma once

#include "propagation/SampleSink.hpp"

#include <cstddef>
#include <memory>

// Keeps the samples of a propagation in memory, in the physical units and the order of the sample columns: one
// contiguous column per quantity, all of them in one block that is allocated once for the samples a run announces
// and that can be handed over without copying. Samples of successive runs follow one another.
class SampleCollector final : public SampleSink {
public:
    // The storage of the samples: column k is the `size` values from `block.get() + k * stride`.
    struct Columns {
        std::unique_ptr<double[]> block;
        std::size_t size = 0;
        std::size_t stride = 0;
    };

    void expect(std::size_t samples) override;
    void take(const TrajectorySample& sample) override;

    std::size_t size() const { return columns_.size; }
    double value(std::size_t sample, int column) const { return columns_.block[column * columns_.stride + sample]; }
    // Hands the storage over; the collector is left empty.
    Columns release();

private:
    // Moves the columns to a block with room for `capacity` samples each.
    void reallocate(std::size_t capacity);

    Columns columns_;
};
