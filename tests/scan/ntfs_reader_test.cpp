// Reading the whole file table with parser tasks: the table equals a record-by-record parse,
// whatever the number of parsers; cancellation and read errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stop_token>

#include "ntfs_builder.h"
#include "scan/ntfs/mftmap.h"
#include "scan/ntfs/plan.h"
#include "scan/ntfs/reader.h"

namespace fdsa::ntfs {
namespace {

using namespace test;

// Records are 1024 bytes each, the size sequential() reads per slot.
constexpr int64_t recordCount = 10000;  // about two and a half 4 MiB chunks

// Folders 16-115 below the root, files from 116 on spread over them, every seventh slot unused,
// a few records with two names, an extension record, and the table in two fragments.
VolumeLayout bigVolume() {
  VolumeLayout layout;
  layout.records = recordCount;
  // The table lies in two fragments: 1200 clusters at cluster 3000, then 1300 clusters at cluster
  // 10. At 4096 bytes a cluster, these hold 4800 + 5200 = 10000 records.
  layout.mftRuns = {{0, 3000, 1200}, {1200, 10, 1300}};
  layout.add(rootFolder());
  // Each folder's parent is record 5, the root, and its name ends in one letter picked by d % 26.
  for (uint32_t d = 16; d < 116; ++d) layout.add(folder(d, 5, u"dir" + std::u16string(1, char16_t(u'A' + d % 26)), 5));
  for (uint32_t f = 116; f < 9000; ++f) {
    // Every seventh slot is skipped, so those records stay unused in the table.
    if (f % 7 == 0) continue;
    Record r = file(f, 16 + f % 100, u"f" + std::u16string(1, char16_t(u'a' + f % 26)) + u".txt", f % 500, f * 1000);
    // Every 97th file also gets a second name, in the folder after its own.
    if (f % 97 == 0) r.add(fileName(16 + (f + 1) % 100, 1, u"second"));
    layout.add(r);
  }
  // Record 9001 is an extension of base 200 and carries the name "ext". It is the only extension
  // in the volume, so the tests expect exactly one part.
  layout.add(Record(9001).base(200).add(fileName(17, 1, u"ext")));
  return layout;
}

struct Want {
  std::vector<MftRec> table;
  ParserLists lists;
};

// The table as one parser reading every slot in order would leave it.
Want sequential(MemVolume& m) {
  Want e;
  // Every entry starts out unused, so a slot storeRecord never fills compares as empty.
  e.table.assign(recordCount, MftRec{});
  ParsedRec scratch;
  Buf rec(1024);
  for (int64_t r = 0; r < recordCount; ++r) {
    // Slot r lies at r * 1024 bytes in the table's stream, read through the same fragments readMFT
    // uses.
    m.streamRead(static_cast<uint64_t>(r) * 1024, rec);
    storeRecord(rec, static_cast<uint64_t>(r), e.table, scratch, e.lists);
  }
  return e;
}

void expectSameEntry(const MftRec& a, const MftRec& b, int64_t r) {
  ASSERT_EQ(a.used, b.used) << r;
  EXPECT_EQ(a.dir, b.dir) << r;
  EXPECT_EQ(a.named, b.named) << r;
  EXPECT_EQ(a.nameText(), b.nameText()) << r;
  EXPECT_EQ(a.parent, b.parent) << r;
  EXPECT_EQ(a.pseq, b.pseq) << r;
  EXPECT_EQ(a.seq, b.seq) << r;
  EXPECT_EQ(a.size, b.size) << r;
  EXPECT_EQ(a.alloc, b.alloc) << r;
  EXPECT_EQ(a.mtime, b.mtime) << r;
}

struct Prepared {
  NtfsVolume vol;
  MftMap map;
  std::vector<MftSpan> plan;
  MftTable table;
};

Prepared prepare(VolumeLayout layout) {
  Prepared r;
  auto v = openNTFS(makeVolume(std::move(layout)));
  if (!v) throw std::runtime_error(v.error().text);
  r.vol = std::move(*v);
  auto map = mftMap(r.vol);
  if (!map) throw std::runtime_error(map.error().text);
  r.map = std::move(*map);
  // The plan is built from the table's bitmap when mftMap found one, and without it otherwise.
  r.plan = readPlan(r.map.bitmap ? std::optional<Bytes>(r.map.bitmap->bytes()) : std::nullopt, recordCount, 256, 4);
  r.table = *MftTable::make(recordCount);
  static_cast<MemVolume&>(*r.vol.h).reads = 0;  // count the table's reads only
  return r;
}

TEST(NtfsReadMFT, SameTableWithAnyNumberOfParsers) {
  // Each parser count gets a freshly prepared volume, because readMFT fills run.table in place.
  for (int parsers : {2, 5, 16, 0}) {
    Prepared run = prepare(bigVolume());
    Want want = sequential(static_cast<MemVolume&>(*run.vol.h));
    std::atomic<int64_t> files{0}, dirs{0}, bytes{0};
    // The hooks carry no stop token, three shared counters the parsers add to, and the number of
    // parsers.
    ReadHooks hooks{{}, &files, &dirs, &bytes, parsers};
    auto got = readMFT(run.vol, run.map.runs, run.plan, run.table.recs(), hooks);
    ASSERT_TRUE(got) << got.error().text;
    auto recs = run.table.recs();
    for (int64_t r = 0; r < recordCount; ++r) {
      expectSameEntry(recs[static_cast<size_t>(r)], want.table[static_cast<size_t>(r)], r);
      // The loop stops at the first fatal mismatch, instead of reporting one failure per remaining
      // record.
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(files.load(), want.lists.files) << parsers;
    EXPECT_EQ(dirs.load(), want.lists.dirs) << parsers;
    EXPECT_EQ(bytes.load(), want.lists.bytes) << parsers;
    EXPECT_EQ(got->names.size(), want.lists.names.size());
    ASSERT_EQ(got->parts.size(), 1u);
    EXPECT_EQ(got->parts[0].base, 200u);
    EXPECT_EQ(got->partNames[got->parts[0].firstName].nameText(), "ext");
    // The count of records read may stop short of the table size, because the plan can leave out
    // unused slots after the last used one, near 9001.
    EXPECT_LE(got->records, recordCount);
    EXPECT_GE(got->records, 9000);
  }
}

TEST(NtfsReadMFT, ReadsFollowThePlan) {
  VolumeLayout layout;
  layout.records = recordCount;
  // Only the root, record 20 and record 9500 are in use, which gives a plan of two spans far
  // apart.
  layout.add(rootFolder()).add(file(20, 5, u"a", 1, 0, 5)).add(file(9500, 5, u"b", 1, 0, 5));
  Prepared run = prepare(layout);
  ASSERT_EQ(run.plan.size(), 2u);
  std::vector<int64_t> offsets;
  // onRead is called once per read with its offset, so the vector records each read readMFT makes.
  static_cast<MemVolume&>(*run.vol.h).onRead = [&](int64_t off) { offsets.push_back(off); };
  auto got = readMFT(run.vol, run.map.runs, run.plan, run.table.recs(), {});
  ASSERT_TRUE(got);
  EXPECT_EQ(offsets.size(), 2u) << "two spans, each one read";
  EXPECT_TRUE(run.table.recs()[9500].used);
  EXPECT_EQ(got->records, 24 + 4);
}

TEST(NtfsReadMFT, CancelStopsAtTheNextChunkAndQueuedJobsAreParsed) {
  Prepared run = prepare(bigVolume());
  std::stop_source stop;
  auto& m = static_cast<MemVolume&>(*run.vol.h);
  // The first read already requests a stop. The chunk that read brought in is still parsed, and no
  // further chunk is read.
  m.onRead = [&](int64_t) { stop.request_stop(); };
  ReadHooks hooks;
  hooks.stop = stop.get_token();
  auto got = readMFT(run.vol, run.map.runs, run.plan, run.table.recs(), hooks);
  ASSERT_TRUE(got) << "cancellation is not an error";
  auto recs = run.table.recs();
  EXPECT_TRUE(recs[5].used);
  EXPECT_TRUE(recs[4000].used) << "the chunk under way is still parsed";
  // Every slot from the end of the first chunk on stays unused.
  for (size_t r = chunkBytes / 1024; r < recordCount; ++r) ASSERT_FALSE(recs[r].used) << r;
  // Exactly the first chunk's records are counted.
  EXPECT_EQ(got->records, static_cast<int64_t>(chunkBytes / 1024));
}

TEST(NtfsReadMFT, CancelledBeforeReading) {
  Prepared run = prepare(bigVolume());
  std::stop_source stop;
  stop.request_stop();
  ReadHooks hooks;
  hooks.stop = stop.get_token();
  auto got = readMFT(run.vol, run.map.runs, run.plan, run.table.recs(), hooks);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->records, 0);
  // With the stop requested in advance, the volume is never read at all.
  EXPECT_EQ(static_cast<MemVolume&>(*run.vol.h).reads, 0);
}

TEST(NtfsReadMFT, ReadErrorIsReturnedUnchanged) {
  Prepared run = prepare(bigVolume());
  auto& m = static_cast<MemVolume&>(*run.vol.h);
  m.failOnRead = 2;  // the first chunk is one read; the second chunk's first read fails
  std::atomic<int64_t> files{0};
  // Three parsers, with only the file counter given and the other counters null.
  ReadHooks hooks{{}, &files, nullptr, nullptr, 3};
  auto got = readMFT(run.vol, run.map.runs, run.plan, run.table.recs(), hooks);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "input/output error");
  // The volume's error comes back as is: code 5 with its system text, not wrapped in a
  // table-reading message.
  EXPECT_EQ(got.error().code(), 5);
}

TEST(NtfsReadMFT, ShortVolumeEndsTheRead) {
  Prepared run = prepare(bigVolume());
  auto& m = static_cast<MemVolume&>(*run.vol.h);
  m.image.resize(4000 * 4096);  // the second fragment (from cluster 10) is still there, the first is cut
  // Reads in the second fragment succeed, but the first fragment's clusters 3000 to 4199 lie past
  // the cut image of 4000 clusters.
  auto got = readMFT(run.vol, run.map.runs, run.plan, run.table.recs(), {});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "unexpected end of volume");
}

}  // namespace
}  // namespace fdsa::ntfs
