#include "platform/ntfs/boot.h"

#include <cstring>

namespace fdsa::ntfs {

namespace {
bool powerOfTwo(int64_t v) { return v > 0 && (v & (v - 1)) == 0; }
}  // namespace

const char* decodeBoot(Bytes sector, BootSector& out) {
  out = {};
  if (sector.size() < 512 || std::memcmp(sector.data() + 3, "NTFS    ", 8) != 0) return errNoBootSector;
  const int64_t bps = le16(sector, 11);
  if (!powerOfTwo(bps) || bps < 256 || bps > 4096) return nullptr;
  out.sectorSize = bps;
  // Sectors per cluster: a plain count up to 128, or from 0xF4 on a negated power of two.
  const uint8_t spc = le8(sector, 13);
  int64_t sectors = 0;
  if (spc <= 0x80 && powerOfTwo(spc)) sectors = spc;
  else if (spc >= 0xF4) sectors = int64_t{1} << (256 - spc);
  out.cluster = sectors * bps;
  out.mftLcn = sle64(sector, 48);
  out.totalSectors = sle64(sector, 40);
  // Clusters per file record: a count, or when negative the record size is 2^-v bytes.
  const auto cpr = static_cast<int8_t>(le8(sector, 64));
  if (cpr > 0) out.recSize = cpr * out.cluster;
  else if (cpr < 0 && cpr >= -30) out.recSize = int64_t{1} << -cpr;
  return nullptr;
}

}  // namespace fdsa::ntfs
