// One file record reduced to what the result needs: parseRecord, storeRecord and mergeParts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "ntfs_builder.h"
#include "platform/ntfs/attrs.h"
#include "scan/ntfs/record.h"

namespace fdsa::ntfs {
namespace {

using namespace test;

// Pairs what parseRecord returned with the record it filled, so the tests can check the record
// even when parsing fails.
struct Parsed {
  bool valid;
  ParsedRec p;
};

Parsed parse(const Buf& disk) {
  // parseRecord takes its buffer as non-const, so a copy keeps the caller's record bytes
  // unchanged.
  Buf b = disk;
  Parsed out;
  out.valid = parseRecord(b, out.p);
  return out;
}

std::vector<std::string> namesOf(const ParsedRec& p) {
  std::vector<std::string> out;
  for (const auto& n : p.names) out.emplace_back(p.nameOf(n));
  return out;
}

// Each invalid record must make parseRecord return false, leave the record unused and give no
// names.
TEST(NtfsParseRecord, InvalidRecordsAreIgnored) {
  const Buf good = file(20, 5, u"a", 3, 0, 5).disk();
  struct Case {
    const char* what;
    Buf rec;
  } cases[] = {
      {"zero-filled slot", Buf(1024)},
      {"in-use flag cleared", file(20, 5, u"a", 3, 0, 5).inUse(false).disk()},
      {"wrong signature", [&] {
         Buf b = good;
         std::memcpy(b.data(), "BAAD", 4);
         return b;
       }()},
      {"torn sector", [&] {
         Buf b = good;
         // Overwriting the last two bytes of the record's second 512-byte sector makes them
         // disagree with the update sequence, as a partly written record would.
         put16(b, 1022, 0x1111);
         return b;
       }()},
      {"shorter than a header", Buf(good.begin(), good.begin() + 47)},
  };
  for (const Case& c : cases) {
    Parsed r = parse(c.rec);
    EXPECT_FALSE(r.valid) << c.what;
    EXPECT_FALSE(r.p.used) << c.what;
    EXPECT_TRUE(r.p.names.empty()) << c.what;
  }
}

TEST(NtfsParseRecord, HeaderFields) {
  // The base reference carries sequence 4 in its top 16 bits.
  Parsed r = parse(Record(33).dir().seq(9).base(12 | (uint64_t{4} << 48)).disk());
  ASSERT_TRUE(r.valid);
  EXPECT_TRUE(r.p.used);
  EXPECT_TRUE(r.p.dir);
  EXPECT_EQ(r.p.seq, 9);
  EXPECT_EQ(r.p.base, 12u);  // the sequence number of the base reference is dropped
}

TEST(NtfsParseRecord, StandardInformation) {
  Parsed r = parse(Record(20).add(stdInfo(132000000000000000, 0x21)).disk());
  EXPECT_EQ(r.p.mtime, 132000000000000000);
  EXPECT_EQ(r.p.attrs, 0x21u);
  r = parse(Record(20).add(stdInfo(5, 1)).add(stdInfo(7, 2)).disk());
  EXPECT_EQ(r.p.mtime, 7) << "a later one overwrites";
  EXPECT_EQ(r.p.attrs, 2u);
  // Type 0x10 is standard information, and this value is too short to hold the attribute flags.
  r = parse(Record(20).add(residentAttr(0x10, Buf(35))).disk());
  EXPECT_EQ(r.p.attrs, 0u) << "shorter than 36 bytes: ignored";
  r = parse(Record(20).add(nonResidentAttr(0x10, {encodeRuns({{0, 5, 1}}), 4096, 72})).disk());
  EXPECT_EQ(r.p.mtime, 0) << "non-resident: ignored";
}

TEST(NtfsParseRecord, Names) {
  Buf shortValue = fileName(5, 5, u"abc");
  // Offset 16 of the attribute holds the value length. The name text begins at byte 66 of the
  // value, so 65 bytes cannot hold a name.
  put32(shortValue, 16, 65);  // value shorter than 66 bytes
  Buf cutName = fileName(5, 5, u"abcdef");
  // The value length allows 66 + 4 bytes, room for only two of the name's six UTF-16 units, so the
  // whole name is dropped.
  put32(cutName, 16, 66 + 4);  // value too short for its 6 units
  struct Case {
    const char* what;
    Record rec;
    std::vector<std::string> want;
  } cases[] = {
      {"Win32 and DOS names: the DOS one is dropped",
       Record(20).add(fileName(5, 5, u"PROGRA~1", 2)).add(fileName(5, 5, u"Program Files", 1)),
       {"Program Files"}},
      {"POSIX and Win32+DOS names are taken", Record(20).add(fileName(5, 5, u"a", 0)).add(fileName(5, 5, u"B", 3)),
       {"a", "B"}},
      {"attribute order", Record(20).add(fileName(7, 1, u"z")).add(fileName(8, 1, u"y")), {"z", "y"}},
      {"value shorter than 66 bytes", Record(20).add(shortValue).add(fileName(5, 5, u"ok")), {"ok"}},
      {"name longer than the value", Record(20).add(cutName), {}},
      {"non-resident name", Record(20).add(nonResidentAttr(0x30, {encodeRuns({{0, 5, 1}}), 4096, 80})), {}},
      {"astral and non-Latin", Record(20).add(fileName(5, 5, u"\u0416\U0001F600")), {"\xd0\x96\xf0\x9f\x98\x80"}},
  };
  for (Case& c : cases) {
    Parsed r = parse(c.rec.disk());
    ASSERT_TRUE(r.valid) << c.what;
    EXPECT_EQ(namesOf(r.p), c.want) << c.what;
  }
  // The parent reference and its sequence number are kept apart in each name.
  Parsed r = parse(Record(20).add(fileName(0x1234, 7, u"n")).disk());
  ASSERT_EQ(r.p.names.size(), 1u);
  EXPECT_EQ(r.p.names[0].parent, 0x1234u);
  EXPECT_EQ(r.p.names[0].pseq, 7);
  Buf wideParent = fileName(0, 3, u"w");
  put64(wideParent, 24, 0x0003'0001'0000'0009ull);  // bits 32-47 set: only the low 32 bits count
  r = parse(Record(20).add(wideParent).disk());
  ASSERT_EQ(r.p.names.size(), 1u);
  EXPECT_EQ(r.p.names[0].parent, 9u);
  EXPECT_EQ(r.p.names[0].pseq, 3);
}

TEST(NtfsParseRecord, Streams) {
  Buf nameOutside = residentData(10, u"stream");
  // Offset 10 holds the stream name's offset, here pointed far past the end of the record.
  put16(nameOutside, 10, 0x7FF0);
  Buf shortNonResident = nonResidentAttr(0x80, {encodeRuns({{0, 5, 1}}), 4096, 100});
  // The attribute length is set to 56 bytes, so the header ends before its 64-byte minimum.
  put32(shortNonResident, 4, 56);
  shortNonResident.resize(56);
  Buf header64 = nonResidentAttr(0x80, {encodeRuns({{0, -1, 16}}), 65536, 65536, -1, {}, flagSparse});
  header64.resize(64);  // a 64-byte header with an empty run list right after it
  put32(header64, 4, 64);
  // The run list offset at byte 32 points right after the 64-byte header. A header this short has
  // no compressed-size field, so even with the sparse flag the allocated size counts.
  put16(header64, 32, 64);
  struct Case {
    const char* what;
    Record rec;
    bool data;
    // wof is the allocated size of the WofCompressedData stream, kept apart from the main stream's
    // allocation.
    int64_t size, alloc, wof;
  } cases[] = {
      {"resident stream of 13 bytes", Record(20).add(residentData(13)), true, 13, 16, 0},
      {"empty resident stream", Record(20).add(residentData(0)), true, 0, 0, 0},
      {"non-resident stream", Record(20).add(nonResidentAttr(0x80, {encodeRuns({{0, 5, 3}}), 12288, 10000})),
       true, 10000, 12288, 0},
      {"compressed: the compressed size",
       Record(20).add(nonResidentAttr(0x80, {encodeRuns({{0, 5, 16}}), 65536, 65536, -1, 8192, flagCompressed})),
       true, 65536, 8192, 0},
      {"sparse: the compressed size",
       Record(20).add(nonResidentAttr(0x80, {encodeRuns({{0, -1, 16}}), 65536, 65536, -1, 4096, flagSparse})),
       true, 65536, 4096, 0},
      {"sparse flag without the compressed field: allocated size", Record(20).add(header64), true, 65536, 65536, 0},
      {"overlay-compressed file",
       Record(20)
           .add(nonResidentAttr(0x80, {encodeRuns({{0, -1, 25}}), 102400, 100000, -1, 0, flagSparse}))
           .add(nonResidentAttr(0x80, {encodeRuns({{0, 9, 10}}), 40960, 39000, -1, {}, 0, 0, u"WofCompressedData"})),
       true, 100000, 0, 40960},
      {"WofCompressedData compared case-sensitively",
       Record(20).add(residentData(4)).add(residentData(100, u"wofcompresseddata")), true, 4, 8, 0},
      {"other named streams add nothing", Record(20).add(residentData(4)).add(residentData(100, u"ads")),
       true, 4, 8, 0},
      {"a named stream whose name lies outside is ignored", Record(20).add(nameOutside), false, 0, 0, 0},
      {"an extent from a later VCN is ignored",
       Record(20).add(nonResidentAttr(0x80, {encodeRuns({{0, 5, 3}}), 12288, 10000, -1, {}, 0, 3})), false, 0, 0,
       0},
      {"a non-resident header shorter than 64 bytes is ignored", Record(20).add(shortNonResident), false, 0, 0, 0},
      {"no stream (a folder)", Record(20).dir(), false, 0, 0, 0},
      {"sizes out of range are cut",
       Record(20).add(nonResidentAttr(0x80, {encodeRuns({{0, 5, 3}}), -5, INT64_MAX})), true, maxFileBytes, 0, 0},
  };
  for (Case& c : cases) {
    Parsed r = parse(c.rec.disk());
    ASSERT_TRUE(r.valid) << c.what;
    EXPECT_EQ(r.p.data, c.data) << c.what;
    EXPECT_EQ(r.p.size, c.size) << c.what;
    EXPECT_EQ(r.p.alloc, c.alloc) << c.what;
    EXPECT_EQ(r.p.wof, c.wof) << c.what;
  }
}

TEST(NtfsParseRecord, ReparseTag) {
  // Type 0xC0 is the reparse point. A tag is read only from a resident value long enough to hold
  // one, so the three-byte value and the non-resident attribute both give 0.
  EXPECT_EQ(parse(Record(20).add(reparse(0xA0000003)).disk()).p.tag, 0xA0000003u);
  EXPECT_EQ(parse(Record(20).add(residentAttr(0xC0, bytes({1, 2, 3}))).disk()).p.tag, 0u);
  EXPECT_EQ(parse(Record(20).add(nonResidentAttr(0xC0, {encodeRuns({{0, 5, 1}}), 4096, 100})).disk()).p.tag, 0u);
}

// A single ParsedRec is reused from record to record, so everything the first record set must be
// reset by the next parse.
TEST(NtfsParseRecord, ScratchIsClearedBetweenRecords) {
  ParsedRec p;
  Buf a = Record(20).dir().add(stdInfo(9, 0x400)).add(fileName(5, 5, u"first")).add(reparse(0xA000000C)).disk();
  ASSERT_TRUE(parseRecord(a, p));
  Buf b = Record(21).add(fileName(5, 5, u"x")).add(residentData(1)).disk();
  ASSERT_TRUE(parseRecord(b, p));
  EXPECT_FALSE(p.dir);
  EXPECT_EQ(p.attrs, 0u);
  EXPECT_EQ(p.tag, 0u);
  EXPECT_EQ(p.mtime, 0);
  EXPECT_EQ(namesOf(p), std::vector<std::string>{"x"});
  Buf zero(1024);
  // Even a failed parse clears the names and stream left from the previous record.
  EXPECT_FALSE(parseRecord(zero, p));
  EXPECT_TRUE(p.names.empty());
  EXPECT_FALSE(p.data);
}

// ---- storeRecord and mergeParts

struct Store {
  // Every slot starts as an unused entry, so storeRecord can index any record number below n.
  explicit Store(size_t n) : table(n, MftRec{}) {}
  std::vector<MftRec> table;
  ParsedRec scratch;
  ParserLists lists;
  void put(const Record& r) {
    Buf b = r.disk();
    // The record is stored at its own number in the table, or into the part lists when it is an
    // extension record.
    storeRecord(b, r.number(), table, scratch, lists);
  }
};

TEST(NtfsStoreRecord, BaseRecordFillsItsEntry) {
  Store s(64);
  s.put(Record(30)
            .seq(4)
            .add(stdInfo(777, 0x20))
            .add(fileName(40, 2, u"one.txt"))
            .add(fileName(41, 3, u"two.txt"))
            .add(residentData(100))
            .add(residentData(3, u"WofCompressedData")));
  // The entry takes the first name. Further names go to lists.names along with their record
  // number.
  const MftRec& e = s.table[30];
  EXPECT_TRUE(e.used);
  EXPECT_FALSE(e.dir);
  EXPECT_EQ(e.seq, 4);
  EXPECT_EQ(e.mtime, 777);
  EXPECT_EQ(e.attrs, 0x20u);
  EXPECT_TRUE(e.named);
  EXPECT_EQ(e.nameText(), "one.txt");
  EXPECT_EQ(e.parent, 40u);
  EXPECT_EQ(e.pseq, 2);
  EXPECT_TRUE(e.data);
  EXPECT_EQ(e.size, 100);
  // The unnamed 100-byte stream rounds up to 104, and the three-byte WofCompressedData stream adds
  // a rounded 8 more.
  EXPECT_EQ(e.alloc, 104 + 8);
  ASSERT_EQ(s.lists.names.size(), 1u);
  EXPECT_EQ(s.lists.names[0].rec, 30u);
  EXPECT_EQ(s.lists.names[0].parent, 41u);
  EXPECT_EQ(s.lists.names[0].nameText(), "two.txt");
  EXPECT_EQ(s.lists.files, 1);
  // Only base records with the in-use flag are counted, and only their unnamed stream's size is
  // added to the byte total.
  EXPECT_EQ(s.lists.bytes, 100);
  s.put(Record(31).dir().add(fileName(5, 5, u"d")));
  EXPECT_EQ(s.lists.dirs, 1);
  EXPECT_EQ(s.lists.files, 1);
  s.put(Record(32).base(32).add(fileName(5, 5, u"self")));  // base naming itself: a base record
  EXPECT_TRUE(s.table[32].used);
  // A record not in use is neither stored nor counted, so files stays at 2, for records 30 and 32.
  s.put(Record(33).inUse(false).add(fileName(5, 5, u"gone")));
  EXPECT_FALSE(s.table[33].used);
  EXPECT_EQ(s.lists.files, 2);
}

TEST(NtfsStoreRecord, ExtensionRecordsBecomeParts) {
  Store s(64);
  // The base reference's sequence bits are dropped, so the part is filed under record 30.
  s.put(Record(50).base(30 | (uint64_t{4} << 48)).add(fileName(6, 1, u"x")).add(residentData(9)).add(reparse(7)));
  s.put(Record(51).base(1000).add(fileName(6, 1, u"far")));  // base outside the table: dropped
  // An extension record never fills its own slot.
  EXPECT_FALSE(s.table[50].used);
  ASSERT_EQ(s.lists.parts.size(), 1u);
  const MftPart& p = s.lists.parts[0];
  EXPECT_EQ(p.base, 30u);
  EXPECT_TRUE(p.data);
  EXPECT_EQ(p.size, 9);
  // The nine-byte resident stream rounds up to 16.
  EXPECT_EQ(p.alloc, 16);
  EXPECT_EQ(p.tag, 7u);
  ASSERT_EQ(p.nameCount, 1u);
  EXPECT_EQ(s.lists.partNames[p.firstName].nameText(), "x");
  EXPECT_EQ(s.lists.files + s.lists.dirs, 0) << "parts are not counted";
}

TEST(NtfsMergeParts, StreamAndSecondNameInAnExtension) {
  Store s(64);
  s.put(Record(30).add(stdInfo(5, 0x20)).add(fileName(5, 5, u"big.bin")));
  s.put(Record(40).base(30).add(fileName(7, 1, u"link.bin")).add(
      nonResidentAttr(0x80, {encodeRuns({{0, 100, 10}}), 40960, 40000})));
  // mergeParts appends the parts' extra names to this vector, so it gets a copy of the names
  // storeRecord collected.
  std::vector<MftName> names = s.lists.names;
  mergeParts(s.table, names, s.lists.parts, s.lists.partNames);
  const MftRec& e = s.table[30];
  EXPECT_TRUE(e.data);
  // The entry had no stream of its own, so it takes the extension's non-resident sizes.
  EXPECT_EQ(e.size, 40000);
  EXPECT_EQ(e.alloc, 40960);
  // The entry's own name stays its primary name, and the extension's name becomes an extra name
  // for record 30.
  EXPECT_EQ(e.nameText(), "big.bin");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rec, 30u);
  EXPECT_EQ(names[0].parent, 7u);
  EXPECT_EQ(names[0].nameText(), "link.bin");
}

TEST(NtfsMergeParts, Rules) {
  Store s(64);
  // Record 30 has no name, so its first part's first name must become its name.
  s.put(Record(30).add(stdInfo(5, 0x400)));                              // no name of its own
  s.put(Record(31).add(fileName(5, 5, u"has")).add(residentData(10)).add(reparse(0x11)));  // a stream and a tag
  s.put(Record(40).base(30).add(fileName(8, 2, u"first")).add(fileName(9, 2, u"second")));
  s.put(Record(41).base(30).add(fileName(10, 2, u"third")).add(reparse(0xA000000C)));
  // Record 31's part brings a 500-byte stream, an overlay stream of three bytes and a tag. Only
  // the overlay's rounded 8 bytes are taken, because the entry already has a stream and a tag.
  s.put(Record(42).base(31).add(residentData(500)).add(residentData(3, u"WofCompressedData")).add(reparse(0x22)));
  s.put(Record(43).base(33).add(fileName(5, 5, u"orphan")));  // base not in use: dropped
  std::vector<MftName> names;
  mergeParts(s.table, names, s.lists.parts, s.lists.partNames);

  // Parts 40 and 41 apply in order: "first" names the entry, "second" and "third" become extra
  // names, and part 41's tag fills the empty tag.
  const MftRec& a = s.table[30];
  EXPECT_TRUE(a.named);
  EXPECT_EQ(a.nameText(), "first");
  EXPECT_EQ(a.parent, 8u);
  EXPECT_EQ(a.tag, 0xA000000Cu) << "the entry had no tag";
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].nameText(), "second");
  EXPECT_EQ(names[1].nameText(), "third");
  for (const auto& n : names) EXPECT_EQ(n.rec, 30u);

  const MftRec& b = s.table[31];
  EXPECT_EQ(b.size, 10) << "the entry's own stream stays";
  EXPECT_EQ(b.alloc, 16 + 8) << "the part's overlay allocation is added";
  EXPECT_EQ(b.tag, 0x11u) << "a tag already there stays";
  // Record 33 was never in use, so the orphan part leaves it unused.
  EXPECT_FALSE(s.table[33].used);
}

}  // namespace
}  // namespace fdsa::ntfs
