// Building the tree from a record table: folder classification, placements, links, hard links,
// cloud files, duplicate candidates, and damaged tables that must give a smaller tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "fixtures/os.h"
#include "ntfs_builder.h"
#include "scan/ntfs/build.h"
#include "platform/files.h"
#include "scan/ntfs/classify.h"
#include "scan/sink.h"

namespace fdsa::ntfs {
namespace {

using namespace test;

// The root's own record names itself as its parent.
constexpr uint32_t rootRec = 5;
// NTFS times count 100-nanosecond ticks and the build reports Unix seconds, so these two constants
// must name the same instant.
constexpr int64_t year2020 = 132223104000000000;  // 2020-01-01 as an NTFS time
constexpr int64_t year2020Unix = 1577836800;

struct BuildHarness {
  // Wraps one ScanSink over an arena-made root so that buildFromMFT can be run on a hand-made
  // Table and its Result inspected.
  explicit BuildHarness(Options o = {}) {
    r.Started = std::chrono::system_clock::now();
    root = arena.make<Node>();
    root->Name = arena.copy(fixtures::onWindows ? "C:\\" : "/vol");
    // Zero options get defaults here, so a test that leaves them unset still gets a top list and
    // accepts duplicate candidates from one byte up.
    if (o.TopN == 0) o.TopN = 100;
    if (o.DupMinSize == 0) o.DupMinSize = 1;
    s = std::make_unique<ScanSink>(std::stop_token{}, std::move(o), r, root);
  }
  Result& build(Table& t, uint32_t at = rootRec) {
    // Folder nodes go to the separate nodes arena. Candidates are taken from the sink before
    // finish, and the Result is filled in place and stays alive with the harness.
    buildFromMFT(*s, t.recs, t.names, at, nodes);
    cands = s->takeCandidates();
    s->finish(r, false);
    return r;
  }
  std::string path(std::string_view rel) const {
    std::string p(root->Name);
    size_t start = 0;
    // The `<=` runs the loop once more for the part after the last slash. "Users/alice" appends
    // "Users" and then "alice" through appendPath, so the expected path uses the platform's
    // separator just as Node::Path does.
    while (start <= rel.size()) {
      size_t slash = rel.find('/', start);
      if (slash == std::string_view::npos) slash = rel.size();
      platform::appendPath(p, rel.substr(start, slash - start));
      start = slash + 1;
    }
    return p;
  }

