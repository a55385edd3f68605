// The fast scan from an opened volume to the finished tree, on volumes held in memory, and the
// driver's handling of the method.
#include <gtest/gtest.h>

#include <set>

#include "fixtures/os.h"
#include "fixtures/tree.h"
#include "ntfs_builder.h"
#include "scan/ntfs/fastscan.h"
#include "scan/ntfs/volume.h"
#include "scan/scan.h"
#include "scan/sink.h"

namespace fdsa::ntfs {
namespace {

using namespace test;

// Builds a fresh root node in its own arena and a sink for it. The options passed in always get
// TopN 10, and duplicate candidates are collected from size 1, so even the small files of the
// sample become candidates.
struct Harness {
  explicit Harness(std::stop_token stop = {}, Options o = {}) {
    r.Started = std::chrono::system_clock::now();
    root = arena.make<Node>();
    root->Name = arena.copy(fixtures::onWindows ? "C:\\" : "/vol");
    o.TopN = 10;
    o.DupMinSize = 1;
    o.Duplicates = true;
    s = std::make_unique<ScanSink>(stop, std::move(o), r, root);
  }
  // When openNTFS fails, the error is returned before scanVolume runs, so the sink is never
  // touched. The default record 5 is the root folder that rootFolder() adds to every layout.
  Status scan(std::unique_ptr<MemVolume> m, uint64_t rootRec = 5) {
    auto v = openNTFS(std::move(m));
    if (!v) return std::unexpected(v.error());
    Status st = scanVolume(*s, *v, rootRec, &times);
    // The candidates are taken from the sink before finish. finish runs even after a failed scan,
    // so the failure tests can inspect the finished result.
    cands = s->takeCandidates();
    s->finish(r, false);
    return st;
  }
  std::string current() { return s->current(); }

