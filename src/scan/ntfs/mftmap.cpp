/*
 * Finds where the file table lies on the volume, starting from record 0. mftMap gathers the data
 * runs of record 0 and of each further record listed in record 0's attribute list. It then sorts
 * them by VCN and requires them to cover the table from VCN 0 with no gaps. readBitmap takes the
 * in-use bitmap from record 0; if the bitmap cannot be read, map.bitmap stays empty instead of the
 * whole map failing.
 */
#include "scan/ntfs/mftmap.h"

#include <algorithm>
#include <cstring>

#include "platform/ntfs/attrs.h"

namespace fdsa::ntfs {

namespace {

// A resident bitmap is copied into an aligned buffer of exactly its size. A nonresident one is
// read from disk through its own runs.
std::optional<MftBitmap> bitmapOf(NtfsVolume& v, const Attr& a) {
  MftBitmap bm;
  if (!a.nonResident()) {
    Bytes val;
    if (!a.value(val)) return std::nullopt;
    bm.buf = AlignedBuffer(val.size());
    if (!val.empty()) std::memcpy(bm.buf.data(), val.data(), val.size());
    bm.size = val.size();
    return bm;
  }
  // Shorter attributes lack the nonresident header fields read below, and an extent starting past
  // VCN 0 is not the whole bitmap.
  if (a.b.size() < 64 || a.lowestVcn() != 0) return std::nullopt;
  std::vector<MftRun> runs;
  if (decodeRuns(a.runList(), 0, runs)) return std::nullopt;
  const int64_t size = a.dataSize();
  if (size < 1 || size > maxBitmapBytes) return std::nullopt;
  // A whole number of clusters, so that every read is cluster-sized.
  const int64_t clusters = (size + v.cluster - 1) / v.cluster;
  bm.buf = AlignedBuffer(static_cast<size_t>(clusters * v.cluster));
  if (!readStream(v, runs, 0, bm.buf.span())) return std::nullopt;
  // Only the first `size` bytes count: a 5000-byte bitmap with 4096-byte clusters reads 8192 bytes
  // and keeps size 5000.
  bm.size = static_cast<size_t>(size);
  return bm;
}

}  // namespace

std::optional<MftBitmap> readBitmap(NtfsVolume& v, Bytes rec0) {
  std::optional<MftBitmap> found;
  walkAttrs(rec0, [&](const Attr& a) {
    // A bitmap that fails to read leaves `found` empty, so a later unnamed bitmap attribute is
    // still tried.
    if (!found && a.type == typeBitmap && !a.named()) found = bitmapOf(v, a);
  });
  return found;
}

Expected<MftMap> mftMap(NtfsVolume& v) {
  auto rec0 = v.record(0);
  if (!rec0) return std::unexpected(rec0.error());
  DataRuns first = dataRuns(*rec0);
  if (first.err) return fail(first.err);
  MftMap map;
  map.runs = std::move(first.runs);
  map.bitmap = readBitmap(v, *rec0);
  for (uint64_t n : first.more) {
    auto rec = v.record(n);
    if (!rec) return std::unexpected(rec.error());
    DataRuns more = dataRuns(*rec);
    if (more.err) return fail(more.err);
    map.runs.insert(map.runs.end(), more.runs.begin(), more.runs.end());
  }
  // Runs from extension records may arrive out of order; the sort puts them in VCN order before
  // the coverage check.
  std::stable_sort(map.runs.begin(), map.runs.end(), [](const MftRun& x, const MftRun& y) { return x.vcn < y.vcn; });
  int64_t next = 0;  // clusters covered so far
  for (const MftRun& r : map.runs) {
    // Each run must start where the previous one ended: runs covering 0–9 and 10–14 pass, while a
    // next run starting at 16 fails. The addition is checked for overflow.
    if (r.vcn != next || r.n < 0 || __builtin_add_overflow(next, r.n, &next)) return fail("gap in the MFT map");
  }
  __extension__ typedef __int128 Wide;
  // A 128-bit product, so cluster count times cluster size cannot overflow before it is compared
  // with the valid length.
  if (Wide{next} * v.cluster < v.valid) return fail("MFT map shorter than the MFT");
  return map;
}

}  // namespace fdsa::ntfs
