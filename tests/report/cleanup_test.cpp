// The cleanup algorithm with a rule table of the test's own, so that it runs the same on every
// platform; each platform's real rules are tested in cleanup_posix_test and cleanup_win32_test.
#include "report/cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "fixtures/os.h"
#include "report/result_builder.h"
#include "scan/files.h"
#include "scan/stats.h"

namespace fdsa {
namespace {

using namespace std::chrono_literals;

// tmpRule looks at the last name only. tmpAnywhere searches the whole path, so it also takes
// look-alikes such as "x-tmp-y". dumpRule checks how the path ends.
bool tmpRule(std::string_view, std::string_view name) { return name == "tmp"; }
bool tmpAnywhere(std::string_view path, std::string_view) { return path.find("tmp") != std::string_view::npos; }
bool dumpRule(std::string_view path, std::string_view) { return path.ends_with("dumps"); }

// Table order settles overlaps: anytmp comes last, so tmp and dumps claim their folders before it.
constexpr std::array rules{
    CleanupRule{"tmp", "Temporary", "why tmp", "how tmp", tmpRule},
    CleanupRule{"dumps", "Dumps", "why dumps", "how dumps", dumpRule},
    CleanupRule{"anytmp", "Anything tmp", "why any", "how any", tmpAnywhere},
};
// File names that count toward "dumps". The tests show the match ignores case but needs the whole
// name: MEMORY.DMP counts, memory.dmp.txt does not.
constexpr std::array<std::string_view, 1> dumpFiles{"memory.dmp"};
const CleanupRules table{rules, dumpFiles};

// The pointer points into `list` and is only valid while that vector lives; nullptr means no
// suggestion has that id.
const Suggestion* find(const std::vector<Suggestion>& list, std::string_view id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Suggestion& s) { return s.ID == id; });
  return it == list.end() ? nullptr : &*it;
}

std::vector<std::string> ids(const std::vector<Suggestion>& list) {
  std::vector<std::string> out;
  for (const Suggestion& s : list) out.push_back(s.ID);
  return out;
}

// 10 MiB is 10485760 bytes. One byte less is left out and exactly that much is listed, so the
// floor includes its own value. An empty folder is never listed.
TEST(Cleanup, TheFloorIs10MiB) {
  struct Case {
    int64_t size;
    bool listed;
  };
  for (const Case& c : {Case{10485759, false}, Case{10485760, true}, Case{0, false}, Case{20 * MiB, true}}) {
    ResultBuilder b("/r");
    b.add(ResultBuilder::root, "tmp", c.size, 1);
    const auto list = cleanupSuggestions(b.finish(), table);
    EXPECT_EQ(find(list, "tmp") != nullptr, c.listed) << c.size;
  }
}

// A matched folder goes to its rule whole and is not entered: tmp counts 20 + 30 + 40 = 90 MiB and
// 3 + 1 + 1 = 5 files, and its inner dumps and tmp get nothing. x-tmp-y falls to the third rule,
// and its inner tmp is counted with it: 11 + 50 = 61 MiB.
TEST(Cleanup, FirstRuleWinsAndMatchedFoldersAreNotEntered) {
  ResultBuilder b("/r");
  const size_t tmp = b.add(ResultBuilder::root, "tmp", 20 * MiB, 3);
  b.add(tmp, "dumps", 30 * MiB, 1);        // inside a matched folder: counted with it only
  b.add(tmp, "tmp", 40 * MiB, 1);          // likewise
  const size_t other = b.add(ResultBuilder::root, "x-tmp-y", 11 * MiB, 1);  // third rule
  b.add(other, "tmp", 50 * MiB, 1);        // never reached
  Result& r = b.finish();
  const auto list = cleanupSuggestions(r, table);
  ASSERT_EQ(ids(list), (std::vector<std::string>{"tmp", "anytmp"}));
  EXPECT_EQ(list[0].Size, 90 * MiB);
  EXPECT_EQ(list[0].Files, 5);
  EXPECT_EQ(list[0].Paths, std::vector<std::string>{"/r" + S + "tmp"});
  EXPECT_EQ(list[1].Size, 61 * MiB);
  EXPECT_EQ(list[1].Title, "Anything tmp");
  EXPECT_EQ(list[1].Why, "why any");
  EXPECT_EQ(list[1].How, "how any");
}

