// One table of entry cases, run through every source of a scan: a real walk of a tree made on
// disk, the import of the equivalent scan file, the NTFS builder on equivalent file records, and
// the export of the walk imported again. Every source that can hold a case must give its totals.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/scan.h"
#include "fixtures/tree.h"
#include "ntfs_builder.h"
#include "scan/ntfs/build.h"
#include "scan/scanfile/export.h"
#include "scan/scanfile/import.h"
#include "scan/sink.h"

namespace fdsa {
namespace {

namespace fs = std::filesystem;

// One entry below the root: paths with '/', parents listed before what they hold.
struct Item {
  // kind decides which other fields matter: size is read only for File, target only for Name, and
  // Dir, Link, Unreadable and Excluded use just the path.
  enum Kind { Dir, File, Name, Link, Unreadable, Excluded } kind;
  std::string path;
  int64_t size = 0;     // a file's
  // The target must be listed before this Name, because the walk links to it on disk and
  // scanFileOf and ntfsBuilt look its inode or record up with at(), which throws for an absent
  // key.
  std::string target;   // Name: the file it is another name of
};
// Each builder fills only the fields its kind reads, so a table row stays one short call per
// entry.
Item dir(std::string p) { return {Item::Dir, std::move(p), 0, {}}; }
Item file(std::string p, int64_t size) { return {Item::File, std::move(p), size, {}}; }
Item name(std::string p, std::string of) { return {Item::Name, std::move(p), 0, std::move(of)}; }
Item link(std::string p) { return {Item::Link, std::move(p), 0, {}}; }
Item unreadable(std::string p) { return {Item::Unreadable, std::move(p), 0, {}}; }
Item excluded(std::string p) { return {Item::Excluded, std::move(p), 0, {}}; }

// The field order matches totalsOf and the braces in the case table: size, files, dirs, links,
// further names, errors. The defaulted == lets EXPECT_EQ compare the whole set, and operator<<
// prints it on a mismatch.
struct Totals {
  int64_t size = 0, files = 0, dirs = 0, links = 0, furtherNames = 0, errors = 0;
  bool operator==(const Totals&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Totals& t) {
  return o << "size=" << t.size << " files=" << t.files << " dirs=" << t.dirs << " links=" << t.links
           << " further=" << t.furtherNames << " errors=" << t.errors;
}

// Size, files and folders come from the root node; links, further names of hard-linked files and
// errors come from the Result itself.
Totals totalsOf(const Result& r) {
  return {r.Root->Size, r.Root->Files, r.Root->Dirs, r.Links, r.HardLinks.Files, r.ErrorCount};
}

struct EntryCase {
  const char* what;
  std::vector<Item> items;
  Totals want;
  bool ntfs;  // the file table can hold it (names are UTF-16, no folder is unreadable)
  bool walk;  // a walk can meet it (nothing excludes folders from a walk)
};

// The static local is built once on first call, so INSTANTIATE can read its size at registration
// and each test indexes the same vector.
const std::vector<EntryCase>& cases() {
  // Worked row: "several names of one file in one folder" wants size 700 and files 1 because the
  // three names share one file, and further 2 for the two names beyond the first.
  static const std::vector<EntryCase> all = {
      {"plain files and an empty folder",
       {dir("a"), file("a/x.txt", 100), file("y.bin", 2000), dir("empty")},
       {2100, 2, 2, 0, 0, 0}, true, true},
      {"links are counted and never followed",
       {dir("d"), file("d/f", 10), link("d/to-file"), link("to-dir")},
       {10, 1, 1, 2, 0, 0}, true, true},
      {"several names of one file in one folder",
       {file("one", 700), name("two", "one"), name("three", "one")},
       {700, 1, 0, 0, 2, 0}, true, true},
      {"several names of one file across folders",
       {dir("p"), dir("q"), file("q/f", 900), name("p/g", "q/f")},
       {900, 1, 2, 0, 1, 0}, true, true},
      {"an unreadable folder counts, its contents do not",
       {dir("ok"), file("ok/f", 5), unreadable("locked"), file("locked/hidden", 50)},
       {5, 1, 2, 0, 0, 1},
       false,
       true},
      {"an excluded folder counts, its contents do not",
       {excluded("skip"), file("kept", 3)},
       {3, 1, 1, 0, 0, 0},
       false,
       false},
      {"odd names",
       {dir("new\nline"), file("new\nline/del\x7f", 11), file(" spaced ", 4)},
       {15, 2, 1, 0, 0, 0}, true, true},
      {"names that are not UTF-8",
       {dir("bad\xff"), file("bad\xff/x\xfe.bin", 8)},
       {8, 1, 1, 0, 0, 0},
       false,
       true},
  };
  return all;
}

// True only for paths strictly below an Unreadable or Excluded folder. The appended "/" keeps
// "locked" itself out, and it keeps "lockedx/f" from matching "locked".
bool hidden(const EntryCase& c, const std::string& path) {
  for (const Item& i : c.items)
    if ((i.kind == Item::Unreadable || i.kind == Item::Excluded) && path.starts_with(i.path + "/")) return true;
  return false;
}

// The walk, as another user where the tests run as root (root reads every folder).
Totals walk(const EntryCase& c) {
  fixtures::Tree t;
  std::vector<std::string> locked;
  // Folders and unreadable folders are made alike. Permissions are removed only after every item
  // exists, so "locked/hidden" can still be created inside before "locked" is shut.
  for (const Item& i : c.items) {
    const fs::path p(t.path(i.path));
    switch (i.kind) {
      case Item::Dir: case Item::Unreadable: fs::create_directory(p); break;
      case Item::File: t.file(i.path, static_cast<size_t>(i.size)); break;
      case Item::Name: fs::create_hard_link(t.path(i.target), p); break;
      // Each link points at ".", its own folder, so a walk that followed links would meet that
      // folder again; the cases want links counted only.
      case Item::Link: fs::create_symlink(".", p); break;
      // Excluded items make nothing on disk; the one case holding such an item has walk set to
      // false.
      case Item::Excluded: break;
    }
    if (i.kind == Item::Unreadable) locked.push_back(p.string());
  }
  for (const std::string& p : locked) fs::permissions(p, fs::perms::none);
  // A process that is not root meets the removed permissions itself and scans in place; root would
  // read every folder, so it forks instead.
  if (geteuid() != 0) return totalsOf(fixtures::scan(t.root()));
  int fd[2];
  if (pipe(fd) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  // The child sets its group before its user, because after setuid to another user it can no
  // longer change its group. It scans and sends the raw Totals bytes through the pipe, and exit
  // codes 2 to 4 mark which step failed.
  if (pid == 0) {
    close(fd[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    auto r = Scan({}, t.root(), {});
    if (!r) _exit(3);
    const Totals got = totalsOf(*r);
    if (write(fd[1], &got, sizeof got) != static_cast<ssize_t>(sizeof got)) _exit(4);
    _exit(0);
  }
  // The parent closes its write end so that read returns short if the child ends without writing.
  close(fd[1]);
  Totals got;
  const bool read = ::read(fd[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A short read, a death by signal or a non-zero exit all count as failure.
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the walk as nobody failed");
  // Owner permissions come back so the locked folders can be entered again once the walk is done.
  for (const std::string& p : locked) fs::permissions(p, fs::perms::owner_all);
  return got;
}

// Only quote, backslash and newline are escaped: "new\nline" becomes "new\\nline" inside quotes,
// while 0x7f and bytes that are not UTF-8 pass through raw.
std::string jsonText(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\', out += ch;
    else if (ch == '\n') out += "\\n";
    else out += ch;  // other bytes as they are, as the terminal tools write them
  }
  return out + "\"";
}

// The scan file the terminal tools would write of that tree.
std::string scanFileOf(const EntryCase& c) {
  std::map<std::string, std::string> bodies;  // folder path ("" the root): its entries
  std::map<std::string, std::string> heads;   // folder path: its info block
  // Maps a file's path to a made-up inode number, counting up from 100. Only File items get one,
  // so each later Name can reuse its target's number.
  std::map<std::string, uint64_t> inodes;
  uint64_t next = 100;
  // Top-level paths have parent "": "q/f" gives "q" and "y.bin" gives "".
  auto parentOf = [](const std::string& p) { return p.rfind('/') == std::string::npos ? std::string() : p.substr(0, p.rfind('/')); };
  auto nameOf = [](const std::string& p) { return p.substr(p.rfind('/') + 1); };
  heads[""] = R"({"name":"/data"})";
  std::vector<std::string> order{""};
  for (const Item& i : c.items) {
    // Entries below an unreadable or excluded folder are not written, so the file lists only that
    // folder's own head.
    if (hidden(c, i.path)) continue;
    const std::string name = jsonText(nameOf(i.path));
    switch (i.kind) {
      // A folder gets only a head here. order records folders in item order, which already puts
      // parents first.
      case Item::Dir: heads[i.path] = "{\"name\":" + name + "}"; order.push_back(i.path); break;
      case Item::Unreadable: heads[i.path] = "{\"name\":" + name + ",\"read_error\":true}"; order.push_back(i.path); break;
      case Item::Excluded: heads[i.path] = "{\"name\":" + name + ",\"excluded\":\"pattern\"}"; order.push_back(i.path); break;
      case Item::File: {
        const uint64_t ino = inodes[i.path] = next++;
        // names counts this file plus every Name that points at it. For "one", with "two" and
        // "three", that gives 3, written as nlink with hlnkc and the shared ino; a lone file gets
        // neither.
        int names = 1;
        for (const Item& j : c.items) names += j.kind == Item::Name && j.target == i.path;
        std::string e = "{\"name\":" + name + ",\"asize\":" + std::to_string(i.size) + ",\"dsize\":4096";
        if (names > 1) e += ",\"ino\":" + std::to_string(ino) + ",\"hlnkc\":true,\"nlink\":" + std::to_string(names);
        // Every body entry begins with a comma, because it follows the folder's head inside the
        // same array.
        bodies[parentOf(i.path)] += "," + e + "}";
        break;
      }
      case Item::Name: {
        int64_t size = 0;
        int names = 1;
        // One pass takes the target's size and counts all names of the target, so every name
        // repeats the same asize, ino and nlink.
        for (const Item& j : c.items) size = j.path == i.target ? j.size : size, names += j.kind == Item::Name && j.target == i.target;
        bodies[parentOf(i.path)] += ",{\"name\":" + name + ",\"asize\":" + std::to_string(size) +
                                    ",\"dsize\":4096,\"ino\":" + std::to_string(inodes.at(i.target)) +
                                    ",\"hlnkc\":true,\"nlink\":" + std::to_string(names) + "}";
        break;
      }
      // Links are written as entries that are not regular, with size 1 and no inode.
      case Item::Link: bodies[parentOf(i.path)] += ",{\"name\":" + name + ",\"asize\":1,\"notreg\":true}"; break;
    }
  }
  // Folders nest: each written inside its parent's array, deepest first.
  std::map<std::string, std::string> arrays;
  // Going through order in reverse builds the deepest folders first, so arrays[q] exists for every
  // child when its parent is put together. For order {"", "a"}, "a" is built first and then
  // appended after a comma into the root's array.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const std::string& p = *it;
    std::string a = "[" + heads[p] + bodies[p];
    for (const std::string& q : order)
      if (!q.empty() && q != p && parentOf(q) == p) a += "," + arrays[q];
    arrays[p] = a + "]";
  }
  // The outer array holds the leading 1,2, then the metadata object, then the root folder's array.
  return R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},)" + arrays[""] + "]";
}

// A failed import is thrown with its text, so the test reports it instead of comparing empty
// totals.
Totals imported(const std::string& path) {
  auto r = scanfile::importScan({}, path, {});
  if (!r) throw std::runtime_error(r.error().text);
  return totalsOf(*r);
}

// The same tree as file records: folders and files below the root (record 5, sequence 5).
Totals ntfsBuilt(const EntryCase& c) {
  using namespace ntfs;
  using namespace ntfs::test;
  // The table holds one record per item plus 64, which covers record 5 and the numbers from 30
  // upward.
  Table t(64 + c.items.size());
  t.folder(5, 5, ".", 5, 5);
  // Maps a path to its record number, with the root "" at 5; rec.at on the parent needs that
  // parent listed earlier.
  std::map<std::string, uint32_t> rec{{"", 5}};
  uint32_t next = 30;
  auto parentOf = [](const std::string& p) { return p.rfind('/') == std::string::npos ? std::string() : p.substr(0, p.rfind('/')); };
  auto nameOf = [](const std::string& p) { return p.substr(p.rfind('/') + 1); };
  for (const Item& i : c.items) {
    const std::string parent = parentOf(i.path);
    const uint32_t p = rec.at(parent);
    // A reference to a parent carries sequence 5 for the root and 1 for any other folder.
    const uint16_t pseq = p == 5 ? 5 : 1;
    // Every item takes a number, even a Name, which adds a name to its target's record and leaves
    // r unused.
    const uint32_t r = next++;
    switch (i.kind) {
      case Item::Dir: t.folder(r, p, nameOf(i.path), pseq); rec[i.path] = r; break;
      case Item::File: t.file(r, p, nameOf(i.path), i.size, 4096, pseq); rec[i.path] = r; break;
      case Item::Name: t.link(rec.at(i.target), p, nameOf(i.path), pseq); break;
      case Item::Link: {
        MftRec& e = t.file(r, p, nameOf(i.path), 0, 0, pseq);
        // A link becomes a file record of size 0 that carries the reparse attribute and a tag.
        e.attrs = platform::attrReparse;
        e.tag = 0xA000000C;
        break;
      }
      case Item::Unreadable: case Item::Excluded: break;
    }
  }
  // The build feeds a ScanSink over a fresh Result and a root named "/vol"; finish then fills the
  // counts that totalsOf reads.
  Result r;
  r.Started = std::chrono::system_clock::now();
  Arena arena;
  Node* root = arena.make<Node>();
  root->Name = "/vol";
  ScanSink s({}, {}, r, root);
  buildFromMFT(s, t.recs, t.names, 5, arena);
  s.finish(r, false);
  return totalsOf(r);
}

class EntryCases : public testing::TestWithParam<size_t> {};

// Each row goes through the terminal tools' file, then an export and import of that imported scan,
// then the file table and the walk where the row's flags allow.
TEST_P(EntryCases, EverySourceGivesTheSameTotals) {
  const EntryCase& c = cases()[GetParam()];
  SCOPED_TRACE(c.what);
  fixtures::Tree files;

  const std::string ncdu = files.path("case.json");
  std::ofstream(ncdu, std::ios::binary) << scanFileOf(c);
  EXPECT_EQ(imported(ncdu), c.want) << "import of the terminal tools' file";

  // Export then import: a file of ours, kept files and all, reads back to the same totals.
  Options keep;
  keep.KeepFiles = true;
  auto first = scanfile::importScan({}, ncdu, keep);
  ASSERT_TRUE(first) << first.error().text;
  const std::string again = files.path("again.json");
  ASSERT_TRUE(scanfile::exportScan(*first, again));
  EXPECT_EQ(imported(again), c.want) << "export then import";

  if (c.ntfs) {
    EXPECT_EQ(ntfsBuilt(c), c.want) << "the file table";
  }
  if (c.walk) {
    EXPECT_EQ(walk(c), c.want) << "the walk";
  }
}

// One test instance per table row, named by its index.
INSTANTIATE_TEST_SUITE_P(Table, EntryCases, testing::Range<size_t>(0, cases().size()));

}  // namespace
}  // namespace fdsa
