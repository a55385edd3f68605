#pragma once
// Which ranges of the file table to read: records in use, in whole clusters, with short runs of
// unused records read through so that reads stay long.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ntfs/le.h"

namespace fdsa::ntfs {

// Records first (inclusive) to end (exclusive).
struct MftSpan {
  int64_t first = 0;
  int64_t end = 0;
  bool operator==(const MftSpan&) const = default;
};

// Bit i % 8 of byte i / 8 set: record i is in use; records beyond the bitmap are not.
inline bool recordInUse(Bytes bitmap, int64_t i) {
  const auto byte = static_cast<size_t>(i >> 3);
  return byte < bitmap.size() && ((static_cast<unsigned>(bitmap[byte]) >> (i & 7)) & 1);
}

// Without a bitmap the whole table is one span. `gap` unused records in a row end a span;
// `per` records make one cluster.
std::vector<MftSpan> readPlan(std::optional<Bytes> bitmap, int64_t count, int64_t gap, int64_t per);

}  // namespace fdsa::ntfs