// The root's own path ends in "tmp", so the root matches. With its own size zeroed, the
// suggestion's size is exactly the child's 30 MiB.
TEST(Cleanup, RootItselfCanMatch) {
  ResultBuilder b("/var/tmp");
  b.add(ResultBuilder::root, "a", 30 * MiB, 2);
  Result& r = b.finish();
  r.Root->OwnSize = 0;
  const auto list = cleanupSuggestions(r, table);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ID, "tmp");
  EXPECT_EQ(list[0].Size, 30 * MiB);
  EXPECT_EQ(list[0].Paths, std::vector<std::string>{"/var/tmp"});
}

// Forty folders named tmp, of 1 to 40 MiB, sum into one suggestion of 40·41/2 = 820 MiB and 40
// files. Only the 25 largest paths are kept, largest first: p39 down to p15.
TEST(Cleanup, FortyFoldersGiveOneSuggestionWithThe25Largest) {
  ResultBuilder b("/r");
  int64_t total = 0;
  for (int i = 0; i < 40; ++i) {
    const size_t p = b.add(ResultBuilder::root, "p" + std::to_string(i));
    b.add(p, "tmp", (i + 1) * MiB, 1);
    total += (i + 1) * MiB;
  }
  const auto list = cleanupSuggestions(b.finish(), table);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Size, total);
  EXPECT_EQ(list[0].Alloc, total);
  EXPECT_EQ(list[0].Files, 40);
  ASSERT_EQ(list[0].Paths.size(), 25u);
  for (int k = 0; k < 25; ++k) EXPECT_EQ(list[0].Paths[k], "/r" + S + "p" + std::to_string(39 - k) + S + "tmp");
}

// Top entries are path, size, allocated size and time. Dump names are matched on the file name
// alone, so no dump folder is needed: MEMORY.DMP (60/61 MiB) and Memory.dmp (5/5) give 65 MiB
// size, 66 MiB allocated and 2 files.
TEST(Cleanup, MemoryDumpFileAddsToDumpsWithoutADumpFolder) {
  ResultBuilder b("/r");
  b.add(ResultBuilder::root, "a", 100 * MiB, 2);
  Result& r = b.finish();
  r.Top = {{"/r/a/MEMORY.DMP", 60 * MiB, 61 * MiB, 0}, {"/r/a/memory.dmp.txt", 40 * MiB, 40 * MiB, 0},
           {"/r/b/Memory.dmp", 5 * MiB, 5 * MiB, 0}};
  const auto list = cleanupSuggestions(r, table);
  const Suggestion* d = find(list, "dumps");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Title, "Dumps");
  EXPECT_EQ(d->Size, 65 * MiB);
  EXPECT_EQ(d->Alloc, 66 * MiB);
  EXPECT_EQ(d->Files, 2);
  EXPECT_EQ(d->Paths, (std::vector<std::string>{"/r/a/MEMORY.DMP", "/r/b/Memory.dmp"}));
}

// The folder's 8 MiB is below the floor alone, but dump files are added before the floor is
// checked: 8 + 3 = 11 MiB. Files are 2 + 1, and the folder's path comes before the file's.
TEST(Cleanup, MemoryDumpFilesJoinTheDumpFolders) {
  ResultBuilder b("/r");
  b.add(ResultBuilder::root, "dumps", 8 * MiB, 2);
  Result& r = b.finish();
  r.Top = {{"/r/x/memory.dmp", 3 * MiB, 3 * MiB, 0}};
  const auto list = cleanupSuggestions(r, table);
  const Suggestion* d = find(list, "dumps");
  ASSERT_NE(d, nullptr) << "8 + 3 MiB is above the floor";
  EXPECT_EQ(d->Files, 3);
  EXPECT_EQ(d->Paths, (std::vector<std::string>{"/r" + S + "dumps", "/r/x/memory.dmp"}));
}

