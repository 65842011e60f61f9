#pragma once

#include "dynamics/CanonicalUnits.hpp"
#include "problem/UnitRecord.hpp"

// The unit record of a solve or a propagation in these canonical units: the five, then the seconds per unit of the
// ε-scaled time.
UnitRecord unitRecord(const CanonicalUnits& units);

// The canonical units of a unit record: its first five.
CanonicalUnits canonicalUnits(const UnitRecord& scales);
