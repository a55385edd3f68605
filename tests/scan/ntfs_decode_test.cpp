// The NTFS decoders on byte buffers: update sequence, attribute walk, run lists, the file
// table's data runs, the boot sector, the read plan and name conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "ntfs_builder.h"
#include "platform/ntfs/attrs.h"
#include "platform/ntfs/boot.h"
#include "platform/ntfs/fixup.h"
#include "scan/ntfs/names.h"
#include "scan/ntfs/plan.h"
#include "platform/ntfs/runs.h"

namespace fdsa::ntfs {
namespace {

using namespace test;

// ---- fixup

TEST(NtfsFixup, RepairsEverySectorEnd) {
  // Builds the protected form by hand instead of with disk(), so fixup is checked against an
  // independent layout.
  Record r(7, 1024);
  r.add(residentData(900));  // spans both sectors
  Buf plain = r.plain();
  // Distinct words at both sector ends make a missed or swapped restore visible.
  put16(plain, 510, 0xBEEF);
  put16(plain, 1022, 0xCAFE);
  Buf disk = plain;
  // Protect by hand: the array holds the real words, the sector ends the sequence number.
  put16(disk, 48, 0x0007);
  put16(disk, 50, 0xBEEF);
  put16(disk, 52, 0xCAFE);
  put16(disk, 510, 0x0007);
  put16(disk, 1022, 0x0007);
  // fixup works in place and must put the saved words back at 510 and 1022.
  ASSERT_TRUE(fixup(disk));
  EXPECT_EQ(getN(disk, 510, 2), 0xBEEFu);
  EXPECT_EQ(getN(disk, 1022, 2), 0xCAFEu);
}

TEST(NtfsFixup, Cases) {
  // Each case starts from disk(0x0042) of a small record, applies patch, truncates to len, and
  // expects fixup to return ok.
  struct Case {
    const char* what;
    void (*patch)(Buf&);
    size_t len;
    bool ok;
  } cases[] = {
      {"as on disk", [](Buf&) {}, 1024, true},
      {"already repaired (sector ends hold the saved words)",
       [](Buf& b) {
         // Copies the saved array words back over the sector ends, as though the record were
         // already repaired; fixup still accepts it.
         put16(b, 510, getN(b, 50, 2));
         put16(b, 1022, getN(b, 52, 2));
       },
       1024, true},
      {"one sector torn", [](Buf& b) { put16(b, 1022, 0x1234); }, 1024, false},
      {"count 0", [](Buf& b) { put16(b, 6, 0); }, 1024, false},
      {"array past the end", [](Buf& b) { put16(b, 4, 1020); }, 1024, false},
      {"array offset far out", [](Buf& b) { put16(b, 4, 0xFFFF); }, 1024, false},
      {"count larger than the record", [](Buf& b) { put16(b, 6, 600); }, 1024, false},
      {"sectors beyond the length are not looked at", [](Buf& b) { put16(b, 1022, 0x1234); }, 600, true},
      {"record shorter than the header", [](Buf&) {}, 6, false},
      {"empty", [](Buf&) {}, 0, false},
  };
  // Failures expected: a zero count, an array that ends past the record (1020 + 6 > 1024, or
  // offset 0xFFFF), a count of 600 whose sectors exceed the record, a torn second sector, and
  // buffers shorter than the header.
  for (const Case& c : cases) {
    Record r(3);
    r.add(residentData(100));
    Buf b = r.disk(0x0042);
    c.patch(b);
    // Truncation comes after patching, so in the 600-byte case the torn word at 1022 is cut away
    // and only the first sector is checked.
    b.resize(c.len);
    EXPECT_EQ(fixup(b), c.ok) << c.what;
  }
}

// ---- walkAttrs

std::vector<std::pair<uint32_t, size_t>> walk(const Buf& rec) {
  // Collects each attribute's type and full byte length, in the order walkAttrs yields them.
  std::vector<std::pair<uint32_t, size_t>> out;
  walkAttrs(rec, [&](const Attr& a) { out.emplace_back(a.type, a.b.size()); });
  return out;
}

TEST(NtfsWalkAttrs, VisitsInOrderUntilTheEndMarker) {
  Record r(20);
  r.add(stdInfo(1, 2)).add(fileName(5, 5, u"a.txt")).add(residentData(13));
  Buf b = r.plain();
  auto got = walk(b);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, 0x10u);
  EXPECT_EQ(got[1].first, 0x30u);
  EXPECT_EQ(got[2].first, 0x80u);
  // residentData(13) is a 24-byte header plus 13 value bytes padded to 16, hence 40.
  EXPECT_EQ(got[2].second, 24u + 16u);
}

TEST(NtfsWalkAttrs, Limits) {
  Record r(20);
  r.add(stdInfo(1, 2)).add(fileName(5, 5, u"a.txt")).add(residentData(13));
  const Buf good = r.plain();
  // a1 is the first-attribute offset of a 1024-byte record (56); a2 and a3 follow from each
  // attribute's length field at +4.
  const size_t a1 = 56, a2 = a1 + getN(good, a1 + 4, 4), a3 = a2 + getN(good, a2 + 4, 4);
  struct Case {
    const char* what;
    std::function<void(Buf&)> patch;
    size_t want;
  } cases[] = {
      {"bytes in use cut after the second", [&](Buf& b) { put32(b, 24, a3); }, 2},
      {"bytes in use inside the third", [&](Buf& b) { put32(b, 24, a3 + 20); }, 2},
      {"bytes in use beyond the record: the record length limits", [&](Buf& b) { put32(b, 24, 0xFFFFFFFF); }, 3},
      {"second attribute's length below 16", [&](Buf& b) { put32(b, a2 + 4, 8); }, 1},
      {"second attribute's length 0", [&](Buf& b) { put32(b, a2 + 4, 0); }, 1},
      {"second attribute runs past the record", [&](Buf& b) { put32(b, a2 + 4, 5000); }, 1},
      {"length near 2^32", [&](Buf& b) { put32(b, a2 + 4, 0xFFFFFFF8); }, 1},
      {"end marker first", [&](Buf& b) { put32(b, a1, 0xFFFFFFFF); }, 0},
      {"first offset past the limit", [&](Buf& b) { put16(b, 20, 2000); }, 0},
      {"first offset leaves less than 16 bytes", [&](Buf& b) { put16(b, 20, 1020); }, 0},
  };
  // Each case patches a fresh copy and counts the attributes visited. Bytes in use at 24 and the
  // record length both bound the walk. An attribute whose length is below 16, zero, past the
  // record or near 2^32 stops the walk before that attribute.
  for (const Case& c : cases) {
    Buf b = good;
    c.patch(b);
    EXPECT_EQ(walk(b).size(), c.want) << c.what;
  }
  // 27 zero bytes are too short for the header fields the walk reads, so nothing is visited.
  EXPECT_TRUE(walk(Buf(27)).empty());
}

TEST(NtfsAttr, FieldsThatDoNotFitReadAsAbsent) {
  // With name u"name" the value starts at 32 and the attribute is 48 bytes long, so each patched
  // field below points outside it.
  Buf a = residentAttr(0x80, Buf(10), u"name");
  Attr at{0x80, a};
  Bytes v;
  ASSERT_TRUE(at.value(v));
  EXPECT_EQ(v.size(), 10u);
  // nameIs compares the whole name exactly, so a prefix or a different case does not match.
  EXPECT_TRUE(at.nameIs("name"));
  EXPECT_FALSE(at.nameIs("nam"));
  EXPECT_FALSE(at.nameIs("Name"));

  Buf bad = a;
  put32(bad, 16, 1000);  // value longer than the attribute
  EXPECT_FALSE((Attr{0x80, bad}).value(v));
  bad = a;
  // A value offset of 0xFFF0 lies outside the 48-byte attribute.
  put16(bad, 20, 0xFFF0);
  EXPECT_FALSE((Attr{0x80, bad}).value(v));
  bad = a;
  put16(bad, 10, 0xFFF0);  // name outside
  EXPECT_FALSE((Attr{0x80, bad}).nameInside());
  EXPECT_TRUE((Attr{0x80, bad}).name().empty());
  // 20 bytes fall short of the 24-byte resident header, so every accessor reports nothing.
  Buf shortAttr(20);
  EXPECT_FALSE((Attr{0x80, shortAttr}).value(v));
  EXPECT_EQ((Attr{0x80, shortAttr}).dataSize(), 0);
  EXPECT_TRUE((Attr{0x80, shortAttr}).runList().empty());
}

// ---- decodeRuns

TEST(NtfsDecodeRuns, Examples) {
  struct Case {
    const char* what;
    Buf list;
    int64_t first;
    std::vector<MftRun> want;
    const char* err;
  } cases[] = {
      {"one run", bytes({0x21, 0x18, 0x34, 0x56, 0x00}), 0, {{0, 0x5634, 24}}, nullptr},
      {"from the first VCN given", bytes({0x21, 0x18, 0x34, 0x56}), 100, {{100, 0x5634, 24}}, nullptr},
      {"second entry moves back 16", bytes({0x21, 0x18, 0x34, 0x56, 0x11, 0x08, 0xF0, 0x00}), 0,
       {{0, 0x5634, 24}, {24, 0x5624, 8}}, nullptr},
      {"sparse run keeps the running LCN", bytes({0x11, 0x04, 0x20, 0x01, 0x08, 0x11, 0x02, 0x10, 0x00}), 0,
       {{0, 0x20, 4}, {4, -1, 8}, {12, 0x30, 2}}, nullptr},
      {"8-byte fields", bytes({0x88, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}), 0, {{0, 2, 1}}, nullptr},
      {"end marker first", bytes({0x00, 0x21, 0x18}), 0, {}, nullptr},
      {"empty", Buf{}, 0, {}, nullptr},
      {"length field of 9 bytes", bytes({0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 0, {}, errBadRunList},
      {"offset field of 9 bytes", bytes({0x91, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 0, {}, errBadRunList},
      {"length field of 0 bytes", bytes({0x10, 1}), 0, {}, errBadRunList},
      {"entry cut off", bytes({0x21, 0x18, 0x34}), 0, {}, errBadRunList},
      {"second entry cut off", bytes({0x11, 0x04, 0x20, 0x31, 0x01}), 0, {{0, 0x20, 4}}, errBadRunList},
      {"header only", bytes({0x11}), 0, {}, errBadRunList},
  };
  // 0x21 0x18 0x34 0x56 is 24 clusters at LCN 0x5634; the next entry 0x11 0x08 0xF0 adds -16,
  // giving LCN 0x5624 at VCN 24. Header 0x01 has no offset field, so it yields a sparse run (LCN
  // -1) and keeps the running LCN: 0x11 0x02 0x10 after it lands at 0x20 + 0x10 = 0x30.
  for (const Case& c : cases) {
    std::vector<MftRun> got;
    // Runs decoded before an error stay in got, as the second-entry-cut-off case shows; a list may
    // also end at the buffer's end without a zero marker.
    const char* err = decodeRuns(c.list, c.first, got);
    EXPECT_STREQ(err, c.err) << c.what;
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(NtfsDecodeRuns, RoundTripsWithTheEncoder) {
  // Covers a sparse run, a 5-byte LCN, negative deltas back from it and a 3-byte length. The VCNs
  // must be contiguous from 0, because the encoder writes none of them.
  std::vector<MftRun> runs = {{0, 100000, 300}, {300, -1, 7}, {307, 5, 1}, {308, 0x7FFFFFFFFF, 2}, {310, 9, 65536}};
  std::vector<MftRun> got;
  EXPECT_EQ(decodeRuns(encodeRuns(runs), 0, got), nullptr);
  EXPECT_EQ(got, runs);
}

// ---- dataRuns

Buf mftData(const std::vector<MftRun>& runs, uint64_t lowestVcn = 0) {
  // Builds a non-resident unnamed $DATA (type 0x80) from runs, with allocated and data sizes both
  // n * 4096 and the given lowest VCN.
  int64_t n = 0;
  for (auto& r : runs) n += r.n;
  NonResident nr{encodeRuns(runs), n * 4096, n * 4096};
  nr.lowestVcn = lowestVcn;
  return nonResidentAttr(0x80, nr);
}

TEST(NtfsDataRuns, Cases) {
  // Concatenates entries into a resident attribute list (type 0x20).
  auto attrList = [](std::vector<Buf> entries) {
    Buf v;
    for (auto& e : entries) v.insert(v.end(), e.begin(), e.end());
    return residentAttr(0x20, v);
  };
  struct Case {
    const char* what;
    Record rec;
    std::vector<MftRun> runs;
    std::vector<uint64_t> more;
    const char* err;
  } cases[] = {
      {"runs of the unnamed $DATA", Record(0).add(mftData({{0, 16, 8}, {8, 40, 8}})), {{0, 16, 8}, {8, 40, 8}}, {},
       nullptr},
      {"named $DATA and named lists are ignored",
       Record(0)
           .add(nonResidentAttr(0x80, {encodeRuns({{0, 99, 1}}), 4096, 4096, -1, {}, 0, 0, u"x"}))
           .add(residentAttr(0x20, Buf(40), u"y"))
           .add(mftData({{0, 16, 8}})),
       {{0, 16, 8}},
       {},
       nullptr},
      {"attribute list names further records, sorted, without repeats or its own number",
       Record(0)
           .add(attrList({attrListEntry(0x80, 30 | (uint64_t{2} << 48)), attrListEntry(0x80, 0),
                          attrListEntry(0x10, 44), attrListEntry(0x80, 17), attrListEntry(0x80, 30),
                          attrListEntry(0x80, 50, 3)}))
           .add(mftData({{0, 16, 8}})),
       {{0, 16, 8}},
       {17, 30},
       nullptr},
      {"extents from a lowest VCN", Record(0).add(mftData({{0, 16, 8}}, 64)), {{64, 16, 8}}, {}, nullptr},
      {"non-resident attribute list", Record(0).add(nonResidentAttr(0x20, {encodeRuns({{0, 5, 1}}), 4096, 100})),
       {}, {}, errAttrListNonResident},
      {"resident $DATA", Record(0).add(residentData(100)), {}, {}, errMftDataMisplaced},
      {"error ends the walk: later $DATA ignored", Record(0).add(residentData(100)).add(mftData({{0, 16, 8}})), {},
       {}, errMftDataMisplaced},
      {"bad run list", Record(0).add(nonResidentAttr(0x80, {bytes({0x0A}), 4096, 4096})), {}, {}, errBadRunList},
  };
  // In the attribute-list case, reference 30 with sequence 2 counts as record 30 and 0 is the
  // record's own number. The 0x10 entry is not $DATA and the entry with a 3-unit name is named, so
  // only 17 and 30 remain, once each and ascending.
  for (Case& c : cases) {
    Buf b = c.rec.plain();
    DataRuns d = dataRuns(b);
    EXPECT_STREQ(d.err, c.err) << c.what;
    // Runs and further records are compared only when no error is expected.
    if (!c.err) {
      EXPECT_EQ(d.runs, c.runs) << c.what;
      EXPECT_EQ(d.more, c.more) << c.what;
    }
  }
}

TEST(NtfsDataRuns, ShortNonResidentAndBrokenListEntries) {
  // A non-resident attribute needs its 64-byte header; cut to 56 bytes, the unnamed $DATA is
  // reported as misplaced.
  Buf shortData = nonResidentAttr(0x80, {encodeRuns({{0, 16, 8}}), 4096, 4096});
  put32(shortData, 4, 56);  // declares itself shorter than 64 bytes
  shortData.resize(56);
  EXPECT_STREQ(dataRuns(Record(0).add(shortData).plain()).err, errMftDataMisplaced);

  Buf entries;
  Buf e1 = attrListEntry(0x80, 21);
  Buf e2 = attrListEntry(0x80, 22);
  put16(e2, 4, 20);  // below 26: the walk of the list stops here
  Buf e3 = attrListEntry(0x80, 23);
  for (auto* e : {&e1, &e2, &e3}) entries.insert(entries.end(), e->begin(), e->end());
  // Entries after the broken one are not read, so 23 is never reported even though it is well
  // formed.
  DataRuns d = dataRuns(Record(0).add(residentAttr(0x20, entries)).add(mftData({{0, 16, 8}})).plain());
  EXPECT_EQ(d.err, nullptr);
  EXPECT_EQ(d.more, std::vector<uint64_t>{21});

  Buf big = attrListEntry(0x80, 25);
  put16(big, 4, 400);  // larger than what remains
  d = dataRuns(Record(0).add(residentAttr(0x20, big)).add(mftData({{0, 16, 8}})).plain());
  // An entry longer than the 32-byte list value is dropped, leaving no further records.
  EXPECT_TRUE(d.more.empty());
}

// ---- boot sector

Buf bootSector(int bps, int spc, int cpr, int64_t mftLcn) {
  // Sets the NTFS name at 3, bytes per sector at 11, sectors per cluster at 13, a total sector
  // count at 40, the table's LCN at 48, clusters per record at 64 and the 0xAA55 signature at 510;
  // all else is zero.
  Buf b(512);
  std::memcpy(b.data() + 3, "NTFS    ", 8);
  put16(b, 11, static_cast<uint64_t>(bps));
  put8(b, 13, static_cast<uint64_t>(spc));
  put64(b, 40, 1 << 20);
  put64(b, 48, static_cast<uint64_t>(mftLcn));
  put8(b, 64, static_cast<uint64_t>(cpr));
  put16(b, 510, 0xAA55);
  return b;
}

TEST(NtfsBoot, Geometry) {
  struct Case {
    const char* what;
    Buf sector;
    const char* err;
    int64_t cluster, recSize, mftLcn;
  } cases[] = {
      {"4 KiB clusters, 1 KiB records", bootSector(512, 8, 0xF6, 786432), nullptr, 4096, 1024, 786432},
      {"records as clusters", bootSector(512, 2, 1, 4), nullptr, 1024, 1024, 4},
      {"4 KiB sectors, 4 KiB records", bootSector(4096, 1, 0xF4, 9), nullptr, 4096, 4096, 9},
      {"2 MiB clusters written as a negative power", bootSector(512, 0xF4, 0xF6, 3), nullptr, 2 << 20, 1024, 3},
      {"sectors per cluster not a power of two", bootSector(512, 3, 0xF6, 3), nullptr, 0, 1024, 3},
      {"sector size out of range", bootSector(100, 8, 0xF6, 3), nullptr, 0, 0, 0},
      {"clusters per record 0", bootSector(512, 8, 0, 3), nullptr, 4096, 0, 3},
      {"record size shift beyond range", bootSector(512, 8, 0x80, 3), nullptr, 4096, 0, 3},
      {"no NTFS name", Buf(512), errNoBootSector, 0, 0, 0},
      {"short", Buf(100), errNoBootSector, 0, 0, 0},
  };
  // Bytes from 0x80 up are negative powers of two. Clusters per record 0xF6 is -10, so records are
  // 2^10 = 1024 bytes whatever the cluster size. Sectors per cluster 0xF4 is -12, so 2^12 sectors
  // of 512 bytes give 2 MiB clusters. Bad geometry leaves zeros in the fields it affects without
  // returning an error; only a missing name or a short sector does.
  for (const Case& c : cases) {
    BootSector b;
    EXPECT_STREQ(decodeBoot(c.sector, b), c.err) << c.what;
    EXPECT_EQ(b.cluster, c.cluster) << c.what;
    EXPECT_EQ(b.recSize, c.recSize) << c.what;
    EXPECT_EQ(b.mftLcn, c.mftLcn) << c.what;
  }
}

// ---- read plan

Buf bitmapOf(std::initializer_list<std::pair<int, int>> ranges, size_t bytes = 125) {
  // Sets bits lo..hi inclusive, bit i going to byte i / 8 at position i % 8; the default 125 bytes
  // cover 1000 records.
  Buf b(bytes);
  for (auto [lo, hi] : ranges)
    for (int i = lo; i <= hi; ++i) b[static_cast<size_t>(i / 8)] |= static_cast<std::byte>(1 << (i % 8));
  return b;
}

TEST(NtfsReadPlan, Cases) {
  struct Case {
    const char* what;
    std::optional<Buf> bitmap;
    int64_t count, per;
    std::vector<MftSpan> want;
  } cases[] = {
      {"0-10 and 300", bitmapOf({{0, 10}, {300, 300}}), 1000, 4, {{0, 12}, {300, 304}}},
      {"0-10 and 200: read through", bitmapOf({{0, 10}, {200, 200}}), 1000, 4, {{0, 204}}},
      {"255 unused between: one span", bitmapOf({{0, 10}, {266, 266}}), 1000, 4, {{0, 268}}},
      {"256 unused between: two spans", bitmapOf({{0, 10}, {267, 267}}), 1000, 4, {{0, 12}, {264, 268}}},
      {"no bitmap: the whole table", std::nullopt, 1000, 4, {{0, 1000}}},
      {"no bit set: nothing", bitmapOf({}), 1000, 4, {}},
      {"empty bitmap: nothing", Buf{}, 1000, 4, {}},
      {"a span may stop at the end of the table", bitmapOf({{997, 998}}), 999, 4, {{996, 999}}},
      {"bits past the table are not read", bitmapOf({{2, 2}, {995, 999}}), 900, 4, {{0, 4}}},
      {"records past the bitmap are not in use", bitmapOf({{1, 1}}, 1), 1000, 4, {{0, 4}}},
      {"one record per cluster", bitmapOf({{5, 5}, {700, 701}}), 1000, 1, {{5, 6}, {700, 702}}},
      {"clusters larger than the table", bitmapOf({{5, 5}}), 10, 64, {{0, 10}}},
  };
  // With 4 records per cluster, spans start and end on multiples of 4 and are clamped to the
  // table, so record 10 ends its span at 12 and record 300 gives 300..304. Unused runs of up to
  // 255 records are read through; 11..266 is 256 unused records, so 0..12 and 264..268 stay apart.
  for (const Case& c : cases) {
    std::optional<Bytes> bm;
    // A missing bitmap means the whole table is read; an empty one means nothing is.
    if (c.bitmap) bm = Bytes(*c.bitmap);
    EXPECT_EQ(readPlan(bm, c.count, 256, c.per), c.want) << c.what;
  }
}

TEST(NtfsReadPlan, SpansAreOrderedAndCoverEveryRecordInUse) {
  // The fixed seed keeps the 200 random rounds reproducible.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const int64_t count = 1 + static_cast<int64_t>(rng() % 5000);
    Buf bm((rng() % 700) + 1);
    for (auto& b : bm)
      if (rng() % 4 == 0) b = static_cast<std::byte>(rng());
    // Records per cluster is 1, 2, 4 or 8.
    const int64_t per = int64_t{1} << (rng() % 4);
    auto spans = readPlan(Bytes(bm), count, 256, per);
    int64_t prevEnd = -1;
    for (auto& s : spans) {
      // Spans must be non-empty, within the table, aligned to a cluster at their start, and
      // strictly increasing with a gap between them.
      EXPECT_LT(prevEnd, s.first);
      EXPECT_LT(s.first, s.end);
      EXPECT_LE(s.end, count);
      EXPECT_EQ(s.first % per, 0);
      prevEnd = s.end;
    }
    // Every record the bitmap marks in use below count must fall inside some span.
    for (int64_t i = 0; i < count; ++i) {
      if (!recordInUse(bm, i)) continue;
      bool covered = false;
      for (auto& s : spans) covered |= s.first <= i && i < s.end;
      ASSERT_TRUE(covered) << "record " << i;
    }
  }
}

// ---- names

TEST(NtfsNames, Utf16ToUtf8) {
  struct Case {
    const char* what;
    Buf in;
    std::string want;
  } cases[] = {
      {"ASCII", utf16(u"Data.txt"), "Data.txt"},
      {"Latin, Greek, CJK", utf16(u"\u00e9\u03a9\u6587"), "\xc3\xa9\xce\xa9\xe6\x96\x87"},
      {"astral (a pair)", utf16(u"\U0001F600x"), "\xf0\x9f\x98\x80x"},
      {"unpaired high surrogate", bytes({0x00, 0xD8, 0x41, 0x00}), "\xef\xbf\xbd" "A"},
      {"unpaired low surrogate", bytes({0x00, 0xDC}), "\xef\xbf\xbd"},
      {"high surrogate at the end", bytes({0x41, 0x00, 0x3D, 0xD8}), "A\xef\xbf\xbd"},
      {"stops at a zero unit", bytes({0x41, 0x00, 0x00, 0x00, 0x42, 0x00}), "A"},
      {"odd byte ignored", bytes({0x41, 0x00, 0x42}), "A"},
  };
  // Unpaired surrogates, including a high one at the end, each become U+FFFD; a zero unit ends the
  // name, and a trailing odd byte is dropped.
  for (const Case& c : cases) EXPECT_EQ(utf16Bytes(c.in), c.want) << c.what;
}

}  // namespace
}  // namespace fdsa::ntfs