// Waste per group is size times the copies beyond the first: 10·2 + 5·1 + 1·3 = 28 MiB. Files
// counts those extra copies (2 + 1 + 3 = 6), not the group total of 9. The first path of each
// group is the one kept and is left out of Paths.
TEST(Cleanup, Duplicates) {
  ResultBuilder b("/r");
  Result& r = b.finish();
  auto d = std::make_shared<DupResult>();
  d->Groups = {{10 * MiB, {"/a1", "/a2", "/a3"}}, {5 * MiB, {"/b1", "/b2"}}, {1 * MiB, {"/c1", "/c2", "/c3", "/c4"}}};
  d->Wasted = 20 * MiB + 5 * MiB + 3 * MiB;
  d->Files = 9;
  r.Dupes = d;
  const auto list = cleanupSuggestions(r, table);
  const Suggestion* s = find(list, "dupes");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Title, "Duplicate files");
  EXPECT_EQ(s->Why, "Files with exactly the same contents stored more than once.");
  EXPECT_EQ(s->How, "See the Duplicates tab. Keep one copy of each and remove the others yourself.");
  EXPECT_EQ(s->Size, 28 * MiB);
  EXPECT_EQ(s->Alloc, 28 * MiB);
  EXPECT_EQ(s->Files, 6);
  EXPECT_EQ(s->Paths, (std::vector<std::string>{"/a2", "/a3", "/b2", "/c2", "/c3", "/c4"}));
}

// Files counts the extra copy of all 30 groups, but Paths come only from the first 25 groups,
// ending with "/g24b".
TEST(Cleanup, DuplicatePathsOfThe25FirstGroups) {
  ResultBuilder b("/r");
  Result& r = b.finish();
  auto d = std::make_shared<DupResult>();
  for (int g = 0; g < 30; ++g) d->Groups.push_back({MiB, {"/g" + std::to_string(g) + "a", "/g" + std::to_string(g) + "b"}});
  d->Wasted = 30 * MiB;
  d->Files = 60;
  r.Dupes = d;
  const auto list = cleanupSuggestions(r, table);
  const Suggestion* s = find(list, "dupes");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Files, 30);
  ASSERT_EQ(s->Paths.size(), 25u);
  EXPECT_EQ(s->Paths.back(), "/g24b");
}

// A DupResult with no groups and no waste gives no suggestion, even though Dupes is set.
TEST(Cleanup, NoDuplicateSuggestionWithoutWaste) {
  ResultBuilder b("/r");
  Result& r = b.finish();
  r.Dupes = std::make_shared<DupResult>();
  const auto list = cleanupSuggestions(r, table);
  EXPECT_EQ(find(list, "dupes"), nullptr);
}

// The cutoff is Started minus 365 days. A file is old when its time is before the cutoff (cutoff -
// 1 counts, cutoff does not), and time 0 counts as old. Size sums age classes 3 and 4 of the three
// old categories: Archives 4 + 5, Disk images 2 + 0, Backup 0 + 1 = 12 MiB. catAge adds 1 byte to
// each of those allocated sizes, giving +6. Files are 2 + 3 per category = 15.
TEST(Cleanup, OldFiles) {
  ResultBuilder b("/r");
  Result& r = b.finish();
  r.Started = std::chrono::system_clock::time_point(1'709'647'620s);
  const int64_t cutoff = 1'709'647'620 - 365 * 86400;
  auto catAge = [](std::string cat, int64_t young, int64_t mid, int64_t old) {
    CatAge c{std::move(cat), {}};
    c.Age[0] = {"Under 30 days", 1, young, young};
    c.Age[3] = {"1 to 5 years", 2, mid, mid + 1};
    c.Age[4] = {"Over 5 years", 3, old, old + 1};
    return c;
  };
  // Videos has large classes 3 and 4 but is not one of the old categories, so its 1000 MiB is not
  // counted.
  r.CatAges = {catAge("Archives", 100 * MiB, 4 * MiB, 5 * MiB), catAge("Videos", 0, 500 * MiB, 500 * MiB),
               catAge("Disk images (ISO, VHD)", 0, 2 * MiB, 0), catAge("Backup files", 0, 0, MiB)};
  // Paths come from Top, by category of extension: .iso, .tar.gz and .bak qualify. A name with no
  // extension, an unknown one, or only a leading dot does not.
  r.Top = {
      {"/r/video.mkv", 900 * MiB, 0, 1},                      // not an old category
      {"/r/new.iso", 50 * MiB, 0, cutoff},                    // not before the cut-off
      {"/r/DISK.ISO", 40 * MiB, 0, cutoff - 1},               // case does not matter
      {"/r/a.tar.gz", 30 * MiB, 0, 0},                        // unknown time counts as old
      {"/r/backup.bak", 20 * MiB, 0, 5},
      {"/r/noext", 10 * MiB, 0, 5},                           // "No extension"
      {"/r/x.unknownext", 9 * MiB, 0, 5},                     // "Other"
      {"/r/.zip", 8 * MiB, 0, 5},                             // a dot first: no extension
  };
  const auto list = cleanupSuggestions(r, table);
  const Suggestion* s = find(list, "old");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Title, "Old disk images, archives and backups");
  EXPECT_EQ(s->Why, "ISO, VHD, ZIP and backup files not changed for over a year.");
  EXPECT_EQ(s->How, "Move them to archive storage, or delete the ones you no longer need.");
  EXPECT_EQ(s->Size, 12 * MiB) << "classes 3 and 4 of the three old categories only";
  EXPECT_EQ(s->Alloc, 12 * MiB + 6);
  EXPECT_EQ(s->Files, 15);
  EXPECT_EQ(s->Paths, (std::vector<std::string>{"/r/DISK.ISO", "/r/a.tar.gz", "/r/backup.bak"}));
}

