// Opening an NTFS volume, fetching single records, positioned reads, the file table's map and
// bitmap, on volumes held in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ntfs_builder.h"
#include "platform/ntfs/fixup.h"
#include "scan/ntfs/mftmap.h"
#include "scan/ntfs/volume.h"

namespace fdsa::ntfs {
namespace {

using namespace test;

// Wraps openNTFS so a test can hold the volume by value; any open failure is thrown with its error
// text, which ends the test as a failure instead of letting it run on an empty result.
NtfsVolume open(std::unique_ptr<MemVolume> m) {
  auto v = openNTFS(std::move(m));
  if (!v) throw std::runtime_error(v.error().text);
  return std::move(*v);
}

// Reaches the MemVolume behind the opened volume so a test can set maxRead or failFrom, or read
// image and reads, after openNTFS took ownership; the cast is static, so it is only valid for
// volumes opened from a MemVolume.
MemVolume& mem(NtfsVolume& v) { return static_cast<MemVolume&>(*v.h); }

TEST(NtfsOpen, Geometry) {
  // Each NtfsVolumeData lists cluster size, record size, MFT valid length and MFT start cluster,
  // in that order, as the case names show; 512 and 65536 are the accepted record-size bounds,
  // while 511, 65537, a zero or negative cluster and a zero valid length are refused.
  struct Case {
    const char* what;
    platform::NtfsVolumeData data;
    const char* err;
  } cases[] = {
      {"usual", {4096, 1024, 1 << 20, 786432}, nullptr},
      {"smallest record", {512, 512, 512, 4}, nullptr},
      {"largest record", {65536, 65536, 65536, 4}, nullptr},
      {"cluster 0", {0, 1024, 1 << 20, 4}, "unexpected NTFS volume data"},
      {"negative cluster", {-4096, 1024, 1 << 20, 4}, "unexpected NTFS volume data"},
      {"record 511", {4096, 511, 1 << 20, 4}, "unexpected NTFS volume data"},
      {"record 65537", {4096, 65537, 1 << 20, 4}, "unexpected NTFS volume data"},
      {"valid length 0", {4096, 1024, 0, 4}, "unexpected NTFS volume data"},
  };
  for (const Case& c : cases) {
    auto m = std::make_unique<MemVolume>();
    m->data = c.data;
    auto v = openNTFS(std::move(m));
    // Failing cases must give exactly the shared text; accepted ones must copy all four figures
    // onto the volume unchanged.
    if (c.err) {
      ASSERT_FALSE(v) << c.what;
      EXPECT_EQ(v.error().text, c.err) << c.what;
    } else {
      ASSERT_TRUE(v) << c.what;
      EXPECT_EQ(v->cluster, c.data.bytesPerCluster);
      EXPECT_EQ(v->recSize, c.data.bytesPerRecord);
      EXPECT_EQ(v->valid, c.data.mftValidLength);
      EXPECT_EQ(v->startLcn, c.data.mftStartLcn);
    }
  }
}

// A refused volume-data query is reported as "not an NTFS volume: " followed by the cause's text,
// and the cause's code stays readable through code().
TEST(NtfsOpen, VolumeDataRefusedMeansNotNTFS) {
  auto m = std::make_unique<MemVolume>();
  m->dataError = Error("incorrect function", 1);
  auto v = openNTFS(std::move(m));
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text, "not an NTFS volume: incorrect function");
  EXPECT_EQ(v.error().code(), 1);  // the cause is kept
}

// A device path that cannot be opened gives the system's own error with a nonzero code, not the
// NTFS wording.
TEST(NtfsOpen, MissingDeviceIsTheSystemsError) {
  auto v = openNTFS(std::string("/nonexistent/fdsa-device"));
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().code(), 0);
}

// ---- record(n)

