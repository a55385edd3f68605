#include "scan/ntfs/plan.h"

#include <algorithm>

namespace fdsa::ntfs {

std::vector<MftSpan> readPlan(std::optional<Bytes> bitmap, int64_t count, int64_t gap, int64_t per) {
  std::vector<MftSpan> spans;
  if (!bitmap) {
    spans.push_back({0, count});
    return spans;
  }
  const Bytes bm = *bitmap;
  per = std::clamp<int64_t>(per, 1, std::max<int64_t>(count, 1));  // keeps the rounding below in range
  // Nothing past the bitmap is in use, so the scan never needs to go further than its end.
  const int64_t limit = std::min<int64_t>(count, static_cast<int64_t>(std::min<uint64_t>(bm.size(), INT64_MAX / 8) * 8));
  int64_t b = 0;
  while (b < limit) {
    if ((b & 7) == 0 && bm[static_cast<size_t>(b >> 3)] == std::byte{0}) {
      b += 8;
      continue;
    }
    if (!recordInUse(bm, b)) {
      ++b;
      continue;
    }
    const int64_t start = b - b % per;
    int64_t last = b, unused = 0;
    for (int64_t x = b + 1; x < count && unused < gap; ++x) {
      if (recordInUse(bm, x)) {
        last = x;
        unused = 0;
      } else {
        ++unused;
      }
    }
    const int64_t end = std::min(count, (last / per + 1) * per);
    if (!spans.empty() && spans.back().end >= start) spans.back().end = end;
    else spans.push_back({start, end});
    b = end;
  }
  return spans;
}

}  // namespace fdsa::ntfs