// Where files are kept, an old archive in a listed folder counts with that folder only, so the
// suggestions together never promise more than the scan holds; a folder too small to be listed
// leaves its archives to "old".
TEST(Cleanup, OldFilesInListedFoldersCountOnce) {
  const int64_t now = 1'709'647'620, old = now - 800 * 86400, recent = now - 86400;
  const uint8_t archive = categoryCode("Archives");
  ResultBuilder b("/r");
  const size_t tmp = b.add(ResultBuilder::root, "tmp");
  const size_t deep = b.add(b.add(tmp, "a"), "b");
  const size_t small = b.add(b.add(ResultBuilder::root, "x"), "dumps");
  const size_t home = b.add(ResultBuilder::root, "home");
  // addFile takes parent, name, size, time, flags and category code. A file flagged fileHardLink
  // is left out of the counts, as the 33 MiB below shows.
  b.addFile(deep, "old.zip", 40 * MiB, old, 0, archive);         // in a listed folder: temp only
  b.addFile(tmp, "new.zip", 5 * MiB, recent, 0, archive);        // recent: old counts it nowhere
  b.addFile(small, "small.zip", 3 * MiB, old, 0, archive);       // "dumps" is too small to be listed
  b.addFile(home, "home.zip", 30 * MiB, old, 0, archive);
  b.addFile(home, "link.zip", 30 * MiB, old, fileHardLink, archive);  // counted elsewhere
  Result& r = b.finish();
  r.Started = std::chrono::system_clock::time_point(std::chrono::seconds(now));
  CatAge c{"Archives", {}};
  c.Age[4] = {"Over 5 years", 3, 73 * MiB, 73 * MiB};  // old.zip, small.zip, home.zip
  r.CatAges = {c};

  // With files kept, each file counts once. tmp takes old.zip 40 + new.zip 5 = 45 MiB. The 3 MiB
  // dumps folder is below the floor, so small.zip goes to old, giving 3 + 30 = 33 MiB in 2 files.
  // Without files, old falls back to the CatAges total of 73.
  for (bool kept : {true, false}) {
    r.FilesKept = kept;
    const auto list = cleanupSuggestions(r, table);
    const Suggestion* t = find(list, "tmp");
    const Suggestion* o = find(list, "old");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(t->Size, 45 * MiB);
    if (kept) {
      EXPECT_EQ(o->Size, 33 * MiB);
      EXPECT_EQ(o->Files, 2);
      EXPECT_EQ(t->Size + o->Size, r.Root->Size);
    } else {
      EXPECT_EQ(o->Size, 73 * MiB) << "without files, the totals by category stand";
    }
  }
}