Buf answer(uint64_t ref, uint32_t len, const Buf& rec, size_t keep = SIZE_MAX) {
  // Builds the reply the MemVolume gives to a record query: an 8-byte file reference at offset 0,
  // a 32-bit length at offset 8 and the record bytes from offset 12; keep cuts the reply short, so
  // the default SIZE_MAX keeps all 12 + rec.size() bytes.
  Buf a(12 + rec.size());
  put64(a, 0, ref);
  put32(a, 8, len);
  std::copy(rec.begin(), rec.end(), a.begin() + 12);
  if (keep < a.size()) a.resize(keep);
  return a;
}

TEST(NtfsRecord, Cases) {
  const Buf rec7 = Record(7).add(fileName(5, 5, u"x")).disk(0x0033);
  Buf torn = rec7;
  // Bytes 1022-1023 end the record's last 512-byte sector, where fixup expects the update sequence
  // number; changing them must make the check fail.
  put16(torn, 1022, 0x7777);
  Buf repaired = rec7;
  // The repaired form is the expected result of every successful case, whether the reply came as
  // on disk or already fixed.
  ASSERT_TRUE(fixup(repaired));
  struct Case {
    const char* what;
    Buf reply;
    const char* err;
  } cases[] = {
      {"record as on disk", answer(7 | (uint64_t{3} << 48), 1024, rec7), nullptr},
      {"record already repaired", answer(7, 1024, repaired), nullptr},
      {"another record answers", answer(6, 1024, rec7), "file record 7 not in use"},
      {"longer than a record", answer(7, 1028, rec7), "short file record"},
      {"fewer bytes than its length", answer(7, 1024, rec7, 1000), "short file record"},
      {"fewer bytes than the header", answer(7, 1024, rec7, 8), "short file record"},
      {"torn sector", answer(7, 1024, torn), "damaged file record"},
  };
  for (const Case& c : cases) {
    auto m = std::make_unique<MemVolume>();
    m->data = {4096, 1024, 1 << 20, 4};
    // MemVolume answers record queries from this map, keyed by record number.
    m->answers[7] = c.reply;
    NtfsVolume v = open(std::move(m));
    auto got = v.record(7);
    if (c.err) {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error().text, c.err) << c.what;
    } else {
      ASSERT_TRUE(got) << c.what << ": " << got.error().text;
      EXPECT_EQ(*got, repaired) << c.what;
    }
  }
}

TEST(NtfsRecord, ShorterRecordKeepsItsLength) {
  auto m = std::make_unique<MemVolume>();
  m->data = {4096, 1024, 1 << 20, 4};
  // A record built 512 bytes long on a volume of 1024-byte records must come back at 512 bytes,
  // neither padded nor refused.
  const Buf rec = Record(9, 512).add(fileName(5, 5, u"y")).disk();
  m->answers[9] = answer(9, 512, rec);
  NtfsVolume v = open(std::move(m));
  auto got = v.record(9);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 512u);
}

TEST(NtfsRecord, NotInUseAnsweredWithALowerRecord) {
  VolumeLayout layout;
  // Record 21 exists but is not in use; its query comes back with another record, so record()
  // reports 21 as not in use while record 20 still reads.
  layout.add(rootFolder()).add(file(20, 5, u"a", 1, 0, 5)).add(Record(21).inUse(false));
  NtfsVolume v = open(makeVolume(layout));
  auto got = v.record(21);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "file record 21 not in use");
  EXPECT_TRUE(v.record(20));
}

TEST(NtfsRecord, SystemErrorUnchanged) {
  auto m = std::make_unique<MemVolume>();
  m->data = {4096, 1024, 1 << 20, 4};
  // No run map: the emulated control call fails.
  NtfsVolume v = open(std::move(m));
  // With no run map the emulated control call fails, and record() must pass both its text and its
  // code 23 through unchanged.
  auto got = v.record(3);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "read failed");
  EXPECT_EQ(got.error().code(), 23);
}

// ---- readAt and readStream

