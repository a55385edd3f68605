#pragma once
// One NTFS volume opened for the fast scan: its geometry, single records fetched through the file
// system, and reads of the volume and of a stream through its run map.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/volume.h"
#include "base/error.h"
#include "base/fnref.h"
#include "platform/ntfs/le.h"
#include "platform/ntfs/readruns.h"

namespace fdsa::ntfs {

struct NtfsVolume {
  std::unique_ptr<platform::RawVolume> h;
  int64_t cluster = 0;   // bytes per cluster
  int64_t recSize = 0;   // bytes per file record
  int64_t valid = 0;     // valid length of the file table; valid / recSize records
  int64_t startLcn = 0;  // for information: the map is always taken from record 0

  // File record n, repaired; for record 0 and the records that extend it.
  Expected<std::vector<std::byte>> record(uint64_t n);
  // Fills the whole buffer from the volume at `offset`.
  Status readAt(MutBytes buf, int64_t offset);
  void close() { h.reset(); }
};

// Opens a device by name, or a volume already open (tests hand in volumes held in memory).
Expected<NtfsVolume> openNTFS(const std::string& device);
Expected<NtfsVolume> openNTFS(std::unique_ptr<platform::RawVolume> raw);

// readRuns on the volume.
Status readStream(NtfsVolume& v, std::span<const MftRun> runs, int64_t offset, MutBytes buf);

}  // namespace fdsa::ntfs