  Arena arena, nodes;
  Result r;
  Node* root;
  std::unique_ptr<ScanSink> s;
  std::vector<dupCand> cands;
};

const Node* childOf(const Node* n, std::string_view name) {
  for (const Node* c : n->Children)
    if (c->Name == name) return c;
  return nullptr;
}

// Every folder below `n` as a path relative to it, without recursion.
std::set<std::string> folders(const Node* n) {
  std::set<std::string> out;
  // Each entry pairs a folder with its path relative to n. The paths are joined with "/" on every
  // platform, so the expected sets read the same everywhere.
  std::vector<std::pair<const Node*, std::string>> stack{{n, ""}};
  while (!stack.empty()) {
    auto [x, rel] = stack.back();
    stack.pop_back();
    for (const Node* c : x->Children) {
      std::string p = rel.empty() ? std::string(c->Name) : rel + "/" + std::string(c->Name);
      out.insert(p);
      stack.emplace_back(c, p);
    }
  }
  return out;
}

// A volume's usual shape: metadata 0-15 ($Extend is 11, with $Quota below it), the root 5.
Table volume(size_t n = 64) {
  Table t(n);
  // Records 0-15 are placed as plain files in the root; the root's OwnFiles shows whether any of
  // them got counted.
  for (uint32_t r = 0; r < 16; ++r) t.file(r, 5, "$meta" + std::to_string(r), 4096, 4096, 5);
  t.folder(rootRec, rootRec, ".", 5, 5);
  t.folder(11, 5, "$Extend", 5, 11);
  // $Quota and the file below it have record numbers above 15, so they can only be left out by way
  // of their chain through record 11.
  t.folder(24, 11, "$Quota", 11, 1);
  t.file(25, 24, "inside-extend", 100, 4096, 1);
  return t;
}

TEST(NtfsBuild, VolumeRootLeavesMetadataOut) {
  Table t = volume();
  t.folder(30, 5, "Users", 5);
  t.folder(31, 30, "alice", 1);
  t.file(32, 31, "notes.txt", 1000, 4096);
  t.file(33, 5, "root.bin", 50, 56, 5);
  BuildHarness h;
  Result& r = h.build(t);
  // $Extend and $Quota are folder records too, yet they stay out of the tree. The two counted
  // files are notes.txt and root.bin: 1000 + 50 = 1050 bytes and 4096 + 56 allocated.
  EXPECT_EQ(folders(r.Root), (std::set<std::string>{"Users", "Users/alice"}));
  EXPECT_EQ(r.Root->OwnFiles, 1) << "metadata files 0-15 are not counted";
  EXPECT_EQ(r.Root->Files, 2);
  EXPECT_EQ(r.Root->Size, 1050);
  EXPECT_EQ(r.Root->Alloc, 4096 + 56);
  // Progress counts the root itself among Dirs (root, Users, alice = 3), while the tree's Dirs
  // counts only the folders below the root.
  EXPECT_EQ(h.s->progress().Files, 2);
  EXPECT_EQ(h.s->progress().Dirs, 3);
  EXPECT_EQ(h.s->progress().Bytes, 1050);
  const Node* alice = childOf(childOf(r.Root, "Users"), "alice");
  ASSERT_TRUE(alice);
  EXPECT_EQ(alice->Parent, childOf(r.Root, "Users"));
  EXPECT_EQ(alice->Path(), h.path("Users/alice"));
}

TEST(NtfsBuild, SubFolderScan) {
  Table t = volume();
  t.folder(30, 5, "Data", 5);
  t.folder(31, 30, "Sub", 1);
  t.folder(32, 5, "Other", 5);
  t.file(40, 30, "direct.txt", 10);
  t.file(41, 31, "deep.txt", 20);
  t.file(42, 32, "elsewhere.txt", 30);
  t.file(43, 5, "top.txt", 40);
  {
    BuildHarness h;
    // Record 30 becomes the root: Sub is its only folder, direct.txt its own file, and the totals
    // are 10 + 20 = 30. Other, elsewhere.txt and top.txt fall outside.
    Result& r = h.build(t, 30);
    EXPECT_EQ(folders(r.Root), std::set<std::string>{"Sub"});
    EXPECT_EQ(r.Root->OwnFiles, 1);
    EXPECT_EQ(r.Root->Files, 2);
    EXPECT_EQ(r.Root->Size, 30);
  }
  {
    BuildHarness h;  // a folder without sub-folders: its own files still count
    Result& r = h.build(t, 31);
    EXPECT_TRUE(r.Root->Children.empty());
    EXPECT_EQ(r.Root->Files, 1);
    EXPECT_EQ(r.Root->Size, 20);
  }
}

TEST(NtfsBuild, BrokenChainsStayOut) {
  Table t = volume(128);
  t.folder(30, 5, "ok", 5);
  // The parent record 40 was deleted and reused: its sequence number is 3, the name expects 2.
  t.folder(40, 5, "reused", 5, 3);
  t.folder(41, 40, "stale", 2);
  t.folder(42, 41, "below-stale", 1);
  t.file(43, 42, "lost.txt", 100);
  t.file(44, 41, "lost2.txt", 100);
  // Two folders naming each other, and one naming itself.
  t.folder(50, 51, "ping", 1);
  t.folder(51, 50, "pong", 1);
  t.folder(52, 50, "below-cycle", 1);
  t.file(53, 52, "cycled.txt", 100);
  t.folder(54, 54, "self", 1);
  // A parent that is a file, one that is unused, one beyond the table, and a nameless folder.
  t.file(60, 5, "plain", 1, -1, 5);
  t.folder(61, 60, "under-a-file", 1);
  t.folder(62, 63, "under-unused", 1);
  t.folder(64, 5000, "under-nothing", 1);
  t.folder(65, 5, "nameless", 5).named = false;
  t.folder(66, 65, "under-nameless", 1);
  // A folder below $Extend.
  t.folder(67, 11, "under-extend", 11);
  BuildHarness h;
  Result& r = h.build(t);
  // The name of stale expects sequence 2 of record 40, but the record has 3, so stale and
  // everything below it drop out. So do the cycles, self, the folders under a file, an unused
  // record, a missing record or the nameless folder, and under-extend.
  EXPECT_EQ(folders(r.Root), (std::set<std::string>{"ok", "reused"}));
  // Every other file hangs below a dropped folder.
  EXPECT_EQ(r.Root->Files, 1) << "only 'plain'";
}

TEST(NtfsBuild, ClassificationIsMemoisedAndCycleSafe) {
  Table t(40);
  t.folder(rootRec, rootRec, ".", 5, 5);
  t.folder(20, 5, "a", 5);
  t.folder(21, 20, "b", 1);
  t.folder(22, 23, "c", 1);
  t.folder(23, 22, "d", 1);
  t.folder(24, 21, "e", 1).attrs = attrReparse;
  t.recs[24].tag = 0xA0000003;
  t.folder(25, 24, "under-link", 1);
  t.folder(11, 5, "$Extend", 5);
  t.folder(26, 11, "under-extend", 1);
  t.folder(27, 30, "orphan", 1);  // its parent is not in use
  t.folder(28, 27, "below-orphan", 1);
  // classify follows a record's parent chain and records each folder's class as it goes; of only
  // reads a recorded class.
  Classifier c(t.recs, rootRec);
  EXPECT_EQ(c.classify(21), FolderClass::inside);
  // classify(21) passed through 20 and recorded it.
  EXPECT_EQ(c.of(20), FolderClass::inside) << "the parent was classified on the way";
  EXPECT_EQ(c.classify(22), FolderClass::broken) << "a cycle";
  EXPECT_EQ(c.of(23), FolderClass::broken);
  EXPECT_EQ(c.classify(23), FolderClass::broken);
  // 25 lies below reparse folder 24, so it is outside, while 24 itself is classed as a link.
  EXPECT_EQ(c.classify(25), FolderClass::outside);
  EXPECT_EQ(c.classify(26), FolderClass::outside) << "metadata is another part of the volume, not damage";
  EXPECT_EQ(c.classify(28), FolderClass::broken);
  EXPECT_EQ(c.of(27), FolderClass::broken);
  // cutOff takes a record and the sequence number a name expects. It holds for broken 27 and for
  // 21 with the wrong number, but not for 26, which is outside the tree rather than damaged.
  EXPECT_TRUE(c.cutOff(27, 1));
  EXPECT_TRUE(c.cutOff(21, 2)) << "wrong sequence number";
  EXPECT_FALSE(c.cutOff(21, 1));
  EXPECT_FALSE(c.cutOff(26, 1));
  EXPECT_EQ(c.of(24), FolderClass::link);
  EXPECT_EQ(c.classify(rootRec), FolderClass::inside);
  // A record beyond the table counts as outside, not broken.
  EXPECT_EQ(c.classify(1000), FolderClass::outside);
}

TEST(NtfsBuild, DeepChainsNeedNoStack) {
  constexpr uint32_t depth = 200000;
  Table t(depth + 40);
  t.folder(rootRec, rootRec, ".", 5, 5);
  // Numbered from the deepest up, so that each classification walks the whole rest of the chain.
  for (uint32_t i = 0; i < depth; ++i) {
    // Record 20 is the deepest folder and 20 + depth - 1 the top one, whose parent is the root.
    // Each folder's parent has the next higher number.
    const uint32_t r = 20 + depth - 1 - i;
    t.folder(r, i == 0 ? rootRec : r + 1, "x", i == 0 ? 5 : 1);
  }
  // bottom.txt sits in the deepest folder, so counting it needs the whole chain classified.
  t.file(depth + 30, 20, "bottom.txt", 7);
  // A cycle of the same length elsewhere would loop forever if it were followed naively.
  BuildHarness h;
  Result& r = h.build(t);
  EXPECT_EQ(r.Root->Dirs, depth);
  EXPECT_EQ(r.Root->Files, 1);
  EXPECT_EQ(r.Root->Size, 7);

  Table cyc(depth + 40);
  cyc.folder(rootRec, rootRec, ".", 5, 5);
  // Each folder names the next as its parent and the last one names record 20, so no chain reaches
  // the root and none of them may enter the tree.
  for (uint32_t i = 0; i < depth; ++i) cyc.folder(20 + i, 20 + (i + 1) % depth, "y", 1);
  BuildHarness h2;
  Result& r2 = h2.build(cyc);
  EXPECT_EQ(r2.Root->Dirs, 0);
}

TEST(NtfsBuild, LinkFolders) {
  Table t = volume();
  t.folder(30, 5, "real", 5);
  t.file(31, 30, "a.bin", 4096);
  MftRec& j = t.folder(32, 5, "junction", 5);
  j.attrs = attrReparse | 0x10;
  j.tag = 0xA0000003;
  t.folder(33, 32, "inside-junction", 1);
  t.file(34, 33, "hidden.bin", 999);
  t.file(35, 32, "hidden2.bin", 999);
  MftRec& d = t.folder(36, 30, "dirlink", 1);
  d.attrs = attrReparse;
  d.tag = 0xA000000C;
  MftRec& other = t.folder(37, 5, "dedup-store", 5);  // a reparse point without the surrogate bit
  other.attrs = attrReparse;
  other.tag = 0x80000013;
  t.file(38, 37, "kept.bin", 5);
  BuildHarness h;
  Result& r = h.build(t);
  // Link folders appear, but nothing below them does, so hidden.bin and hidden2.bin stay out.
  // dedup-store is an ordinary folder and keeps kept.bin. The two links are junction and dirlink,
  // and the two files are a.bin and kept.bin.
  EXPECT_EQ(folders(r.Root), (std::set<std::string>{"real", "junction", "real/dirlink", "dedup-store"}));
  const Node* jn = childOf(r.Root, "junction");
  ASSERT_TRUE(jn);
  EXPECT_EQ(jn->StateText(), "link");
  EXPECT_EQ(jn->Size, 0);
  EXPECT_TRUE(jn->Children.empty());
  EXPECT_EQ(childOf(childOf(r.Root, "real"), "dirlink")->StateText(), "link");
  EXPECT_EQ(childOf(r.Root, "dedup-store")->StateText(), "");
  EXPECT_EQ(r.Links, 2);
  EXPECT_EQ(r.Root->Files, 2);
}

TEST(NtfsBuild, SymbolicLinkFiles) {
  Table t = volume();
  t.folder(30, 5, "a", 5);
  MftRec& s = t.file(31, 30, "link-to-file", 0);
  s.attrs = attrReparse;
  s.tag = 0xA000000C;
  t.link(31, 5, "second-name", 5);
  // Record 40 is not in use, so this third placement lies outside the tree.
  t.link(31, 40, "outside-name", 1);
  MftRec& notSurrogate = t.file(32, 30, "dedup-file", 500);
  notSurrogate.attrs = attrReparse;
  notSurrogate.tag = 0x80000013;
  BuildHarness h;
  Result& r = h.build(t);
  // The link file itself is never counted as a file; dedup-file's 500 bytes are the only ones.
  EXPECT_EQ(r.Links, 2) << "one per placement inside";
  EXPECT_EQ(r.Root->Files, 1);
  EXPECT_EQ(r.Root->Size, 500);
}

TEST(NtfsBuild, HardLinksAcrossFolders) {
  Table t = volume();
  t.folder(30, 5, "b", 5);
  t.folder(31, 5, "A", 5);
  t.file(40, 30, "x.dat", 3 << 20, 3 << 20);
  // The sequence number becomes the top 16 bits of fileID: (9 << 48) + 40.
  t.recs[40].seq = 9;
  t.link(40, 31, "x.dat", 1);
  Options o;
  o.Duplicates = true;
  BuildHarness h(o);
  Result& r = h.build(t);
  const Node* a = childOf(r.Root, "A");
  const Node* b = childOf(r.Root, "b");
  EXPECT_EQ(a->OwnFiles, 1) << "a:\\ sorts before b:\\ lower-cased";
  EXPECT_EQ(b->OwnFiles, 0);
  // The name in b is recorded as a hard link, so the file's size is counted once in the tree.
  EXPECT_EQ(r.HardLinks.Files, 1);
  EXPECT_EQ(r.HardLinks.Size, 3 << 20);
  EXPECT_EQ(r.Root->Files, 1);
  // Both names become duplicate candidates with one fileID, while the top list names the file only
  // once, under its counted name.
  ASSERT_EQ(h.cands.size(), 2u);
  std::set<std::string> paths;
  for (const auto& c : h.cands) {
    paths.insert(c.path);
    EXPECT_EQ(c.fileID, (uint64_t{9} << 48) + 40);
    EXPECT_EQ(c.size, 3 << 20);
  }
  EXPECT_EQ(paths, (std::set<std::string>{h.path("A/x.dat"), h.path("b/x.dat")}));
  ASSERT_EQ(r.Top.size(), 1u);
  EXPECT_EQ(r.Top[0].Path, h.path("A/x.dat"));
}

TEST(NtfsBuild, HardLinksInOneFolderOwnedByTheSmallestName) {
  Table t = volume();
  t.folder(30, 5, "f", 5);
  t.file(40, 30, "b.txt", 100);
  t.link(40, 30, "a.txt", 1);
  t.link(40, 30, "b.txt", 1);  // the same pair again counts once
  BuildHarness h;
  Result& r = h.build(t);
  EXPECT_EQ(r.HardLinks.Files, 1);
  EXPECT_EQ(r.Root->Files, 1);
  ASSERT_EQ(r.Top.size(), 1u);
  // Within one folder, a.txt sorts before b.txt, so the top list shows that name even though the
  // record was made under b.txt.
  EXPECT_EQ(r.Top[0].Path, h.path("f/a.txt"));
}

TEST(NtfsBuild, FolderPathsThatDifferOnlyInCase) {
  Table t = volume();
  t.folder(30, 5, "Docs", 5);
  t.folder(31, 5, "docs", 5);
  t.file(40, 31, "n", 10);
  t.link(40, 30, "n", 1);
  BuildHarness h;
  Result& r = h.build(t);
  EXPECT_EQ(childOf(r.Root, "Docs")->OwnFiles, 1) << "equal lower-cased paths fall back to their bytes";
}

TEST(NtfsBuild, PlacementsOutsideTheScannedFolder) {
  Table t = volume();
  t.folder(30, 5, "in", 5);
  t.folder(31, 5, "out", 5);
  t.file(40, 31, "both.bin", 64);
  t.link(40, 30, "both.bin", 1);
  t.file(41, 31, "only-out.bin", 64);
  // Record 41's names lie in out and below $Extend, neither inside scanned folder 30. both.bin
  // counts once, and its name in out is no hard link.
  t.link(41, 11, "in-extend", 11);
  BuildHarness h;
  Result& r = h.build(t, 30);
  EXPECT_EQ(r.Root->Files, 1);
  EXPECT_EQ(r.Root->Size, 64);
  EXPECT_EQ(r.HardLinks.Files, 0) << "only placements inside count";
}

TEST(NtfsBuild, CloudFiles) {
  Table t = volume();
  t.folder(30, 5, "cloud", 5);
  MftRec& ph = t.file(40, 30, "placeholder.mp4", 5'000'000, 0);
  ph.attrs = attrReparse;
  ph.tag = 0x9000701A;
  MftRec& hydrated = t.file(41, 30, "hydrated.mp4", 5'000'000, 5'000'192);
  hydrated.attrs = attrReparse;
  hydrated.tag = 0x9000701A;
  t.file(42, 30, "offline.doc", 2'000'000, 0).attrs = attrOffline;
  t.file(43, 30, "recall.doc", 2'000'000, 4096).attrs = attrRecallOnDataAccess;
  t.file(44, 30, "recall-on-open.doc", 2'000'000, 4096).attrs = 0x40000;  // does not count here
  Options o;
  o.Duplicates = true;
  BuildHarness h(o);
  Result& r = h.build(t);
  // CloudOnly takes placeholder.mp4, offline.doc and recall.doc: 5M + 2M + 2M. The hydrated file
  // has allocation of its own and does not count.
  EXPECT_EQ(r.CloudOnly.Files, 3);
  EXPECT_EQ(r.CloudOnly.Size, 5'000'000 + 2'000'000 + 2'000'000);
  const Node* c = childOf(r.Root, "cloud");
  // The folder still counts all five files, 5M + 5M + 2M + 2M + 2M = 16M, and only the allocated
  // ones add to Alloc.
  EXPECT_EQ(c->Files, 5);
  EXPECT_EQ(c->Size, 16'000'000);
  EXPECT_EQ(c->Alloc, 5'000'192 + 4096 + 4096);
  std::set<std::string> cands;
  for (const auto& d : h.cands) cands.insert(d.path);
  // Of the five, only these two are candidates, because the other three are cloud-only.
  EXPECT_EQ(cands, (std::set<std::string>{h.path("cloud/hydrated.mp4"), h.path("cloud/recall-on-open.doc")}));
}

TEST(NtfsBuild, TimesStatisticsAndCandidates) {
  Table t = volume();
  t.folder(30, 5, "d", 5);
  t.file(40, 30, "old.jpg", 2 << 20).mtime = year2020;
  t.file(41, 30, "never.jpg", 3 << 20).mtime = 0;
  t.file(42, 30, "tiny.txt", 10).mtime = year2020 + 10'000'000;
  t.file(43, 30, "pre1970", 10).mtime = 5;  // a time before 1970 stays as computed
  Options o;
  o.Duplicates = true;
  o.DupMinSize = 1 << 20;
  BuildHarness h(o);
  Result& r = h.build(t);
  const Node* d = childOf(r.Root, "d");
  // tiny.txt is 10,000,000 ticks of 100 ns later, which is one second, so Newest is year2020Unix +
  // 1.
  EXPECT_EQ(d->Newest, year2020Unix + 1);
  EXPECT_EQ(r.Root->Newest, year2020Unix + 1);
  // At 1 MiB minimum, only old.jpg (2 MiB) and never.jpg (3 MiB) qualify; the other two are 10
  // bytes.
  EXPECT_EQ(h.cands.size(), 2u) << "only files of at least DupMinSize";
  ASSERT_FALSE(r.Exts.empty());
  EXPECT_EQ(r.Exts[0].Ext, ".jpg");
  EXPECT_EQ(r.Exts[0].Files, 2);
  EXPECT_EQ(r.Age[4].Files, 4) << "all older than five years";
  ASSERT_EQ(r.Top.size(), 4u);
  // never.jpg is the largest and comes first. Its zero time is reported as 0, not converted, while
  // old.jpg follows at year2020Unix.
  EXPECT_EQ(r.Top[0].Path, h.path("d/never.jpg"));
  EXPECT_EQ(r.Top[0].Modified, 0);
  EXPECT_EQ(r.Top[1].Modified, year2020Unix);
}

TEST(NtfsBuild, ExtensionPartsAndUnnamedFiles) {
  Table t = volume();
  t.folder(30, 5, "d", 5);
  t.file(40, 30, "named", 10);
  MftRec& nameless = t.file(41, 30, "x", 20);
  nameless.named = false;  // no name of its own and none from a part: not placed
  BuildHarness h;
  Result& r = h.build(t);
  EXPECT_EQ(r.Root->Files, 1);
}

// Random tables, damaged in every way the fields allow: the build ends, the tree holds only
// folders whose chains reach the root, and the totals add up.
TEST(NtfsBuild, RandomDamagedTablesGiveConsistentTrees) {
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    // Each round uses 20 to 419 records. About one in five above 15 is left unused, one parent in
    // eight is a random 32-bit number mostly beyond the table, and parent sequence numbers of 1 or
    // 2 often mismatch. Seed 42 makes every round repeat.
    const size_t n = 20 + rng() % 400;
    Table t(n);
    t.folder(rootRec, rootRec, ".", 5, 5);
    for (uint32_t r = 16; r < n; ++r) {
      if (rng() % 5 == 0) continue;
      const uint32_t parent = rng() % 8 == 0 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng() % n);
      const auto pseq = static_cast<uint16_t>(rng() % 3 == 0 ? 5 : 1 + rng() % 2);
      if (rng() % 3 == 0) {
        MftRec& f = t.folder(r, parent, "d" + std::to_string(r), pseq, static_cast<uint16_t>(1 + rng() % 2));
        if (rng() % 10 == 0) {
          f.attrs = attrReparse;
          f.tag = 0xA0000003;
        }
      } else {
        t.file(r, parent, "f" + std::to_string(r), rng() % 1000);
        if (rng() % 6 == 0) t.link(r, static_cast<uint32_t>(rng() % n), "l", static_cast<uint16_t>(1 + rng() % 5));
      }
    }
    BuildHarness h;
    Result& r = h.build(t);
    int64_t files = 0, dirs = 0;
    std::vector<const Node*> stack{r.Root};
    while (!stack.empty()) {
      const Node* x = stack.back();
      stack.pop_back();
      files += x->OwnFiles;
      for (const Node* c : x->Children) {
        ASSERT_EQ(c->Parent, x);
        ++dirs;
        if (c->StateText() == "link") {
          // A link folder must never have anything built below it.
          ASSERT_TRUE(c->Children.empty());
        }
        stack.push_back(c);
      }
    }
    // Own files summed over every reachable folder must equal the root's Files, and each reachable
    // folder must count once in Dirs.
    EXPECT_EQ(files, r.Root->Files);
    EXPECT_EQ(dirs, r.Root->Dirs);
    EXPECT_EQ(h.s->progress().Files, r.Root->Files);
  }
}

}  // namespace
}  // namespace fdsa::ntfs

