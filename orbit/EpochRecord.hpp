#pragma once

#include <cstdint>

// An epoch carried along with an orbit. Only the Julian day is meaningful; the time scale tag is always 0.
struct EpochRecord {
    std::uint64_t scaleTag = 0;
    double julianDay = 0.0;
};
