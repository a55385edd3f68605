/*
 * Runs the fast scan from start to finish. scanMFT finds the device and the record number of the
 * scanned folder, then opens the volume. scanVolume then maps the file table, plans which record
 * ranges to read, and reads and parses them into a zeroed record table. After that it folds
 * extension parts into their base entries and builds the tree. FastScanTimes is filled phase by
 * phase. While records are read, the Estimating guard keeps the sink in its estimating state and
 * supplies the counters the reader adds to.
 */
#include "scan/ntfs/fastscan.h"

#include <algorithm>

#include "platform/volume.h"
#include "scan/ntfs/build.h"
#include "scan/ntfs/mftmap.h"
#include "scan/ntfs/plan.h"
#include "scan/ntfs/reader.h"
#include "scan/ntfs/volume.h"

namespace fdsa::ntfs {

namespace {

// Passed to readPlan as the number of unused records in a row that ends a read span, so shorter
// holes are read through.
constexpr int64_t planGap = 256;
// scanVolume refuses larger tables before allocating, which also keeps the root number in range
// when it is narrowed for buildFromMFT.
constexpr uint64_t maxRecords = 4294967295;  // record numbers are kept in 32 bits

using Clock = std::chrono::steady_clock;

// Progress shows the records read until the tree is built and its files are counted.
struct Estimating {
  // beginEstimate hands out the counters that the reader's hooks add to. The destructor ends the
  // estimate on every return after the read, including errors and cancellation.
  explicit Estimating(ScanSink& s) : sink(s), counts(s.beginEstimate()) {}
  ~Estimating() { sink.endEstimate(); }
  ScanSink& sink;
  ProgressCounts& counts;
};

}  // namespace

Status scanMFT(ScanSink& s, FastScanTimes* times) {
  const auto t0 = Clock::now();
  const std::string rootPath(s.root()->Name);
  auto dev = platform::volumeDevice(rootPath);
  if (!dev) return std::unexpected(dev.error());
  auto rootRec = platform::fileRecordOf(rootPath);
  if (!rootRec) return std::unexpected(rootRec.error());
  auto vol = openNTFS(dev->device);
  if (!vol) return std::unexpected(vol.error());
  Status st = scanVolume(s, *vol, *rootRec, times);
  // Overwrites the open time that scanVolume stored, so device lookup and volume opening are
  // counted too. If scanVolume failed early, read and build keep whatever values they already
  // held.
  if (times) times->open = Clock::now() - t0 - times->read - times->build;  // all but reading and building
  return st;
}

Status scanVolume(ScanSink& s, NtfsVolume& vol, uint64_t rootRec, FastScanTimes* times) {
  FastScanTimes local;
  // Without caller storage the times go to a local, so the timing code runs the same either way.
  FastScanTimes& t = times ? *times : local;
  const auto t0 = Clock::now();
  auto map = mftMap(vol);
  if (!map) return std::unexpected(map.error());

  s.setCurrent(phaseText);
  // Integer division drops a partial record: a valid length of 1 GiB with 1024-byte records gives
  // 1,048,576 entries.
  const uint64_t count = static_cast<uint64_t>(vol.valid / vol.recSize);
  if (count > maxRecords) return fail("file table too large");
  auto table = MftTable::make(static_cast<size_t>(count));
  if (!table) return fail("not enough memory for the file table");
  std::optional<Bytes> bitmap;
  if (map->bitmap) bitmap = map->bitmap->bytes();
  // Records per cluster, at least 1: 4096-byte clusters and 1024-byte records give 4, so spans
  // start and end on cluster boundaries.
  const std::vector<MftSpan> plan =
      readPlan(bitmap, static_cast<int64_t>(count), planGap, std::max<int64_t>(1, vol.cluster / vol.recSize));
  const auto t1 = Clock::now();
  t.open = t1 - t0;

  Estimating estimate(s);
  ReadHooks hooks{s.stopToken(), &estimate.counts.files, &estimate.counts.dirs, &estimate.counts.bytes};
  auto read = readMFT(vol, map->runs, plan, table->recs(), hooks);
  // Closed before the result is checked, so the volume is released on a failed read too.
  vol.close();
  const auto t2 = Clock::now();
  t.read = t2 - t1;
  if (!read) return std::unexpected(read.error());
  t.records = read->records;
  t.parsing = read->parsing;
  t.tableRecords = static_cast<int64_t>(count);

  if (s.cancelled()) {
    ScanSink::Part part(s);
    part.state(s.root(), FolderState::Cancelled);
    part.foldersRead(1);
    part.done();
    return {};
  }
  const std::span<MftRec> recs = table->recs();
  // Checked only after the read, because the parsers fill the root's entry. An entry that is out
  // of range, unused or not a folder fails the scan.
  if (rootRec >= count || !recs[rootRec].used || !recs[rootRec].dir)
    return fail("scanned folder not found in the file table");

  // Must run before building, so that names and sizes found only in extension records reach their
  // base entries. This call also appends the parts' extra names to the names list.
  mergeParts(recs, read->names, read->parts, read->partNames);
  for (const NameStore& st : read->stores) t.nameBytes += static_cast<int64_t>(st.bytes());
  // rootRec is below count, which is at most maxRecords, so narrowing it to 32 bits keeps its
  // value.
  buildFromMFT(s, recs, read->names, static_cast<uint32_t>(rootRec), s.newArena());
  t.build = Clock::now() - t2;
  return {};
}

}  // namespace fdsa::ntfs
