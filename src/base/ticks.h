#pragma once
// Times as file systems give them: 100 ns ticks since 1601-01-01 UTC (0 when unknown).
#include <cstdint>

#include "base/civil.h"

namespace fdsa {

inline constexpr int64_t ticksPerSecond = 10000000;
inline constexpr int64_t unixEpochIn1601Seconds = 11644473600;

// Unix seconds of a tick count; 0 for an unknown time, which a time past the last known date is
// too (ticks reach the year 30828). Every time read from a volume passes here.
inline int64_t unixSeconds(int64_t ticks1601) {
  return ticks1601 > 0 ? knownOrZero(ticks1601 / ticksPerSecond - unixEpochIn1601Seconds) : 0;
}

}  // namespace fdsa
