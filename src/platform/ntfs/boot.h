#pragma once
// The NTFS boot sector: where the volume's own geometry is written. Windows hands the same facts
// out through a control call; elsewhere they are read from the first sector of the volume.
#include <cstdint>

#include "platform/ntfs/le.h"

namespace fdsa::ntfs {

struct BootSector {
  int64_t sectorSize = 0;
  int64_t cluster = 0;  // bytes per cluster; 0 when the field holds no valid value
  int64_t recSize = 0;  // bytes per file record; 0 when the field holds no valid value
  int64_t mftLcn = 0;
  int64_t totalSectors = 0;
};

inline constexpr char errNoBootSector[] = "no NTFS boot sector";

// Fills `out` from the first 512 bytes of a volume. Fails only when the sector does not name
// NTFS; fields out of range read as 0, so that the caller's geometry check turns them down.
const char* decodeBoot(Bytes sector, BootSector& out);

}  // namespace fdsa::ntfs