std::unique_ptr<MemVolume> patterned(size_t size) {
  auto m = std::make_unique<MemVolume>();
  m->data = {4096, 1024, 1 << 20, 4};
  m->image.resize(size);
  // Byte i is i*7 plus its cluster index, cut to one byte: byte 0 is 0 but byte 4096 is 1, so a
  // read taken from the wrong cluster differs in the comparison.
  for (size_t i = 0; i < size; ++i) m->image[i] = static_cast<std::byte>(i * 7 + i / 4096);
  return m;
}

TEST(NtfsReadAt, ShortReadsAreContinued) {
  NtfsVolume v = open(patterned(64 << 10));
  // Each emulated read returns at most 1000 bytes, so filling 10000 bytes takes exactly ten reads
  // and readAt must keep going after each short one.
  mem(v).maxRead = 1000;
  Buf b(10000);
  ASSERT_TRUE(v.readAt(b, 5000));
  EXPECT_EQ(std::memcmp(b.data(), mem(v).image.data() + 5000, b.size()), 0);
  EXPECT_EQ(mem(v).reads, 10);
}

TEST(NtfsReadAt, Failures) {
  NtfsVolume v = open(patterned(64 << 10));
  Buf b(4096);
  // The read would end 3996 bytes past the 64 KiB image.
  auto st = v.readAt(b, (64 << 10) - 100);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "unexpected end of volume");
  // Reads reaching offset 8192 or beyond fail with code 5; a 4096-byte read from 8000 crosses that
  // point.
  mem(v).failFrom = 8192;
  st = v.readAt(b, 8000);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "input/output error");
  EXPECT_EQ(st.error().code(), 5);
}

TEST(NtfsReadStream, FollowsTheRuns) {
  NtfsVolume v = open(patterned(64 << 10));
  // Runs are VCN, LCN and cluster count: clusters 10-11, one sparse cluster (LCN -1) that must
  // read as zeros, then clusters 3-4, five clusters in all.
  const std::vector<MftRun> runs = {{0, 10, 2}, {2, -1, 1}, {3, 3, 2}};
  Buf got(5 * 4096);
  ASSERT_TRUE(readStream(v, runs, 0, got));
  Buf want;
  const auto& img = mem(v).image;
  want.insert(want.end(), img.begin() + 10 * 4096, img.begin() + 12 * 4096);
  want.insert(want.end(), 4096, std::byte{0});
  want.insert(want.end(), img.begin() + 3 * 4096, img.begin() + 5 * 4096);
  EXPECT_EQ(got, want);

  // Offset 6000 is inside stream cluster 1 (bytes 4096-8191), and 6000 + 5000 = 11000 ends inside
  // the sparse cluster (8192-12287).
  Buf mid(5000);  // from inside the first run into the sparse one
  ASSERT_TRUE(readStream(v, runs, 6000, mid));
  EXPECT_TRUE(std::equal(mid.begin(), mid.end(), want.begin() + 6000));

  Buf tail(100);
  // Only 50 bytes are left before the map ends, a start past the end has none, and an empty run
  // list maps nothing.
  auto st = readStream(v, runs, 5 * 4096 - 50, tail);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "read past the MFT map");
  st = readStream(v, runs, 6 * 4096, tail);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "read past the MFT map");
  st = readStream(v, {}, 0, tail);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "read past the MFT map");
}

TEST(NtfsReadStream, RunsBeyondTheVolumeFailWithoutOverflow) {
  NtfsVolume v = open(patterned(64 << 10));
  Buf b(4096);
  // LCN times 4096 is far beyond the int64 range, so the byte offset must not wrap to a small
  // value; a negative LCN other than the sparse -1, and a VCN plus length past INT64_MAX, must
  // fail too.
  const std::vector<MftRun> huge = {{0, INT64_MAX / 2, 4}};
  auto st = readStream(v, huge, 0, b);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "unexpected end of volume");
  const std::vector<MftRun> negative = {{0, -5, 4}};
  EXPECT_FALSE(readStream(v, negative, 0, b));
  const std::vector<MftRun> wrapping = {{INT64_MAX - 1, 0, INT64_MAX}};
  EXPECT_FALSE(readStream(v, wrapping, 0, b));
}

