#pragma once
// Run lists: where the clusters of a non-resident stream lie on the volume.
#include <cstdint>
#include <vector>

#include "platform/ntfs/le.h"

namespace fdsa::ntfs {

// One extent: `n` clusters of the stream from `vcn` lie on the volume from `lcn`; lcn -1 is a
// sparse extent, which reads as zeros.
struct MftRun {
  int64_t vcn = 0;
  int64_t lcn = 0;
  int64_t n = 0;
  bool operator==(const MftRun&) const = default;
};

inline constexpr char errBadRunList[] = "bad run list";
inline constexpr char errAttrListNonResident[] = "MFT attribute list not supported";
inline constexpr char errMftDataMisplaced[] = "MFT data is not where expected";

// Appends the runs of a run list to `out`, numbering clusters from firstVcn. Returns nullptr, or
// errBadRunList for a malformed list (runs decoded before the fault stay in `out`).
const char* decodeRuns(Bytes list, int64_t firstVcn, std::vector<MftRun>& out);

// The unnamed $DATA of one record of the file table ($MFT's own record or an extension of it).
struct DataRuns {
  std::vector<MftRun> runs;    // in the order met
  std::vector<uint64_t> more;  // further records that hold extents, ascending, no repeats
  const char* err = nullptr;
};
DataRuns dataRuns(Bytes rec);

}  // namespace fdsa::ntfs
