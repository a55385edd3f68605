/*
 * Turns NTFS run lists into cluster extents and, for one file-table record, gathers the runs of
 * its unnamed $DATA along with the other records its attribute list names as holding more extents.
 */
#include "platform/ntfs/runs.h"

#include <algorithm>

#include "platform/ntfs/attrs.h"

namespace fdsa::ntfs {

const char* decodeRuns(Bytes list, int64_t firstVcn, std::vector<MftRun>& out) {
  // Unsigned arithmetic: a crafted list may wrap around, which must not be undefined behaviour.
  uint64_t vcn = static_cast<uint64_t>(firstVcn), lcn = 0;
  size_t i = 0;
  while (i < list.size()) {
    const uint8_t h = le8(list, i);
    if (h == 0) break;
    // Low nibble: bytes of the length field; high nibble: bytes of the signed offset field, where
    // zero means a sparse extent.
    const size_t l = h & 0x0F, o = h >> 4;
    if (l == 0 || l > 8 || o > 8 || 1 + l + o > list.size() - i) return errBadRunList;
    uint64_t len = 0;
    for (size_t k = 0; k < l; ++k) len |= uint64_t{le8(list, i + 1 + k)} << (8 * k);
    if (o > 0) {
      uint64_t off = 0;
      for (size_t k = 0; k < o; ++k) off |= uint64_t{le8(list, i + 1 + l + k)} << (8 * k);
      if (o < 8 && (off >> (8 * o - 1)) & 1) off |= ~uint64_t{0} << (8 * o);  // sign extension
      // Each offset counts from the previous extent's lcn, so a one-byte 0xF0 steps back 16
      // clusters.
      lcn += off;
    }
    out.push_back({static_cast<int64_t>(vcn), o > 0 ? static_cast<int64_t>(lcn) : -1, static_cast<int64_t>(len)});
    vcn += len;
    i += 1 + l + o;
  }
  return nullptr;
}

DataRuns dataRuns(Bytes rec) {
  DataRuns d;
  // This record's own number, read at offset 44, so that a list entry pointing back here is not
  // queued.
  const uint64_t own = rec.size() >= 48 ? le32(rec, 44) : 0;
  walkAttrs(rec, [&](const Attr& a) {
    if (d.err || a.named()) return;
    if (a.type == typeAttributeList) {
      if (a.nonResident()) {
        d.err = errAttrListNonResident;
        return;
      }
      Bytes v;
      if (!a.value(v)) return;
      for (size_t pos = 0; v.size() - pos >= 26;) {
        const size_t len = le16(v, pos + 4);
        if (len < 26 || len > v.size() - pos) break;
        if (le32(v, pos) == typeData && le8(v, pos + 6) == 0) {
          // The low 48 bits of a reference are the record number.
          const uint64_t ref = le64(v, pos + 16) & low48;
          if (ref != own) d.more.push_back(ref);
        }
        pos += len;
      }
    } else if (a.type == typeData) {
      if (!a.nonResident() || a.b.size() < 64) {
        d.err = errMftDataMisplaced;
        return;
      }
      d.err = decodeRuns(a.runList(), static_cast<int64_t>(a.lowestVcn()), d.runs);
    }
  });
  // Ascending and without repeats, so that each extension record is read once.
  std::sort(d.more.begin(), d.more.end());
  d.more.erase(std::unique(d.more.begin(), d.more.end()), d.more.end());
  return d;
}

}  // namespace fdsa::ntfs