// ---- mftMap

TEST(NtfsMftMap, FromRecordZero) {
  VolumeLayout layout;
  // 64 records of 1024 bytes make 64 KiB, which is the 16 clusters of the two runs.
  layout.records = 64;
  layout.mftRuns = {{0, 20, 8}, {8, 40, 8}};
  layout.add(rootFolder());
  NtfsVolume v = open(makeVolume(layout));
  auto map = mftMap(v);
  ASSERT_TRUE(map) << map.error().text;
  EXPECT_EQ(map->runs, layout.mftRuns);
  ASSERT_TRUE(map->bitmap);
  // 64 records take 64 bits, 8 bytes.
  EXPECT_EQ(map->bitmap->size, 8u);
  EXPECT_EQ(static_cast<int>(map->bitmap->bytes()[0]), 0x21);  // records 0 and 5
}

// Record 0 holds the first extent and an attribute list; the others lie in records 17 and 30.
VolumeLayout extendedMft(std::vector<MftRun> all, std::vector<MftRun> in0, std::vector<MftRun> in17,
                       std::vector<MftRun> in30) {
  VolumeLayout layout;
  layout.records = 64;
  layout.mftRuns = all;
  // Each extent's $DATA carries its own run list, and its lowest VCN is taken from the list's
  // first run, so it tells where in the table the extent starts.
  auto data = [](const std::vector<MftRun>& runs) {
    return nonResidentAttr(0x80, {encodeRuns(runs), 4096, 4096, -1, {}, 0, static_cast<uint64_t>(runs[0].vcn)});
  };
  Buf list;
  // The attribute list names records 0, 30 and 17 in that order, so the extents come in VCN order
  // but from records out of numeric order.
  for (uint64_t n : {uint64_t{0}, uint64_t{30}, uint64_t{17}}) {
    Buf e = attrListEntry(0x80, n);
    list.insert(list.end(), e.begin(), e.end());
  }
  // All 64 records marked in use.
  Buf bitmap = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  layout.add(Record(0).add(residentAttr(0x20, list)).add(data(in0)).add(residentAttr(0xB0, bitmap)));
  // Extension records: encodeRuns starts its offsets at LCN 0, as an extent's run list does.
  layout.add(Record(17).base(0).add(data(in17)));
  layout.add(Record(30).base(0).add(data(in30)));
  layout.add(rootFolder());
  return layout;
}

TEST(NtfsMftMap, ExtentsFromFurtherRecordsInAnyOrder) {
  std::vector<MftRun> all = {{0, 20, 2}, {2, 50, 8}, {10, 90, 6}};
  // Record 0 holds VCN 0-1, record 30 holds VCN 2-9 and record 17 holds VCN 10-15; the map must
  // join them into the single contiguous list.
  NtfsVolume v = open(makeVolume(extendedMft(all, {all[0]}, {all[2]}, {all[1]})));
  auto map = mftMap(v);
  ASSERT_TRUE(map) << map.error().text;
  EXPECT_EQ(map->runs, all);
}

TEST(NtfsMftMap, Failures) {
  std::vector<MftRun> all = {{0, 20, 2}, {2, 50, 8}, {10, 90, 6}};
  struct Case {
    const char* what;
    VolumeLayout layout;
    const char* err;
  } cases[] = {
      {"gap between extents", extendedMft(all, {all[0]}, {all[2]}, {{3, 50, 7}}), "gap in the MFT map"},
      {"a run list that does not start at VCN 0", extendedMft(all, {{1, 20, 1}}, {all[2]}, {all[1]}),
       "gap in the MFT map"},
      {"overlapping extents", extendedMft(all, {all[0]}, {all[2]}, {{1, 50, 9}}), "gap in the MFT map"},
  };
  for (Case& c : cases) {
    NtfsVolume v = open(makeVolume(c.layout));
    auto map = mftMap(v);
    ASSERT_FALSE(map) << c.what;
    EXPECT_EQ(map.error().text, c.err) << c.what;
  }
}

