#pragma once
// Where the file table lies on the volume, and which of its records are in use.
#include <optional>
#include <vector>

#include "base/error.h"
#include "scan/ntfs/buffer.h"
#include "platform/ntfs/runs.h"
#include "scan/ntfs/volume.h"

namespace fdsa::ntfs {

// The in-use bitmap of the file table, in a cluster-sized buffer of which `size` bytes count.
struct MftBitmap {
  AlignedBuffer buf;
  size_t size = 0;
  Bytes bytes() const { return {buf.data(), size}; }
};

struct MftMap {
  std::vector<MftRun> runs;  // sorted by vcn, without holes from VCN 0
  std::optional<MftBitmap> bitmap;
};

// The run map from record 0 and the records its attribute list names, and the bitmap.
Expected<MftMap> mftMap(NtfsVolume& v);

// The bitmap held by record 0; none when it cannot be had, which is not an error.
std::optional<MftBitmap> readBitmap(NtfsVolume& v, Bytes rec0);

// The largest bitmap read: 2^30 bytes cover 2^33 records, more than a table can hold.
inline constexpr int64_t maxBitmapBytes = int64_t{1} << 30;

}  // namespace fdsa::ntfs
