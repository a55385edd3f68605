// Scan files traded with the terminal disk-usage tools, run for real on one small tree: what
// `ncdu -o` and `gdu -o` write reads as the tree on disk, and what we write `ncdu -f` reads whole
// and writes back with the same entries, and `gdu -f` totals as we do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fixtures/tree.h"
#include "scan/scan.h"
#include "scan/scanfile/export.h"
#include "scan/scanfile/import.h"
#include "scan/scanfile/reader.h"
#include "scan/scanfile/writer.h"

namespace fdsa::scanfile {
namespace {

namespace fs = std::filesystem;

// Regular files by path below the root, with their apparent size.
using Files = std::map<std::string, int64_t>;

struct Collect : Consumer {
  Files files;
  std::vector<std::string> notreg;  // names of the entries not regular
  std::string path;
  std::vector<size_t> marks;
  int folders = 0;
  Status header(const Header&) override { return {}; }
  Status enterFolder(const Entry& e) override {
    ++folders;
    marks.push_back(path.size());
    if (marks.size() > 1) path += "/" + std::string(e.name);
    return {};
  }
  Status file(const Entry& e) override {
    if (!e.notreg && e.excluded.empty()) files[path + "/" + std::string(e.name)] = e.asize;
    if (e.notreg) notreg.emplace_back(e.name);
    return {};
  }
  Status leaveFolder() override {
    path.resize(marks.back());
    marks.pop_back();
    return {};
  }
};

std::string run(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    EXPECT_EQ(rc, 0) << cmd << "\n" << out;
  }
  return out;
}

class Interop : public ::testing::Test {
 protected:
  // A folder of its own for every run: ctest runs the tests of this suite side by side.
  fixtures::Tree tmp;
  fs::path dir = tmp.root();
  fs::path root = dir / "tree";
  Files truth;  // regular files as the disk has them

  void SetUp() override {
    for (const char* tool : {"gdu", "ncdu"})
      ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0)
          << tool << " is not installed (scripts/install-deps.sh test installs it)";
    fs::create_directories(root / "sub" / "deeper");
    make("a.bin", 10000);
    make("sub/b.bin", 5000);
    make("sub/deeper/c.bin", 123);
    make("bad\xff" "name", 7);
    make("q\"uo\\te", 1);
    fs::create_hard_link(root / "a.bin", root / "sub" / "hl");
    truth["/sub/hl"] = 10000;
    fs::create_directory_symlink("sub", root / "sl");
  }
  void make(const std::string& rel, int64_t size) {
    std::ofstream(root / rel, std::ios::binary) << std::string(static_cast<size_t>(size), 'x');
    truth["/" + rel] = size;
  }

  static Collect readBack(const fs::path& p) {
    Collect c;
    auto st = readFile(p.string(), c);
    EXPECT_TRUE(st.has_value()) << p << ": " << st.error().text;
    return c;
  }
};

TEST_F(Interop, TheirFilesReadAsTheTree) {
  run("ncdu -0 -o " + (dir / "ncdu.json").string() + " " + root.string() + " 2>&1");
  run("gdu -n -p -o " + (dir / "gdu.json").string() + " " + root.string() + " 2>&1");
  const Collect n = readBack(dir / "ncdu.json");
  EXPECT_EQ(n.files, truth);  // the disk's bytes of every name, as ncdu writes them
  EXPECT_EQ(n.folders, 3);
  const Collect g = readBack(dir / "gdu.json");
  Files gduTruth = truth;  // gdu writes names that are not UTF-8 with U+FFFD
  gduTruth.erase("/bad\xff" "name");
  gduTruth["/bad\xef\xbf\xbdname"] = 7;
  EXPECT_EQ(g.files, gduTruth);
  EXPECT_EQ(g.folders, 3);
}

TEST_F(Interop, OurFileReadsInTheirTools) {
  // Ours written from the tree by hand (each entry's own lstat numbers).
  const fs::path ours = dir / "ours.json";
  {
    auto out = Output::create(ours.string());
    ASSERT_TRUE(out.has_value());
    Writer w(*out);
    Header h;
    h.progname = "Ferncove Disk Space Analyzer";
    h.progver = "test";
    h.fileSystem = "ext4";
    w.begin(h);
    auto entry = [](const fs::path& p, std::string_view name) {
      struct stat st {};
      EXPECT_EQ(lstat(p.c_str(), &st), 0);
      Entry e;
      e.name = name;
      e.asize = st.st_size;
      e.dsize = st.st_blocks * 512;
      e.dev = st.st_dev;
      e.hasDev = true;
      e.hlnkc = st.st_nlink > 1 && !S_ISDIR(st.st_mode);
      e.ino = st.st_ino;
      e.nlink = static_cast<uint32_t>(st.st_nlink);
      e.notreg = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
      e.link = S_ISLNK(st.st_mode) ? "symlink" : "";
      return e;
    };
    // Folders in a work list of open iterators: no recursion.
    const std::string rootText = root.string();
    w.enterFolder(entry(root, rootText));
    std::vector<fs::directory_iterator> open{fs::directory_iterator(root)};
    std::vector<std::string> names;
    while (!open.empty()) {
      if (open.back() == fs::directory_iterator()) {
        open.pop_back();
        w.leaveFolder();
        continue;
      }
      const fs::directory_entry d = *open.back()++;
      const std::string name = d.path().filename().string();
      if (d.is_directory() && !d.is_symlink()) {
        w.enterFolder(entry(d.path(), name));
        open.emplace_back(d.path());
      } else {
        w.file(entry(d.path(), name));
      }
    }
    ASSERT_TRUE(w.finish().has_value());
  }
  const Collect mine = readBack(ours);
  EXPECT_EQ(mine.files, truth);

  // ncdu reads ours whole and writes back the same files and sizes.
  run("ncdu -0 -f " + ours.string() + " -o " + (dir / "back.json").string() + " 2>&1");
  const Collect back = readBack(dir / "back.json");
  EXPECT_EQ(back.files, truth);
  EXPECT_EQ(back.folders, 3);

  // gdu totals our file: the apparent sizes of the files, the hard link once, as ncdu's file gives.
  const std::string gduOurs = run("gdu -n -p -s -a --no-prefix -f " + ours.string() + " 2>&1");
  const std::string gduNcdu = run("gdu -n -p -s -a --no-prefix -f " + (dir / "back.json").string() + " 2>&1");
  EXPECT_EQ(std::stoll(gduOurs), std::stoll(gduNcdu)) << gduOurs << " / " << gduNcdu;
  EXPECT_NE(gduOurs.find(" tree"), std::string::npos) << gduOurs;
}