TEST(NtfsMftMap, RunsZeroTo99And150To199LeaveAGap) {
  VolumeLayout layout;
  layout.records = 64;
  layout.add(rootFolder());
  auto m = makeVolume(layout);
  Record r0(0);
  // Record 0 is rewritten in place with two $DATA extents, VCN 0-99 and, by its lowest VCN,
  // 150-199, so VCN 100-149 has no clusters.
  r0.add(nonResidentAttr(0x80, {encodeRuns({{0, 16, 100}}), 0, 0}));
  r0.add(nonResidentAttr(0x80, {encodeRuns({{0, 300, 50}}), 0, 0, -1, {}, 0, 150}));
  m->streamWrite(0, r0.disk());
  NtfsVolume v = open(std::move(m));
  auto map = mftMap(v);
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().text, "gap in the MFT map");
}

TEST(NtfsMftMap, ShorterThanTheValidLength) {
  VolumeLayout layout;
  layout.records = 64;
  // The map's run bytes are compared against the valid length, and being short by even one byte
  // fails.
  layout.valid = 64 * 1024 + 1;  // one byte more than the 16 clusters of the map
  layout.add(rootFolder());
  NtfsVolume v = open(makeVolume(layout));
  auto map = mftMap(v);
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().text, "MFT map shorter than the MFT");
}

TEST(NtfsMftMap, RecordErrorsPassUnchanged) {
  struct Case {
    const char* what;
    std::function<void(VolumeLayout&)> patch;
    const char* err;
  } cases[] = {
      {"record 0 with a resident $DATA", [](VolumeLayout& s) { s.add(Record(0).add(residentData(10))); },
       "MFT data is not where expected"},
      {"record 0 with a non-resident attribute list",
       [](VolumeLayout& s) {
         s.add(Record(0).add(nonResidentAttr(0x20, {encodeRuns({{0, 7, 1}}), 4096, 100})));
       },
       "MFT attribute list not supported"},
      {"record 0 with a bad run list",
       [](VolumeLayout& s) { s.add(Record(0).add(nonResidentAttr(0x80, {bytes({0x09}), 4096, 4096}))); },
       "bad run list"},
      {"record 0 without $DATA", [](VolumeLayout& s) { s.add(Record(0).add(stdInfo(0, 0))); },
       "MFT map shorter than the MFT"},
  };
  for (const Case& c : cases) {
    VolumeLayout layout;
    layout.add(rootFolder());
    c.patch(layout);
    NtfsVolume v = open(makeVolume(layout));
    auto map = mftMap(v);
    ASSERT_FALSE(map) << c.what;
    EXPECT_EQ(map.error().text, c.err) << c.what;
  }
}

TEST(NtfsMftMap, FurtherRecordErrors) {
  std::vector<MftRun> all = {{0, 20, 2}, {2, 50, 8}, {10, 90, 6}};
  {
    VolumeLayout layout = extendedMft(all, {all[0]}, {all[2]}, {all[1]});
    // Record 30, named in record 0's attribute list, is made not in use; record()'s error must
    // come out of mftMap as is.
    layout.add(Record(30).inUse(false));
    NtfsVolume v = open(makeVolume(layout));
    auto map = mftMap(v);
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error().text, "file record 30 not in use");
  }
  {
    VolumeLayout layout = extendedMft(all, {all[0]}, {all[2]}, {all[1]});
    // An extension record with resident data fails the same way as record 0 does.
    layout.add(Record(17).add(residentData(5)));
    NtfsVolume v = open(makeVolume(layout));
    auto map = mftMap(v);
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error().text, "MFT data is not where expected");
  }
}