  Arena arena;
  Result r;
  Node* root;
  std::unique_ptr<ScanSink> s;
  std::vector<dupCand> cands;
  FastScanTimes times;
};

// Linear search of the direct children, by exact name; the first match, or nullptr when there is
// none.
const Node* child(const Node* n, std::string_view name) {
  for (const Node* c : n->Children)
    if (c->Name == name) return c;
  return nullptr;
}

// A 256-record table. Record 41 has two names, in Docs and in Папка. Record 42's data is
// non-resident: 100 clusters of 4096 bytes give 409600 allocated for 400000 bytes. Folder 44 sits
// below the reparse folder 43. Record 47 is not in use, so deleted.txt must not appear.
VolumeLayout sample() {
  VolumeLayout layout;
  layout.records = 256;
  layout.add(rootFolder());
  layout.add(Record(11).dir().seq(11).add(fileName(5, 5, u"$Extend", 3)));
  layout.add(folder(30, 5, u"Docs", 5, 2));
  layout.add(folder(31, 30, u"\u041f\u0430\u043f\u043a\u0430", 2));  // Cyrillic
  layout.add(file(40, 30, u"a.txt", 100, 132223104000000000, 2));
  layout.add(file(41, 31, u"\U0001F4C4.txt", 200, 0, 1).add(fileName(30, 2, u"hard.txt")));
  layout.add(Record(42)
               .add(stdInfo(0, 0x20))
               .add(fileName(5, 5, u"big.bin"))
               .add(nonResidentAttr(0x80, {encodeRuns({{0, 500, 100}}), 409600, 400000})));
  layout.add(Record(43).dir().add(stdInfo(0, 0x410)).add(fileName(5, 5, u"junction")).add(reparse(0xA0000003)));
  layout.add(folder(44, 43, u"behind", 1));
  layout.add(Record(45).add(stdInfo(0, 0x420)).add(fileName(30, 2, u"link.txt")).add(reparse(0xA000000C)));
  // Record 46's stream and second name live in the extension record 200.
  layout.add(Record(46).add(stdInfo(0, 0x20)).add(fileName(5, 5, u"split.bin")));
  layout.add(Record(200).base(46).add(fileName(31, 1, u"split-link.bin")).add(
      nonResidentAttr(0x80, {encodeRuns({{0, 700, 3}}), 12288, 12000})));
  layout.add(Record(47).inUse(false).add(fileName(5, 5, u"deleted.txt")).add(residentData(10)));
  return layout;
}

TEST(NtfsFastScan, BuildsTheTree) {
  Harness h;
  Status st = h.scan(makeVolume(sample()));
  ASSERT_TRUE(st) << st.error().text;
  const Node* root = h.root;
  EXPECT_EQ(h.current(), "Reading the drive's file table");
  std::set<std::string> top;
  for (const Node* c : root->Children) top.insert(std::string(c->Name));
  EXPECT_EQ(top, (std::set<std::string>{"Docs", "junction"}));
  const Node* docs = child(root, "Docs");
  const Node* sub = child(docs, "\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0");
  ASSERT_TRUE(sub);
  EXPECT_EQ(child(root, "junction")->StateText(), "link");
  EXPECT_TRUE(child(root, "junction")->Children.empty());
  EXPECT_EQ(root->OwnFiles, 2);  // big.bin, and split.bin: the root's path sorts before the folder's
  EXPECT_EQ(docs->OwnFiles, 2);  // a.txt, and the emoji file under its second name
  EXPECT_EQ(sub->OwnFiles, 0);
  // The four files are a.txt, the emoji file, big.bin and split.bin. link.txt and the junction are
  // counted in r.Links instead.
  EXPECT_EQ(root->Files, 4);
  // Expected allocation: a.txt's 100 resident bytes count as 104, a multiple of 8. big.bin has 100
  // clusters and split.bin 3 clusters of 4096 (12288).
  EXPECT_EQ(root->Size, 100 + 200 + 400000 + 12000);
  EXPECT_EQ(root->Alloc, 104 + 200 + 409600 + 12288);
  EXPECT_EQ(h.r.Links, 2);
  // The two files with a second name are the emoji file (200 bytes) and split.bin (12000 bytes).
  EXPECT_EQ(h.r.HardLinks.Files, 2);
  EXPECT_EQ(h.r.HardLinks.Size, 200 + 12000);
  EXPECT_EQ(h.s->progress().Files, 4);
  // Progress counts the root as a folder as well: the root, Docs, Папка and junction.
  EXPECT_EQ(h.s->progress().Dirs, 4);
  EXPECT_EQ(h.s->progress().Bytes, root->Size);
  ASSERT_FALSE(h.r.Top.empty());
  EXPECT_EQ(h.r.Top[0].Path, h.root->Path() + (fixtures::onWindows ? "" : "/") + "big.bin");
  EXPECT_EQ(h.cands.size(), 6u);
  // tableRecords is the layout's record count.
  EXPECT_EQ(h.times.tableRecords, 256);
  EXPECT_GT(h.times.records, 200);
}

// Each case patches a fresh copy of the sample, picks the root record, and gives the exact error
// text expected. phaseSet says whether the sink still shows the table-reading phase after the
// failure.
TEST(NtfsFastScan, FailuresLeaveTheScanUntouched) {
  struct Case {
    const char* what;
    std::function<void(VolumeLayout&, MemVolume&)> patch;
    uint64_t rootRec;
    std::string err;
    bool phaseSet;
  } cases[] = {
      {"read error", [](VolumeLayout&, MemVolume& m) { m.failOnRead = 1; }, 5, "input/output error", true},
      {"root record not in use", [](VolumeLayout&, MemVolume&) {}, 6, "scanned folder not found in the file table",
       true},
      {"root record a file", [](VolumeLayout&, MemVolume&) {}, 40, "scanned folder not found in the file table", true},
      {"root record beyond the table", [](VolumeLayout&, MemVolume&) {}, 1 << 20,
       "scanned folder not found in the file table", true},
      {"gap in the map", [](VolumeLayout&, MemVolume& m) { m.streamWrite(0, Record(0).add(
                                                                      nonResidentAttr(0x80, {encodeRuns({{0, 16, 2}}), 0, 0, -1, {}, 0, 1})).disk()); },
       5, "gap in the MFT map", false},
      {"file table too large",
       [](VolumeLayout&, MemVolume& m) {
         m.data.mftValidLength = int64_t{1} << 42;  // 2^32 records of 1 KiB
         // Record 0's data gets a second run of 2^30 − 64 clusters after the first 64, so there
         // are 2^30 clusters of 4096 bytes, 2^42 bytes in all. This matches the valid length set
         // above.
         m.streamWrite(0, Record(0)
                              .add(nonResidentAttr(0x80, {encodeRuns({{0, 16, 64}, {64, -1, (int64_t{1} << 30) - 64}}),
                                                          int64_t{1} << 42, int64_t{1} << 42}))
                              .disk());
       },
       5, "file table too large", true},
  };
  // A new layout, volume and harness for every case, so nothing counted in one case can leak into
  // the next.
  for (const Case& c : cases) {
    VolumeLayout layout = sample();
    auto m = makeVolume(layout);
    c.patch(layout, *m);
    Harness h;
    Status st = h.scan(std::move(m), c.rootRec);
    ASSERT_FALSE(st) << c.what;
    EXPECT_EQ(st.error().text, c.err) << c.what;
    EXPECT_TRUE(h.root->Children.empty()) << c.what;
    EXPECT_EQ(h.root->OwnFiles, 0) << c.what;
    EXPECT_EQ(h.root->StateText(), "") << c.what;
    EXPECT_EQ(h.r.Links, 0) << c.what;
    EXPECT_EQ(h.r.HardLinks.Files, 0) << c.what;
    EXPECT_EQ(h.r.CloudOnly.Files, 0) << c.what;
    EXPECT_TRUE(h.r.Top.empty()) << c.what;
    EXPECT_TRUE(h.r.Exts.empty()) << c.what;
    EXPECT_TRUE(h.cands.empty()) << c.what;
    EXPECT_TRUE(h.r.arenas.empty()) << c.what;
    // Nothing read from a table that then failed shows as counted.
    const Progress p = h.s->progress();
    EXPECT_EQ(p.Files + p.Dirs + p.Bytes, 0) << c.what;
    EXPECT_EQ(h.current() == "Reading the drive's file table", c.phaseSet) << c.what;
  }
}

TEST(NtfsFastScan, CancelledWhileReading) {
  VolumeLayout layout = sample();
  layout.records = 20000;  // several chunks
  // Adds 6233 files to Docs (records 300, 303, … 18996), so the table spans several chunks.
  for (uint32_t r = 300; r < 19000; r += 3) layout.add(file(r, 30, u"f.bin", 10, 0, 2));
  auto m = makeVolume(layout);
  std::stop_source stop;
  int reads = 0;  // the first read is the bitmap's, the second the table's first chunk
  // The stop is requested on the second read, while the first chunk of the table is being read.
  m->onRead = [&](int64_t) {
    if (++reads == 2) stop.request_stop();
  };
  Harness h(stop.get_token());
  Status st = h.scan(std::move(m));
  ASSERT_TRUE(st) << st.error().text;
  // A cancelled scan still returns success. The root is marked cancelled and nothing from the
  // table is placed; the one folder counted is the root.
  EXPECT_EQ(h.root->StateText(), "cancelled");
  EXPECT_TRUE(h.root->Children.empty());
  EXPECT_EQ(h.root->OwnFiles, 0);
  EXPECT_EQ(h.s->progress().Files, 0);
  EXPECT_EQ(h.s->progress().Dirs, 1);
  EXPECT_TRUE(h.cands.empty());
  // One chunk is 4096 records of 1 KiB, that is 4 MiB.
  EXPECT_EQ(h.times.records, 4096) << "the chunk under way is finished, no other is read";
}

// ---- the driver

TEST(NtfsMethod, ForcedOnAFolderThatCannotBeReadRawFails) {
  fixtures::Tree t;
  t.file("a.txt", 10);
  Options o;
  o.method = MethodMFT;
  int calls = 0;
  o.Progress = [&](Progress) { ++calls; };
  // With progress due only hourly, the one record counted is the last one sent when the reporter
  // stops.
  o.ProgressEvery = std::chrono::hours(1);
  // The method is forced onto a plain temporary folder. It succeeds only where the folder lies on
  // an NTFS volume this process may read raw.
  auto r = Scan({}, t.root(), o);
  if (r) {  // an NTFS volume this process may read raw (elevated on Windows)
    EXPECT_EQ(r->FileSystem, "NTFS");
    EXPECT_TRUE(r->FastScan);
    return;
  }
  const std::string prefix = "cannot read the file table of " + t.root() + ": ";
  EXPECT_EQ(r.error().text.substr(0, prefix.size()), prefix) << r.error().text;
  ASSERT_TRUE(r.error().cause);
  // The error text is exactly the prefix followed by the cause's own text.
  EXPECT_EQ(prefix + r.error().cause->text, r.error().text);
  EXPECT_EQ(calls, 1) << "the reporter is stopped, which sends its last record";
}

TEST(NtfsMethod, WalkAndAutoOnAFolderThatIsNotNTFS) {
  fixtures::Tree t;
  t.file("a.txt", 10);
  t.file("d/b.txt", 20);
  // Method(7), a value outside the named methods, is expected to end in a walk as well, like the
  // automatic choice on a volume that is not NTFS.
  for (Method m : {MethodAuto, MethodWalk, Method(7)}) {
    Options o;
    o.method = m;
    auto r = Scan({}, t.root(), o);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_FALSE(r->FastScan);
    EXPECT_EQ(r->Root->Files, 2);
  }
}

}  // namespace
}  // namespace fdsa::ntfs