// A file that is an old archive, a duplicate and in a listed folder counts in one suggestion only,
// so together they never promise more than the scan holds; each names as many files as it counts.
TEST(Cleanup, EveryFileCountsOnceAcrossTheSuggestions) {
  // tmp takes a.zip and memory.dmp: 35 MiB, 2 files, 1 place. Of the duplicate group, the tmp copy
  // goes with tmp and b.zip is the copy kept, so dupes is c.zip, 20 MiB. Old is then b.zip + d.zip
  // = 32, and 35 + 32 + 20 equals the root's 87 MiB.
  const int64_t now = 1'709'647'620, old = now - 800 * 86400;
  const uint8_t archive = categoryCode("Archives");
  ResultBuilder b("/r");
  const size_t tmp = b.add(ResultBuilder::root, "tmp");
  const size_t home = b.add(ResultBuilder::root, "home");
  b.addFile(tmp, "a.zip", 20 * MiB, old, 0, archive);
  b.addFile(tmp, "memory.dmp", 15 * MiB, old);
  b.addFile(home, "b.zip", 20 * MiB, old, 0, archive);
  b.addFile(home, "c.zip", 20 * MiB, old, 0, archive);
  b.addFile(home, "d.zip", 12 * MiB, old, 0, archive);
  Result& r = b.finish();
  r.Started = std::chrono::system_clock::time_point(std::chrono::seconds(now));
  CatAge c{"Archives", {}};
  c.Age[4] = {"Over 5 years", 4, 72 * MiB, 72 * MiB};
  r.CatAges = {c};
  const auto in = [](std::string_view folder, std::string_view name) {
    return "/r" + S + std::string(folder) + S + std::string(name);
  };
  r.Top = {{in("tmp", "memory.dmp"), 15 * MiB, 15 * MiB, old}};  // in a listed folder: counted there
  auto d = std::make_shared<DupResult>();
  d->Groups = {{20 * MiB, {in("tmp", "a.zip"), in("home", "b.zip"), in("home", "c.zip")}}};
  d->Wasted = 40 * MiB;
  d->Files = 3;
  r.Dupes = d;

  const auto list = cleanupSuggestions(r, table);
  // Suggestions sort by size: 35, 32, 20.
  ASSERT_EQ(ids(list), (std::vector<std::string>{"tmp", "old", "dupes"}));
  const Suggestion &t = list[0], &o = list[1], &u = list[2];
  EXPECT_EQ(t.Size, 35 * MiB);
  EXPECT_EQ(t.Files, 2);
  EXPECT_EQ(t.Places, 1);
  EXPECT_EQ(u.Size, 20 * MiB) << "the copy in tmp goes with tmp, one copy outside is kept";
  EXPECT_EQ(u.Paths, std::vector<std::string>{in("home", "c.zip")});
  EXPECT_EQ(o.Size, 32 * MiB) << "an extra copy is not an old file too";
  EXPECT_EQ(o.Paths, (std::vector<std::string>{in("home", "b.zip"), in("home", "d.zip")}));
  for (const Suggestion* s : {&o, &u}) {
    EXPECT_EQ(s->Files, static_cast<int64_t>(s->Paths.size())) << s->ID;
    EXPECT_EQ(s->Places, s->Files) << s->ID;
  }
  EXPECT_EQ(t.Size + o.Size + u.Size, r.Root->Size);
}

// Nothing a package manager keeps is suggested: a copy there is the one kept, its old archives are
// left alone, and a rule's folder inside it is still found.
TEST(Cleanup, PackageManagedPlacesAreLeftAlone) {
  const int64_t now = 1'709'647'620, old = now - 800 * 86400;
  const uint8_t archive = categoryCode("Archives");
  ResultBuilder b("/r");
  const size_t usr = b.add(ResultBuilder::root, "usr");
  const size_t share = b.add(usr, "share");
  const size_t tmp = b.add(usr, "tmp");
  const size_t home = b.add(ResultBuilder::root, "home");
  b.addFile(share, "a.zip", 20 * MiB, old, 0, archive);
  b.addFile(share, "b.tar", 30 * MiB, old, 0, archive);
  b.addFile(tmp, "t.bin", 15 * MiB, old);
  b.addFile(home, "a.zip", 20 * MiB, old, 0, archive);
  b.addFile(home, "c.zip", 11 * MiB, old, 0, archive);
  Result& r = b.finish();
  r.Started = std::chrono::system_clock::time_point(std::chrono::seconds(now));
  const auto in = [](std::string_view folder, std::string_view name) {
    return "/r" + S + std::string(folder) + S + std::string(name);
  };
  auto d = std::make_shared<DupResult>();
  d->Groups = {{20 * MiB, {in("home", "a.zip"), "/r" + S + "usr" + S + "share" + S + "a.zip"}}};
  d->Wasted = 20 * MiB;
  d->Files = 2;
  r.Dupes = d;
  // The third argument marks managed places: /r/usr itself and anything under it.
  const CleanupRules withManaged{rules, dumpFiles, [](std::string_view path) {
    const std::string usrPath = "/r" + S + "usr";
    return path == usrPath || path.starts_with(usrPath + S);
  }};
  // The managed copy in usr/share is the one kept, so the home copy is the 20 MiB waste. usr/tmp
  // is still found (15 MiB). The share archives are left alone, and home a.zip already counts as a
  // duplicate, so old is c.zip alone at 11 MiB. Sorted: dupes, tmp, old.
  const auto list = cleanupSuggestions(r, withManaged);
  ASSERT_EQ(ids(list), (std::vector<std::string>{"dupes", "tmp", "old"}));
  EXPECT_EQ(list[0].Paths, std::vector<std::string>{in("home", "a.zip")}) << "the managed copy is kept";
  EXPECT_EQ(list[1].Paths, std::vector<std::string>{"/r" + S + "usr" + S + "tmp"});
  EXPECT_EQ(list[2].Paths, std::vector<std::string>{in("home", "c.zip")});
  EXPECT_EQ(list[2].Size, 11 * MiB);
}