// ---- bitmap

TEST(NtfsBitmap, ResidentAndNonResident) {
  auto m = patterned(256 << 10);
  NtfsVolume v = open(std::move(m));
  Record r0(0);
  // Only the unnamed bitmap is taken, so its 3 bytes, ending in 9, are the result.
  r0.add(residentAttr(0xB0, bytes({1, 2, 3}), u"named"));  // named: not the table's bitmap
  r0.add(residentAttr(0xB0, bytes({7, 8, 9})));
  auto bm = readBitmap(v, r0.plain());
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->size, 3u);
  EXPECT_EQ(static_cast<int>(bm->bytes()[2]), 9);

  Record r1(0);
  // Two one-cluster runs, clusters 5 and 9, holding 5000 bytes of an 8192-byte allocation.
  r1.add(nonResidentAttr(0xB0, {encodeRuns({{0, 5, 1}, {1, 9, 1}}), 8192, 5000}));
  bm = readBitmap(v, r1.plain());
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->size, 5000u);
  // The buffer holds whole clusters and starts on a 4096-byte boundary, while size stays at the
  // attribute's byte count.
  EXPECT_EQ(bm->buf.size(), 8192u);  // whole clusters
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bm->buf.data()) % 4096, 0u);
  EXPECT_EQ(std::memcmp(bm->buf.data(), mem(v).image.data() + 5 * 4096, 4096), 0);
  // 5000 - 4096 = 904 bytes come from cluster 9; bytes past size are not compared.
  EXPECT_EQ(std::memcmp(bm->buf.data() + 4096, mem(v).image.data() + 9 * 4096, 904), 0);
}

TEST(NtfsBitmap, NoneButNoError) {
  auto nr = [](Buf runs, int64_t size, uint64_t lowestVcn = 0) {
    // Record 0 with one non-resident bitmap of 8192 allocated bytes, a given size and a given
    // lowest VCN.
    return Record(0).add(nonResidentAttr(0xB0, {std::move(runs), 8192, size, -1, {}, 0, lowestVcn})).plain();
  };
  Buf noValue = residentAttr(0xB0, bytes({1}));
  // Offset 16 of a resident attribute holds its value length; 500 claims far more than the one
  // byte present.
  put32(noValue, 16, 500);
  struct Case {
    const char* what;
    Buf rec;
  } cases[] = {
      {"size 0", nr(encodeRuns({{0, 5, 1}}), 0)},
      {"size above 1 GiB", nr(encodeRuns({{0, 5, 1}}), (int64_t{1} << 30) + 1)},
      {"negative size", nr(encodeRuns({{0, 5, 1}}), -4)},
      {"not from VCN 0", nr(encodeRuns({{0, 5, 1}}), 100, 3)},
      {"bad run list", nr(bytes({0x0F}), 100)},
      {"runs shorter than the size", nr(encodeRuns({{0, 5, 1}}), 10000)},
      {"read error (past the volume)", nr(encodeRuns({{0, 100000, 1}}), 100)},
      {"resident without a value", Record(0).add(noValue).plain()},
      {"no bitmap at all", Record(0).add(residentData(4)).plain()},
  };
  for (const Case& c : cases) {
    NtfsVolume v = open(patterned(64 << 10));
    EXPECT_FALSE(readBitmap(v, c.rec)) << c.what;
  }
}

TEST(NtfsBitmap, FirstUsableOneWins) {
  NtfsVolume v = open(patterned(64 << 10));
  Record r0(0);
  // Size 0 makes this attribute unusable, so the resident one after it must be taken, with its
  // single byte.
  r0.add(nonResidentAttr(0xB0, {encodeRuns({{0, 5, 1}}), 8192, 0}));  // unusable
  r0.add(residentAttr(0xB0, bytes({0x0F})));
  auto bm = readBitmap(v, r0.plain());
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->size, 1u);
}

}  // namespace
}  // namespace fdsa::ntfs
