/*
 * Maps byte positions of a stream onto volume offsets through its sorted run list, one run at a
 * time, zero-filling sparse extents and reading the rest through readAt.
 */
#include "platform/ntfs/readruns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fdsa::ntfs {

Status readRuns(std::span<const MftRun> runs, int64_t clusterBytes, int64_t offset, MutBytes buf,
                FnRef<Status(MutBytes, int64_t)> readAt) {
  // 128-bit positions: run fields come from the disk and may be anything.
  __extension__ typedef __int128 Wide;
  if (clusterBytes <= 0) return fail("read past the MFT map");
  const Wide cluster = clusterBytes;
  Wide pos = offset;
  size_t done = 0;
  while (done < buf.size()) {
    const Wide vc = pos / cluster;
    // The run holding cluster vc is the last one whose vcn is at most vc; with runs at vcn 0 and
    // 10, vc 12 picks the second.
    auto it = std::upper_bound(runs.begin(), runs.end(), vc, [](Wide c, const MftRun& r) { return c < r.vcn; });
    if (it == runs.begin()) return fail("read past the MFT map");
    const MftRun& r = *(it - 1);
    const Wide runEnd = (Wide{r.vcn} + r.n) * cluster;
    if (r.n <= 0 || pos >= runEnd) return fail("read past the MFT map");
    const size_t piece = static_cast<size_t>(std::min<Wide>(runEnd - pos, static_cast<Wide>(buf.size() - done)));
    MutBytes part = buf.subspan(done, piece);
    if (r.lcn == -1) {
      std::memset(part.data(), 0, piece);
    } else {
      // Cluster 4096, run vcn 10 at lcn 500, pos 41000: at = 500*4096 + (41000 - 40960) = 2048040.
      const Wide at = Wide{r.lcn} * cluster + (pos - Wide{r.vcn} * cluster);
      if (at < 0 || at > INT64_MAX - static_cast<Wide>(piece)) return fail("unexpected end of volume");
      if (Status st = readAt(part, static_cast<int64_t>(at)); !st) return st;
    }
    pos += piece;
    done += piece;
  }
  return {};
}

}  // namespace fdsa::ntfs