// With an empty Top, the CatAges totals still give the size, but no path can be named.
TEST(Cleanup, OldArchiveOutsideTheLargestFilesCountsWithoutAPath) {
  ResultBuilder b("/r");
  Result& r = b.finish();
  CatAge c{"Archives", {}};
  c.Age[4] = {"Over 5 years", 1, 11 * MiB, 11 * MiB};
  r.CatAges = {c};
  const auto list = cleanupSuggestions(r, table);
  const Suggestion* s = find(list, "old");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Size, 11 * MiB);
  EXPECT_TRUE(s->Paths.empty());
}

// Top is already largest first, so the 25 paths kept are 0.zip through 24.zip.
TEST(Cleanup, OldPathsStopAt25) {
  ResultBuilder b("/r");
  Result& r = b.finish();
  r.Started = std::chrono::system_clock::time_point(1'709'647'620s);
  CatAge c{"Archives", {}};
  c.Age[4] = {"Over 5 years", 30, 300 * MiB, 300 * MiB};
  r.CatAges = {c};
  for (int i = 0; i < 30; ++i) r.Top.push_back({"/r/" + std::to_string(i) + ".zip", (30 - i) * MiB, 0, 1});
  const auto list = cleanupSuggestions(r, table);
  const Suggestion* s = find(list, "old");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Paths.size(), 25u);
  EXPECT_EQ(s->Paths.back(), "/r/24.zip");
}

TEST(Cleanup, OrderedLargestFirst) {
  ResultBuilder b("/r");
  b.add(ResultBuilder::root, "tmp", 11 * MiB, 1);
  b.add(ResultBuilder::root, "dumps", 30 * MiB, 1);
  b.add(ResultBuilder::root, "a-tmp", 20 * MiB, 1);
  Result& r = b.finish();
  auto d = std::make_shared<DupResult>();
  d->Groups = {{25 * MiB, {"/x", "/y"}}};
  d->Wasted = 25 * MiB;
  d->Files = 2;
  r.Dupes = d;
  // Sorted by size: dumps 30, dupes 25, a-tmp via anytmp 20, tmp 11.
  EXPECT_EQ(ids(cleanupSuggestions(r, table)), (std::vector<std::string>{"dumps", "dupes", "anytmp", "tmp"}));
}

TEST(Cleanup, EmptyResultHasNoSuggestions) {
  ResultBuilder b("/r");
  // Both a finished tree with no matches and a default Result give an empty list.
  EXPECT_TRUE(cleanupSuggestions(b.finish(), table).empty());
  Result none;
  EXPECT_TRUE(cleanupSuggestions(none, table).empty());
}

// A chain a million folders deep: the walk keeps its own stack, so depth costs no call stack.
TEST(Cleanup, VeryDeepTree) {
  ResultBuilder b("/r");
  size_t at = ResultBuilder::root;
  for (int i = 0; i < 1'000'000; ++i) at = b.add(at, "d");
  b.add(at, "tmp", 12 * MiB, 1);
  // Rules that look at names and path endings only, as the real ones do; a search through the
  // whole path at every level would cost time in the square of the depth.
  const CleanupRules endsOnly{std::span(rules).first(2), dumpFiles};
  const auto list = cleanupSuggestions(b.finish(), endsOnly);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Size, 12 * MiB);
  ASSERT_EQ(list[0].Paths.size(), 1u);
  // "/r" is 2 characters, each level adds a separator and "d", and the final separator and "tmp"
  // add 4.
  EXPECT_EQ(list[0].Paths[0].size(), 2 + 1'000'000 * 2 + 4);
}

}  // namespace
}  // namespace fdsa