namespace fdsa::ntfs {
namespace {

// The same records as a walk keeps: every name in its folder, flagged where it is not counted.
TEST(NtfsBuild, KeptFilesFromTheTable) {
  Table t = volume();
  t.folder(30, 5, "b", 5);
  t.folder(31, 5, "A", 5);
  t.file(40, 30, "x.dat", 3 << 20, 3 << 20);
  t.link(40, 31, "x.dat", 1);
  MftRec& s = t.file(41, 31, "alias", 0);
  s.attrs = attrReparse;
  s.tag = 0xA000000C;
  t.file(42, 31, "movie.MP4", 7000, 0).attrs = attrOffline;
  t.file(43, 31, "notes.txt", 10);
  Options o;
  o.KeepFiles = true;
  BuildHarness h(o);
  Result& r = h.build(t);
  const Node* a = childOf(r.Root, "A");
  const Node* b = childOf(r.Root, "b");
  // With KeepFiles, A keeps one File per name, largest first: x.dat (3 MiB), movie.MP4 (7000),
  // notes.txt (10), alias (0).
  ASSERT_EQ(a->FileRecs.size(), 4u);
  EXPECT_EQ(a->FileRecs[0].Name(), "x.dat");
  EXPECT_TRUE(a->FileRecs[0].counted());
  EXPECT_EQ(categoryName(a->FileRecs[0].category), "Other");
  EXPECT_EQ(a->FileRecs[1].Name(), "movie.MP4");
  // The offline file is flagged as cloud and classed by its extension whatever the case, so .MP4
  // goes to Videos.
  EXPECT_EQ(a->FileRecs[1].flags, fileCloud);
  EXPECT_EQ(categoryName(a->FileRecs[1].category), "Videos");
  EXPECT_EQ(a->FileRecs[2].Name(), "notes.txt");
  EXPECT_EQ(a->FileRecs[3].Name(), "alias");
  EXPECT_EQ(a->FileRecs[3].flags, fileLink);
  ASSERT_EQ(b->FileRecs.size(), 1u);
  // b keeps its name for x.dat, flagged because A's name is the counted one.
  EXPECT_EQ(b->FileRecs[0].flags, fileHardLink);
  // In each folder the sizes of the counted records must add up to OwnSize.
  for (const Node* n : {a, b}) {
    int64_t size = 0;
    for (const File& f : n->FileRecs)
      if (f.counted()) size += f.Size;
    EXPECT_EQ(size, n->OwnSize);
  }
  BuildHarness without;
  // Without KeepFiles no File records are kept.
  EXPECT_TRUE(childOf(without.build(t).Root, "A")->FileRecs.empty());
}

}  // namespace
}  // namespace fdsa::ntfs