// Our export of a walk, names with control characters and a fifo among its entries: ncdu reads it
// whole, and both files write the fifo as not regular.
TEST_F(Interop, OurExportOfAWalkReadsInNcdu) {
  make("del\x7fname", 3);
  make("esc\x1b", 4);
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0644), 0);
  Options keep;
  keep.KeepFiles = true;
  auto walked = Scan({}, root.string(), keep);
  ASSERT_TRUE(walked.has_value()) << walked.error().text;
  const fs::path ours = dir / "walk.json";
  ASSERT_TRUE(exportScan(*walked, ours.string()).has_value());
  run("ncdu -0 -f " + ours.string() + " -o " + (dir / "back.json").string() + " 2>&1");
  for (const fs::path& p : {ours, dir / "back.json"}) {
    SCOPED_TRACE(p.filename().string());
    const Collect c = readBack(p);
    EXPECT_EQ(c.files, truth);
    EXPECT_NE(std::find(c.notreg.begin(), c.notreg.end(), "pipe"), c.notreg.end());
  }
}

// ncdu -e writes the time of a file dated before 1970 as its unsigned 64 bits: the file opens, and
// the file keeps its date.
TEST_F(Interop, NcduTimesBefore1970Open) {
  constexpr int64_t in1960 = -315'619'200;
  fs::last_write_time(root / "a.bin", fixtures::fileTime(in1960));
  run("ncdu -0 -e -o " + (dir / "ncdu.json").string() + " " + root.string() + " 2>&1");
  Options keep;
  keep.KeepFiles = true;
  auto r = importScan({}, (dir / "ncdu.json").string(), keep);
  ASSERT_TRUE(r.has_value()) << r.error().text;
  const File* a = nullptr;
  for (const File& f : r->Root->FileRecs)
    if (f.Name() == "a.bin") a = &f;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Modified, in1960);
}

// The totals of one tree: walked, opened from ncdu's file, and opened from our export of the walk.
struct Totals {
  int64_t files, dirs, size, alloc, links, hardLinks;
  bool operator==(const Totals&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Totals& t) {
  return o << t.files << " files, " << t.dirs << " folders, " << t.size << " B, " << t.alloc << " B on disk, "
           << t.links << " links, " << t.hardLinks << " second names";
}
Totals totalsOf(const Result& r) {
  return {r.Root->Files, r.Root->Dirs, r.Root->Size, r.Root->Alloc, r.Links, r.HardLinks.Files};
}

TEST_F(Interop, ImportGivesTheWalksTotals) {
  Options keep;
  keep.KeepFiles = true;
  auto walked = Scan({}, root.string(), keep);
  ASSERT_TRUE(walked.has_value()) << walked.error().text;
  const Totals want = totalsOf(*walked);
  EXPECT_EQ(want.files, 5);  // the hard link once
  EXPECT_EQ(want.hardLinks, 1);

  run("ncdu -0 -o " + (dir / "ncdu.json").string() + " " + root.string() + " 2>&1");
  auto fromNcdu = importScan({}, (dir / "ncdu.json").string(), {});
  ASSERT_TRUE(fromNcdu.has_value()) << fromNcdu.error().text;
  EXPECT_EQ(totalsOf(*fromNcdu), want);
  EXPECT_EQ(fromNcdu->RootPath, root.string());

  // Every packing of our export opens as the walk.
  for (const char* name : {"export.json", "export.json.gz", "export.json.zst"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    ASSERT_TRUE(exportScan(*walked, path).has_value());
    auto back = importScan({}, path, {});
    ASSERT_TRUE(back.has_value()) << back.error().text;
    EXPECT_EQ(totalsOf(*back), want);
    EXPECT_EQ(back->FileSystem, walked->FileSystem);
    ASSERT_EQ(back->Root->Children.size(), walked->Root->Children.size());
    EXPECT_EQ(back->Root->Children[0]->Name, walked->Root->Children[0]->Name);
    ASSERT_EQ(back->Top.size(), walked->Top.size());
    for (size_t i = 0; i < back->Top.size(); ++i) EXPECT_EQ(back->Top[i].Path, walked->Top[i].Path);
  }
}

}  // namespace
}  // namespace fdsa::scanfile
