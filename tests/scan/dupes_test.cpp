/*
 * Tests findDuplicates, uniqueByID and the duplicate search that scan runs, using real files in
 * temporary trees. Helpers write seeded random contents and build candidates the way the engine
 * sees them, taking size, file ID and device from platform::listDir. Expected groups are sorted
 * into the search's own order: by wasted bytes, largest first, then by first path, with names in a
 * group ordered by lower-cased text and then raw text. The tests cover content grouping near the
 * partial-digest limits, hard links counted once, ordering and totals, files changed after
 * listing, progress and cancellation during a scan, and untouched access times. Progress records
 * are collected under a mutex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "fixtures/scan.h"
#include "fixtures/tree.h"
#include "platform/files.h"
#include "scan/dupes.h"
#include "scan/scan.h"

namespace fdsa {
namespace {

using fixtures::native;
using fixtures::onWindows;
using fixtures::Tree;
namespace fs = std::filesystem;

constexpr int64_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;

// Random bytes that depend on the seed only.
std::string bytesOf(uint64_t seed, int64_t size) {
  // A fixed seed gives the same bytes on every run, so equal seeds and sizes make identical files.
  std::mt19937_64 gen(seed);
  std::string s(static_cast<size_t>(size), '\0');
  for (size_t i = 0; i < s.size(); i += 8) {
    uint64_t v = gen();
    // The last word copies only what is left: a size of 100 takes 12 full words and then 4 bytes.
    std::memcpy(s.data() + i, &v, std::min<size_t>(8, s.size() - i));
  }
  return s;
}

// Creates missing parent folders and truncates any old file, throwing if the write fails.
void put(const Tree& t, const std::string& rel, const std::string& data) {
  fs::create_directories(native(t.path(rel)).parent_path());
  std::ofstream out(native(t.path(rel)), std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + rel);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// The lower-cased text decides first and the raw text breaks ties. So "A/f2" sorts before "b/f",
// and "B" before "b".
bool nameLess(const std::string& a, const std::string& b) {
  return std::pair(lower(a), a) < std::pair(lower(b), b);
}

// The candidate for one file of the tree as the engine's own listing describes it.
dupCand candidate(const Tree& t, const std::string& rel) {
  const std::string full = t.path(rel);
  const fs::path p = native(full);
  // Size -1 marks "not found" until the listing callback fills in size, file ID and device from
  // the entry whose name matches.
  dupCand c{full, -1, 0, 0};
  std::vector<std::byte> buf(platform::listBufferSize);
  const std::string name = fixtures::utf8(p.filename());
  auto st = platform::listDir(fixtures::utf8(p.parent_path()), buf, [&](platform::Entry& e) {
    if (e.name == name) c.size = e.size, c.fileID = e.fileID, c.device = e.device;
  });
  // A missing entry or a failed listing throws, so no test runs with a half-filled candidate.
  if (!st || c.size < 0) throw std::runtime_error("cannot list " + rel);
  return c;
}

using fixtures::scan;

// Groups ordered as the search orders them, for comparing with what it found.
void sortGroups(std::vector<DupGroup>& groups) {
  // Names in each group are sorted first, because groups are then ordered by their first name when
  // wasted bytes tie.
  for (auto& g : groups) std::sort(g.Files.begin(), g.Files.end(), nameLess);
  std::sort(groups.begin(), groups.end(), [](const DupGroup& a, const DupGroup& b) {
    if (a.Wasted() != b.Wasted()) return a.Wasted() > b.Wasted();
    return a.Files[0] < b.Files[0];
  });
}

// One line per group ("size: paths"), so a mismatch prints readably.
std::string show(const std::vector<DupGroup>& groups) {
  std::string s;
  for (const auto& g : groups) {
    s += std::to_string(g.Size) + ":";
    for (const auto& f : g.Files) s += " " + f;
    s += "\n";
  }
  return s;
}

// ---------------------------------------------------------------------------------------------

TEST(Dupes, GroupsOnAGeneratedTree) {
  // Builds files whose contents are chosen per size, adds hard links, then derives the expected
  // groups and counters independently of the engine and compares them for two minimum sizes.
  Tree t;
  std::mt19937_64 rng(7);
  // Sizes around the limits of the partial digest, and larger.
  const int64_t sizes[] = {1,          100,        64 * KiB - 1, 64 * KiB,    64 * KiB + 1, 100 * KiB,
                           128 * KiB,  128 * KiB + 1, 200 * KiB, 1 * MiB - 1, 1 * MiB,      1 * MiB + 1,
                           3 * MiB + 7};
  struct File {
    std::string rel, content;
    int name;  // files with one `name` are one file (hard links)
  };
  std::vector<File> files;
  int folder = 0, names = 0;
  auto relFor = [&](const char* stem) {
    // Mixed case, so that the order of names by their lower-cased text matters.
    std::string d = std::string(1, "aBcD"[folder % 4]) + std::to_string(folder % 7);
    ++folder;
    // rng decides whether a name gets an "X" prefix, mixing the name order further.
    return d + "/" + (rng() % 2 ? "" : "X") + stem + std::to_string(files.size());
  };
  uint64_t seed = 100;
  for (int64_t size : sizes) {
    const std::string base = bytesOf(seed++, size);
    auto flipped = [&](int64_t at) {
      std::string s = base;
      s[static_cast<size_t>(at)] ^= 1;
      return s;
    };
    // Three identical copies form a group, and fresh random bytes of the same size stand alone.
    // Two copies flipped at the middle equal each other and form their own group. Single flips at
    // the first or last byte differ from everything.
    std::vector<std::string> variants = {base, base, base, bytesOf(seed++, size)};
    // A one-byte file has only one byte to flip, so its first and last variants would coincide and
    // are skipped.
    if (size > 1) variants.push_back(flipped(0)), variants.push_back(flipped(size - 1));
    if (size > 2) variants.push_back(flipped(size / 2)), variants.push_back(flipped(size / 2));
    // For 64 KiB + 1 bytes this flips the last byte; for larger sizes it is the first byte after
    // the head.
    if (size > 64 * KiB) variants.push_back(flipped(64 * KiB));  // past the head
    for (const auto& v : variants) files.push_back({relFor("f"), v, names++});
  }
  for (const auto& f : files) put(t, f.rel, f.content);
  // More names for some files: for a file with copies, for one without, and two for one file.
  bool links = true;
  // Index 40 appears twice, so that file gets two extra names; any index past the list is skipped.
  for (size_t i : {size_t(0), size_t(3), size_t(40), size_t(40), size_t(70)}) {
    if (i >= files.size()) continue;
    File more{relFor("link"), files[i].content, files[i].name};
    // If linking is refused, the test still checks the groups without links and reports a skip at
    // the end.
    if (!t.link(files[i].rel, more.rel)) {
      links = false;
      break;
    }
    files.push_back(more);
  }

  // DupMinSize 0 is checked against the 1 MiB floor that this test assumes as the default.
  for (int64_t minSize : {int64_t(1), int64_t(0)}) {
    Options o;
    o.Duplicates = true;
    o.DupMinSize = minSize;
    Result r = scan(t.root(), o);
    ASSERT_TRUE(r.Dupes);
    // HardLinkCheck tells whether the scan merged the names of one file. When it did, each file is
    // expected once, under its least name by nameLess; otherwise every name is its own entry.
    const bool merge = r.HardLinkCheck;
    const int64_t floor = minSize > 0 ? minSize : MiB;

    // What the search must find: one entry per file (per name without merging), grouped by contents.
    std::map<int, std::string> shownName;  // file -> the name it is listed under
    std::map<int64_t, int64_t> perSize;
    std::map<std::string, std::vector<std::string>> byContent;
    std::vector<std::pair<int, std::string>> entries;
    for (const auto& f : files) {
      if (static_cast<int64_t>(f.content.size()) < floor) continue;
      const std::string path = t.path(f.rel);
      if (!merge) {
        entries.push_back({f.name, path});
        continue;
      }
      auto [it, fresh] = shownName.try_emplace(f.name, path);
      if (!fresh && nameLess(path, it->second)) it->second = path;
    }
    for (const auto& [name, path] : shownName) entries.push_back({name, path});
    for (const auto& [name, path] : entries) {
      const File& f = *std::find_if(files.begin(), files.end(), [&](const File& x) { return x.name == name; });
      perSize[static_cast<int64_t>(f.content.size())]++;
      byContent[f.content].push_back(path);
    }
    std::vector<DupGroup> want;
    int64_t checked = 0, wasted = 0, grouped = 0;
    // Checked counts every entry whose size is shared with at least one other entry; a size held
    // by one entry is never read.
    for (auto [size, n] : perSize)
      if (n >= 2) checked += n;
    for (auto& [content, paths] : byContent) {
      if (paths.size() < 2) continue;
      want.push_back({static_cast<int64_t>(content.size()), paths});
      // Wasted is the size times the copies beyond the first; for example, three 1 MiB files give
      // 2 MiB.
      wasted += want.back().Wasted();
      grouped += static_cast<int64_t>(paths.size());
    }
    sortGroups(want);
    // Guards against a generator change that would leave too few groups to mean anything.
    ASSERT_GE(want.size(), minSize == 1 ? 20u : 3u);

    const DupResult& d = *r.Dupes;
    EXPECT_EQ(show(d.Groups), show(want)) << "minimum size " << floor << ", links merged: " << merge;
    EXPECT_EQ(d.Checked, checked);
    EXPECT_EQ(d.Wasted, wasted);
    EXPECT_EQ(d.Files, grouped);
    EXPECT_EQ(d.Skipped, 0);
  }
  // Reported as a skip only after all the checks above have run.
  if (!links) GTEST_SKIP() << "this system refuses hard links: the groups were checked without them";
}

// Files of one size whose partial digests agree reach the full digest, which tells them apart.
TEST(Dupes, FullDigestDecides) {
  // Tests a two-file search directly. The differing byte is placed where a head-and-tail partial
  // digest cannot see it, so only the full digest can separate the files, except in the last case.
  // At 128 KiB + 1 bytes, the byte at 64 KiB lies in neither end.
  Tree t;
  struct Case {
    int64_t size, differAt;  // -1: no difference
    bool grouped;
  } cases[] = {
      {10 * MiB, 5 * MiB, false},         // only the middle differs
      {10 * MiB, 64 * KiB, false},        // just past the head
      {10 * MiB, 10 * MiB - 64 * KiB - 1, false},  // just before the tail
      {10 * MiB, -1, true},
      {128 * KiB + 1, 64 * KiB, false},   // the one byte neither end covers
      {128 * KiB + 1, -1, true},
      {5 * MiB + 3, 5 * MiB + 2, false},  // last byte: the partial digest already differs
  };
  int n = 0;
  for (const auto& c : cases) {
    // The seed is the size, so same-size cases share contents; b differs from a by bit 0x40 at one
    // place.
    std::string a = bytesOf(static_cast<uint64_t>(c.size), c.size), b = a;
    if (c.differAt >= 0) b[static_cast<size_t>(c.differAt)] ^= 0x40;
    const std::string dir = "case" + std::to_string(n++);
    put(t, dir + "/a", a);
    put(t, dir + "/b", b);
    std::vector<dupCand> cands = {candidate(t, dir + "/a"), candidate(t, dir + "/b")};
    std::vector<std::pair<int64_t, int64_t>> calls;
    std::mutex m;
    // Progress reports (bytes done, bytes total). Every case reads both files in full, so the
    // total is 2 × size and must start at 0 and end there.
    DupResult d = findDuplicates({}, cands, true, [&](int64_t done, int64_t total) {
      std::lock_guard lock(m);
      calls.push_back({done, total});
    });
    EXPECT_EQ(d.Groups.size(), c.grouped ? 1u : 0u) << c.size << " differing at " << c.differAt;
    EXPECT_EQ(d.Checked, 2);
    EXPECT_EQ(d.Skipped, 0);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), std::pair(int64_t(0), 2 * c.size));
    EXPECT_EQ(calls.back(), std::pair(2 * c.size, 2 * c.size));
  }
}

TEST(Dupes, HardLinksAreOneFile) {
  Tree t;
  const std::string data = bytesOf(1, 2 * MiB);
  put(t, "b/f", data);
  if (!t.link("b/f", "A/f2") || !t.link("b/f", "c/f3")) GTEST_SKIP() << "this system refuses hard links";
  put(t, "d/copy", data);
  put(t, "e/lonely", bytesOf(2, 2 * MiB));
  if (!t.link("e/lonely", "e/Lonely2")) GTEST_SKIP() << "this system refuses hard links";

  auto c = [&](const char* rel) { return candidate(t, rel); };
  struct Case {
    const char* what;
    std::vector<dupCand> cands;
    bool dedupe;
    std::vector<std::string> group;  // empty: no group
    int64_t checked;
  } cases[] = {
      {"names of a file and a copy", {c("b/f"), c("c/f3"), c("A/f2"), c("d/copy")}, true, {"A/f2", "d/copy"}, 2},
      {"names of one file only", {c("b/f"), c("A/f2"), c("c/f3")}, true, {}, 0},
      {"names of one file, merge off", {c("b/f"), c("A/f2")}, false, {"A/f2", "b/f"}, 2},
      {"two files, each with two names",
       {c("e/lonely"), c("b/f"), c("e/Lonely2"), c("A/f2")},
       true,
       {},
       2},
  };
  for (const auto& k : cases) {
    // Expected outcomes by case. Three names of one file plus a copy give one group under the
    // least name A/f2, with 2 checked. Names of one file alone merge to a single candidate, so
    // nothing is compared. With merging off, two names are compared as two files. Two files with
    // two names each leave two candidates of equal size but different contents: 2 checked, no
    // group.
    DupResult d = findDuplicates({}, k.cands, k.dedupe);
    std::vector<std::string> want;
    for (const auto& rel : k.group) want.push_back(t.path(rel));
    ASSERT_EQ(d.Groups.size(), want.empty() ? 0u : 1u) << k.what;
    if (!want.empty()) {
      EXPECT_EQ(d.Groups[0].Files, want) << k.what;
    }
    EXPECT_EQ(d.Checked, k.checked) << k.what;
  }

  // Through the scan, which merges names on this volume.
  Options o;
  o.Duplicates = true;
  // The same tree through scan must give only the group of A/f2 and its copy, e/lonely's names
  // being one file.
  Result r = scan(t.root(), o);
  ASSERT_TRUE(r.Dupes);
  ASSERT_EQ(r.Dupes->Groups.size(), 1u);
  EXPECT_EQ(r.Dupes->Groups[0].Files, (std::vector<std::string>{t.path("A/f2"), t.path("d/copy")}));
}

TEST(Dupes, UniqueByID) {
  // Sets only high bits of a file ID. With device 0, IDs that differ only there count as one
  // record. With a nonzero device, every bit counts.
  const uint64_t seq = 0x0005'0000'0000'0000ull;
  struct Case {
    const char* what;
    std::vector<dupCand> in;
    std::vector<std::string> out;
  } cases[] = {
      {"one record, other sequence bits", {{"C:\\b\\x", 5, 7, 0}, {"C:\\A\\x", 5, seq | 7, 0}}, {"C:\\A\\x"}},
      {"first place kept", {{"z", 5, 7, 0}, {"m", 5, 8, 0}, {"a", 5, 7, 0}}, {"a", "m"}},
      {"other device", {{"b", 5, 7, 1}, {"a", 5, 7, 2}}, {"b", "a"}},
      {"all bits count with a device", {{"b", 5, 7, 1}, {"a", 5, seq | 7, 1}}, {"b", "a"}},
      {"same device and inode", {{"b", 5, 7, 1}, {"B", 5, 7, 1}, {"c", 5, 7, 1}}, {"B"}},
      {"nothing", {}, {}},
  };
  // Results keep the place of a set's first member but take its least name: z, m, a with z and a
  // alike give a, then m. "B" wins over "b" and "c" by nameLess.
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& k : uniqueByID(c.in)) got.push_back(k.path);
    EXPECT_EQ(got, c.out) << c.what;
  }
}

TEST(Dupes, OrderAndLimits) {
  Tree t;
  const std::string oneMiB = bytesOf(3, MiB), bigger = bytesOf(4, MiB + MiB / 2), small = bytesOf(5, 100 * KiB);
  for (const char* rel : {"x/one1", "x/one2", "x/one3"}) put(t, rel, oneMiB);
  for (const char* rel : {"y/big1", "y/big2"}) put(t, rel, bigger);
  for (const char* rel : {"z/s1", "z/s2", "z/s3"}) put(t, rel, small);
  const std::string tie = bytesOf(6, MiB + MiB / 2);
  for (const char* rel : {"w/t1", "w/t2"}) put(t, rel, tie);

  auto c = [&](const char* rel) { return candidate(t, rel); };
  // The groups are ordered by wasted bytes: one (2 MiB), then t and big (1.5 MiB each, tied, so
  // w/t1 before y/big1), then the small files (200 KiB).
  std::vector<dupCand> all = {c("y/big2"), c("w/t2"), c("x/one2"), c("y/big1"), c("x/one1"),
                              c("x/one3"), c("w/t1"), c("z/s3"),   c("z/s1"),   c("z/s2")};
  // A size with one candidate is never read: this one does not even exist.
  all.push_back({t.path("nowhere"), 77 * MiB, 1, 1});
  DupResult d = findDuplicates({}, all, true);
  std::vector<std::string> firsts;
  for (const auto& g : d.Groups) firsts.push_back(g.Files[0]);
  EXPECT_EQ(firsts, (std::vector<std::string>{t.path("x/one1"), t.path("w/t1"), t.path("y/big1"), t.path("z/s1")}));
  EXPECT_EQ(d.Groups[0].Files, (std::vector<std::string>{t.path("x/one1"), t.path("x/one2"), t.path("x/one3")}));
  EXPECT_EQ(d.Wasted, 2 * MiB + 2 * (MiB + MiB / 2) + 200 * KiB);
  EXPECT_EQ(d.Files, 10);
  // The lone 77 MiB candidate is not counted; only the ten files that share a size are.
  EXPECT_EQ(d.Checked, 10);
  EXPECT_EQ(d.Skipped, 0);

  // Files of at most 128 KiB are settled by the partial digest: no bytes advance until the end.
  std::vector<std::pair<int64_t, int64_t>> calls;
  std::mutex m;
  auto rec = [&](int64_t done, int64_t total) {
    std::lock_guard lock(m);
    calls.push_back({done, total});
  };
  // Three 100 KiB files give a total of 300 KiB; every record before the last must show 0 bytes
  // done.
  d = findDuplicates({}, {c("z/s1"), c("z/s2"), c("z/s3")}, true, rec);
  ASSERT_EQ(d.Groups.size(), 1u);
  const int64_t total = 300 * KiB;
  for (size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i], std::pair(int64_t(0), total));
  EXPECT_EQ(calls.back(), std::pair(total, total));

  calls.clear();
  // Even with no candidates, the callback is called twice, with (0, 0) each time.
  d = findDuplicates({}, {}, true, rec);
  EXPECT_TRUE(d.Groups.empty());
  EXPECT_EQ(std::tie(d.Wasted, d.Files, d.Checked, d.Skipped), std::tuple(0, 0, 0, 0));
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {0, 0}}));
}

// ---------------------------------------------------------------------------------------------
// Files that change between the walk and the search.

struct Outcome {
  // The -1 defaults stay when the child cannot drop privileges or its result is not read, so such
  // a run never matches a real outcome.
  int64_t groups = -1, files = -1, checked = -1, skipped = -1;
  bool operator==(const Outcome&) const = default;
};
// googletest uses this to print an Outcome in failure messages.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{groups " << o.groups << ", files " << o.files << ", checked " << o.checked << ", skipped " << o.skipped << "}";
}

Outcome searchOf(const std::vector<dupCand>& cands) {
  DupResult d = findDuplicates({}, cands, true);
  return {static_cast<int64_t>(d.Groups.size()), d.Files, d.Checked, d.Skipped};
}

#ifndef _WIN32
// The search as an unprivileged user, in a child process: root reads every file.
Outcome searchAsNobody(const std::vector<dupCand>& cands) {
  // The child drops its extra groups, then the group and user IDs, to 65534. It searches, sends
  // the plain-integer Outcome as raw bytes through the pipe, and ends with _exit, which runs no
  // exit handlers or static destructors in the child.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Outcome o;
    if (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0)
      o = searchOf(cands);
    [[maybe_unused]] auto n = write(fds[1], &o, sizeof o);
    _exit(0);
  }
  close(fds[1]);
  Outcome o;
  [[maybe_unused]] auto n = read(fds[0], &o, sizeof o);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return o;
}
#endif

TEST(Dupes, ChangedFilesAreSkipped) {
  const int64_t size = 2 * MiB;
  const std::string data = bytesOf(9, size);
  struct Case {
    const char* what;
    std::function<void(const Tree&, const std::string&)> change;
    bool posixOnly = false, unprivileged = false;
  } cases[] = {
      {"vanished", [](const Tree&, const std::string& p) { fs::remove(native(p)); }},
      {"shrunk", [&](const Tree&, const std::string& p) { fs::resize_file(native(p), size - 10); }},
      {"shrunk to nothing", [&](const Tree&, const std::string& p) { fs::resize_file(native(p), 0); }},
      {"grown", [&](const Tree&, const std::string& p) { fs::resize_file(native(p), size + 10); }},
      {"grown a lot", [&](const Tree&, const std::string& p) { fs::resize_file(native(p), 3 * size); }},
      {"now a folder",
       [](const Tree&, const std::string& p) {
         fs::remove(native(p));
         fs::create_directory(native(p));
       }},
#ifndef _WIN32
      {"now a pipe",
       [](const Tree&, const std::string& p) {
         fs::remove(native(p));
         if (mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
       },
       true},
      {"unreadable", [](const Tree&, const std::string& p) { chmod(p.c_str(), 0); }, true, true},
#endif
  };
  int n = 0;
  for (const auto& c : cases) {
    Tree t;
    const std::string dir = "c" + std::to_string(n++);
    for (const char* f : {"/victim", "/p1", "/p2"}) put(t, dir + f, data);
    std::vector<dupCand> cands = {candidate(t, dir + "/p1"), candidate(t, dir + "/victim"), candidate(t, dir + "/p2")};
#ifndef _WIN32
    // Only a root user needs the child process: any other user already cannot read a file with
    // mode 0.
    const bool asNobody = c.unprivileged && geteuid() == 0;
    auto search = [&] { return asNobody ? searchAsNobody(cands) : searchOf(cands); };
#else
    auto search = [&] { return searchOf(cands); };
#endif
    // Before the change, all three files are alike: one group of 3 files, with 3 checked.
    ASSERT_EQ(search(), (Outcome{1, 3, 3, 0})) << c.what << ": before the change";
    // The change happens after the candidates were listed, so the search still expects the old
    // size and type.
    c.change(t, t.path(dir + "/victim"));
    // The other two are still compared; the changed one is counted and drops out.
    EXPECT_EQ(search(), (Outcome{1, 2, 3, 1})) << c.what;
  }
  // A name that leads through a file cannot be opened at all.
  Tree t;
  put(t, "a", data);
  put(t, "b", data);
  // The third candidate's path leads through the file "a", so opening it fails and it is counted
  // as skipped. Its file ID is set apart from b's so it is not merged with b as one file.
  std::vector<dupCand> cands = {candidate(t, "a"), candidate(t, "b"), candidate(t, "b")};
  cands[2].path = t.path("a") + fixtures::sep + "inside";
  cands[2].fileID = 12345;
  EXPECT_EQ(searchOf(cands), (Outcome{1, 2, 3, 1}));
}

// ---------------------------------------------------------------------------------------------
// Through the scan: progress and cancellation.

// Identical all-zero files that take no space: plenty to digest in full.
void bigTwins(Tree& t, int count, int64_t size) {
  // Sparse files of zeros take almost no disk space yet must be read in full for the digests.
  for (int i = 0; i < count; ++i) t.sparse("big/f" + std::to_string(i), static_cast<uintmax_t>(size));
}

// The hash total covers the three 256 MiB twins and the two 3 MiB twins. a.txt and sub/solo have
// unique sizes, so they are left out of the total.
TEST(Dupes, ProgressRecordsOfTheSearch) {
  Tree t;
  t.file("docs/a.txt", 5000);
  bigTwins(t, 3, 256 * MiB);
  put(t, "sub/x1", bytesOf(11, 3 * MiB));
  put(t, "sub/x2", bytesOf(11, 3 * MiB));
  put(t, "sub/solo", bytesOf(12, 4 * MiB));

  std::mutex m;
  std::vector<Progress> recs;
  Options o;
  o.Duplicates = true;
  o.ProgressEvery = std::chrono::milliseconds(20);
  o.Progress = [&](Progress p) {
    std::lock_guard lock(m);
    recs.push_back(std::move(p));
  };
  auto started = std::chrono::steady_clock::now();
  Result r = scan(t.root(), o);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(r.Dupes);
  ASSERT_EQ(r.Dupes->Groups.size(), 2u);

  // The first record with a Phase starts the search. The record before it ends the walk, and it
  // must have no Current path and match the root's totals.
  auto first = std::find_if(recs.begin(), recs.end(), [](const Progress& p) { return !p.Phase.empty(); });
  ASSERT_NE(first, recs.begin());
  ASSERT_NE(first, recs.end());
  const Progress& lastTree = *(first - 1);
  EXPECT_TRUE(lastTree.Current.empty());
  EXPECT_EQ(lastTree.Files, r.Root->Files);
  EXPECT_EQ(lastTree.Bytes, r.Root->Size);
  const int64_t total = 3 * 256 * MiB + 6 * MiB;
  for (auto p = first; p != recs.end(); ++p) {
    EXPECT_EQ(p->Phase, "duplicates");
    EXPECT_TRUE(p->Current.empty());
    EXPECT_TRUE(p->Live.empty());
    // During the search, the walk's counters stay frozen at their final values.
    EXPECT_EQ(std::tie(p->Files, p->Dirs, p->Bytes, p->Errors),
              std::tie(lastTree.Files, lastTree.Dirs, lastTree.Bytes, lastTree.Errors));
    EXPECT_EQ(p->HashTotal, total);
    EXPECT_GE(p->HashDone, 0);
    EXPECT_LE(p->HashDone, total);
  }
  EXPECT_EQ(first->HashDone, 0);
  EXPECT_EQ(recs.back().HashDone, total);
  // Apart from the first and the last, at most one record per 200 ms.
  const auto between = recs.end() - first - 2;
  EXPECT_LE(between, took / std::chrono::milliseconds(200) + 1);
}

TEST(Dupes, CancelDuringTheSearch) {
  Tree t;
  const int64_t size = GiB;
  // Four 1 GiB sparse twins keep the search reading long enough to be stopped midway.
  bigTwins(t, 4, size);
  std::stop_source stop;
  std::mutex m;
  std::condition_variable cv;
  bool hashing = false;
  int64_t doneAtStop = -1;
  Options o;
  o.Duplicates = true;
  o.Progress = [&](Progress p) {
    // Walk records and the search's opening record with 0 bytes are ignored, so the stop comes
    // only once reading has begun.
    if (p.Phase.empty() || p.HashDone == 0) return;
    std::lock_guard lock(m);
    if (!hashing) doneAtStop = p.HashDone;
    hashing = true;
    cv.notify_all();
  };
  std::chrono::steady_clock::time_point stopped;
  std::jthread canceller([&] {
    std::unique_lock lock(m);
    // After 60 s without a reading record the thread gives up without stopping, and the assert
    // below reports it.
    if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return hashing; })) return;
    stopped = std::chrono::steady_clock::now();
    stop.request_stop();
  });
  Result r = scan(t.root(), o, stop.get_token());
  const auto ended = std::chrono::steady_clock::now();
  canceller.join();
  ASSERT_TRUE(stop.stop_requested()) << "the search never reported bytes read";
  // Bytes done at the first reading record must be below the full 4 GiB, so the stop came before
  // the search could finish.
  EXPECT_LT(doneAtStop, 4 * size);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_FALSE(r.Dupes);
  // The scan must end within 500 ms of the stop request.
  EXPECT_LT(ended - stopped, std::chrono::milliseconds(500));
}

TEST(Dupes, NoSearchWhenCancelledBeforeOrNotAsked) {
  Tree t;
  put(t, "a", bytesOf(1, 2 * MiB));
  put(t, "b", bytesOf(1, 2 * MiB));
  Options o;
  o.Duplicates = true;
  std::stop_source stop;
  // A stop requested before the scan starts means no search, as does leaving Duplicates unset;
  // only the third scan searches.
  stop.request_stop();
  Result cancelled = scan(t.root(), o, stop.get_token());
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_FALSE(cancelled.Dupes);
  EXPECT_FALSE(scan(t.root(), {}).Dupes);
  Result found = scan(t.root(), o);
  ASSERT_TRUE(found.Dupes);
  EXPECT_EQ(found.Dupes->Groups.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Access times: reading for the digests leaves them alone.

TEST(Dupes, AccessTimesUnchanged) {
#ifdef _WIN32
  // Mounting a tmpfs needs privileges, so the test skips wherever the mount fails.
  GTEST_SKIP() << "checked on a strictatime tmpfs, which only Linux has";
#else
  Tree t;
  const std::string mnt = t.path("mnt");
  t.dir("mnt");
  if (mount("none", mnt.c_str(), "tmpfs", MS_STRICTATIME, "size=64m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs with strictatime here: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    // MNT_DETACH unmounts even if the mount is still busy, and the guard runs however the test
    // ends.
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{mnt};

  const std::string same = bytesOf(21, 3 * MiB);
  std::string middle = same;
  // a, b and c share head and tail and differ only at 1 MiB, so all three are read in full; the
  // 100 KiB files are read whole.
  middle[static_cast<size_t>(MiB)] ^= 1;
  const std::pair<const char*, const std::string*> files[] = {
      {"a", &same}, {"b", &same}, {"c", &middle}, {"small1", nullptr}, {"small2", nullptr}};
  const std::string smallData = bytesOf(22, 100 * KiB);
  for (auto [name, data] : files) put(t, std::string("mnt/") + name, data ? *data : smallData);
  // UTIME_OMIT leaves the modification time alone and sets only the access time back.
  const timespec old[2] = {{1'000'000'000, 0}, {UTIME_OMIT, 0}};  // access time only
  auto atimeOf = [&](const char* name) {
    struct stat st;
    if (stat(t.path(std::string("mnt/") + name).c_str(), &st) != 0) throw std::runtime_error("stat");
    return st.st_atim.tv_sec;
  };
  for (auto [name, data] : files)
    ASSERT_EQ(utimensat(AT_FDCWD, t.path(std::string("mnt/") + name).c_str(), old, 0), 0);

  Options o;
  o.Duplicates = true;
  o.DupMinSize = 1;
  Result r = scan(mnt, o);
  ASSERT_TRUE(r.Dupes);
  // The two groups are {a, b} and {small1, small2}.
  ASSERT_EQ(r.Dupes->Groups.size(), 2u);  // every file was read: a, b, c in full, the small ones whole
  for (auto [name, data] : files) EXPECT_EQ(atimeOf(name), old[0].tv_sec) << name;

  // The mount does update access times on an ordinary read, so the check above can fail.
  std::ifstream in(t.path("mnt/a"), std::ios::binary);
  char ch;
  in.read(&ch, 1);
  in.close();
  // A plain one-byte read must move the access time, proving the mount records reads and the check
  // above is meaningful.
  EXPECT_NE(atimeOf("a"), old[0].tv_sec);
#endif
}

}  // namespace
}  // namespace fdsa
