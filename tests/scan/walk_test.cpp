#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "base/civil.h"
#include "fixtures/scan.h"
#include "fixtures/tree.h"
#include "platform/files.h"
#include "scan/scan.h"
#include "scan/sink.h"

namespace fdsa {
namespace {

using fixtures::onWindows;
using fixtures::Tree;

constexpr const char* noSymlinks = "this system refuses to create symbolic links";
constexpr const char* noHardLinks = "this system refuses to create hard links";

using fixtures::scan;

const Node* child(const Node* n, std::string_view name) {
  for (const Node* c : n->Children)
    if (c->Name == name) return c;
  return nullptr;
}

TEST(Walk, CountsFilesIntoFoldersAndRollsUp) {
  Tree t;
  const int64_t old = 1'000'000'000;
  t.file("a.txt", 100, old);
  t.file("docs/b.pdf", 5000, old + 10);
  t.file("docs/deep/c.PDF", 70000, old + 20);
  t.sparse("docs/deep/hole.img", 10 << 20);
  t.setTime("docs/deep/hole.img", old + 5);
  t.dir("empty");
  t.file("zero", 0);

  Result r = scan(t.root());
  const Node* root = r.Root;
  EXPECT_EQ(r.RootPath, t.root());
  EXPECT_EQ(root->Name, t.root());
  EXPECT_EQ(root->Files, 5);
  EXPECT_EQ(root->Dirs, 3);
  EXPECT_EQ(root->Size, 100 + 5000 + 70000 + (10 << 20));
  EXPECT_EQ(root->OwnFiles, 2);
  const Node* docs = child(root, "docs");
  ASSERT_TRUE(docs);
  EXPECT_EQ(docs->Files, 3);
  EXPECT_EQ(docs->OwnFiles, 1);
  EXPECT_EQ(docs->Newest, old + 20);
  const Node* deep = child(docs, "deep");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->Path(), t.path("docs/deep"));
  if (!onWindows) {
    EXPECT_LT(deep->Alloc, deep->Size);  // the sparse file allocates next to nothing
  }
  EXPECT_EQ(child(root, "empty")->Size, 0);
  EXPECT_EQ(root->Children[0], docs);

  if (onWindows) {
    EXPECT_FALSE(r.FileSystem.empty());
  } else {
    EXPECT_EQ(r.FileSystem, "ext4") << "tests expect a local disk file system for /tmp";
  }
  EXPECT_TRUE(r.HardLinkCheck);
  EXPECT_FALSE(r.FastScan);
  EXPECT_FALSE(r.Cancelled);
  EXPECT_EQ(r.ErrorCount, 0);
  ASSERT_EQ(r.Top.size(), 4u);  // the empty file never enters
  EXPECT_EQ(r.Top[0].Path, t.path("docs/deep/hole.img"));
  EXPECT_EQ(r.Top[1].Modified, old + 20);

  // Statistics: .pdf counts both PDFs, categories are sorted by size.
  ASSERT_FALSE(r.Exts.empty());
  EXPECT_EQ(r.Exts[0].Ext, ".img");
  EXPECT_EQ(r.Exts[0].Category, "Disk images (ISO, VHD)");
  auto pdf = std::find_if(r.Exts.begin(), r.Exts.end(), [](auto& e) { return e.Ext == ".pdf"; });
  ASSERT_NE(pdf, r.Exts.end());
  EXPECT_EQ(pdf->Files, 2);
  EXPECT_EQ(pdf->Category, "Documents");
  ASSERT_EQ(r.Categories.size(), 3u);  // images, documents, no extension
  EXPECT_EQ(r.Categories[2].Category, "No extension");
  ASSERT_EQ(r.CatAges.size(), r.Categories.size());
  for (size_t i = 0; i < r.Categories.size(); ++i) EXPECT_EQ(r.CatAges[i].Category, r.Categories[i].Category);
  ASSERT_EQ(r.Age.size(), 5u);
  EXPECT_EQ(r.Age[4].Label, "Over 5 years");
  EXPECT_EQ(r.Age[4].Files, 4);  // all but the empty file, written just now
  EXPECT_TRUE(r.Owners.empty());
}

TEST(Walk, EmptyRootAndTopOptions) {
  Tree t;
  Result r = scan(t.root());
  EXPECT_EQ(r.Root->Files, 0);
  EXPECT_EQ(r.Root->Dirs, 0);
  EXPECT_TRUE(r.Errors.empty());
  EXPECT_EQ(r.Age.size(), 5u);
  EXPECT_TRUE(r.Categories.empty());

  for (int i = 0; i < 120; ++i) t.file("f" + std::to_string(i), i + 1);
  EXPECT_EQ(scan(t.root()).Top.size(), 100u);  // TopN 0 means 100
  Options none;
  none.TopN = -1;
  EXPECT_TRUE(scan(t.root(), none).Top.empty());
}

TEST(Walk, RootErrors) {
  Tree t;
  t.file("plain", 10);
  // A file given as the folder: Windows' own word for it is ERROR_DIRECTORY (267).
  const std::string notAFolder = onWindows ? platform::friendlyErr(platform::sysError(267)) : "not a directory";
  struct Case {
    std::string root, want;
  } cases[] = {
      {t.path("missing"), t.path("missing") + " is missing"},
      {t.path("missing/deeper"), t.path("missing/deeper") + " is missing"},
      {t.path("plain"), "cannot read " + t.path("plain") + ": " + notAFolder},
      {"  ", "no folder given"},
  };
  for (const auto& c : cases) {
    auto r = Scan({}, c.root, {});
    ASSERT_FALSE(r) << c.root;
    EXPECT_EQ(r.error().text, c.want);
  }
}

TEST(Walk, LinksAreCountedAndNeverFollowed) {
  Tree t;
  t.file("real/data.bin", 4096);
  if (!t.symlink(t.path("real"), "dirlink")) GTEST_SKIP() << noSymlinks;
  ASSERT_TRUE(t.symlink("real/data.bin", "filelink"));
  ASSERT_TRUE(t.symlink("/nonexistent", "dangling"));
  ASSERT_TRUE(t.symlink(t.root(), "real/loop"));

  Result r = scan(t.root());
  EXPECT_EQ(r.Links, 4);
  EXPECT_EQ(r.Root->Files, 1);
  EXPECT_EQ(r.Root->Size, 4096);
  if (onWindows) {
    // A link to a folder is a folder of its own that is never entered.
    EXPECT_EQ(r.Root->Dirs, 3);
    for (const Node* n : {child(r.Root, "dirlink"), child(child(r.Root, "real"), "loop")}) {
      ASSERT_TRUE(n);
      EXPECT_EQ(n->StateText(), "link");
      EXPECT_EQ(n->Files, 0);
    }
  } else {
    EXPECT_EQ(r.Root->Dirs, 1);  // a symbolic link is never a node
  }

  // A symbolic link given as the root is followed: the user asked for that folder.
  Result viaLink = scan(t.path("dirlink"));
  EXPECT_EQ(viaLink.Root->Files, 1);
}

// Every category's largest file, and its ages adding up to its totals in files, size and size on
// disk, whichever extension holds the largest file and however many tasks count.
TEST(Walk, CategoriesTheirLargestFilesAndAges) {
  Tree t;
  const std::vector<std::string> images = {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tif", ".tiff",
                                           ".heic", ".heif", ".webp", ".raw", ".cr2", ".cr3", ".nef",
                                           ".arw", ".dng", ".psd", ".svg", ".ico"};
  const int64_t old = 1'000'000'000;
  t.file("docs/a.pdf", 3000, old);
  t.file("docs/b.txt", 20);
  t.file("docs/deep/c.log", 50, old);
  for (const std::string_view big : {".jpg", ".png", ".ico"}) {
    for (size_t i = 0; i < images.size(); ++i)
      t.file("pics/" + std::to_string(i % 4) + "/f" + images[i], images[i] == big ? 1000 : 10, i % 2 ? old : -1);
    for (int workers : {1, 2}) {
      Options o;
      o.Workers = workers;
      Result r = scan(t.root(), o);
      const std::string at = std::string(big) + " with " + std::to_string(workers) + " workers";
      std::map<std::string, int64_t> largest;
      for (const CatStat& c : r.Categories) largest[c.Category] = c.Largest;
      EXPECT_EQ(largest, (std::map<std::string, int64_t>{{"Images", 1000}, {"Documents", 3000}, {"Logs", 50}})) << at;
      ASSERT_EQ(r.CatAges.size(), r.Categories.size());
      for (size_t i = 0; i < r.Categories.size(); ++i) {
        const CatStat& c = r.Categories[i];
        ASSERT_EQ(r.CatAges[i].Category, c.Category);
        if (!onWindows) {
          ASSERT_NE(c.Size, c.Alloc) << "small files take a whole block: the two sizes differ";
        }
        AgeBucket sum;
        for (const AgeBucket& a : r.CatAges[i].Age) sum.Files += a.Files, sum.Size += a.Size, sum.Alloc += a.Alloc;
        EXPECT_EQ(sum.Files, c.Files) << c.Category << " " << at;
        EXPECT_EQ(sum.Size, c.Size) << c.Category << " " << at;
        EXPECT_EQ(sum.Alloc, c.Alloc) << c.Category << " " << at;
      }
      const auto imageAges =
          std::find_if(r.CatAges.begin(), r.CatAges.end(), [](const CatAge& a) { return a.Category == "Images"; });
      ASSERT_NE(imageAges, r.CatAges.end());
      EXPECT_EQ(imageAges->Age[0].Files, 10) << at;  // written just now
      EXPECT_EQ(imageAges->Age[4].Files, 9) << at;
    }
  }
}

TEST(Walk, HardLinksCountOnceInTheFolderThatSortsFirst) {
  Tree t;
  // On Windows the listing does not give the number of names, so every file goes through the
  // hard-link set: the plain file must still count as a file of its own.
  t.file("C/f", 1000);
  if (!t.link("C/f", "B/f")) GTEST_SKIP() << noHardLinks;
  ASSERT_TRUE(t.link("C/f", "a/f"));
  t.file("same/x", 300);
  ASSERT_TRUE(t.link("same/x", "same/y"));
  t.file("plain/p", 7);

  for (int workers : {1, 2, 8}) {
    Options o;
    o.Workers = workers;
    Result r = scan(t.root(), o);
    EXPECT_EQ(r.Root->Files, 3) << workers;
    EXPECT_EQ(r.Root->Size, 1307);
    EXPECT_EQ(r.HardLinks.Files, 3);
    EXPECT_EQ(r.HardLinks.Size, 2300);
    EXPECT_EQ(child(r.Root, "a")->OwnFiles, 1) << "owner is the lower-cased first path";
    EXPECT_EQ(child(r.Root, "B")->OwnFiles, 0);
    EXPECT_EQ(child(r.Root, "C")->OwnFiles, 0);
    EXPECT_EQ(child(r.Root, "C")->Size, 0);
    EXPECT_EQ(child(r.Root, "same")->Files, 1);
  }
}

TEST(Walk, WorkerCountDoesNotChangeTotals) {
  Tree t;
  for (int d = 0; d < 40; ++d)
    for (int f = 0; f < 25; ++f) t.file("d" + std::to_string(d % 7) + "/s" + std::to_string(d) + "/f" + std::to_string(f), d * 31 + f);
  Result one = [&] {
    Options o;
    o.Workers = 1;
    return scan(t.root(), o);
  }();
  Result many = [&] {
    Options o;
    o.Workers = 16;
    return scan(t.root(), o);
  }();
  EXPECT_EQ(one.Root->Files, 1000);
  EXPECT_EQ(one.Root->Files, many.Root->Files);
  EXPECT_EQ(one.Root->Size, many.Root->Size);
  EXPECT_EQ(one.Root->Alloc, many.Root->Alloc);
  EXPECT_EQ(one.Root->Dirs, many.Root->Dirs);
  ASSERT_EQ(one.Top.size(), many.Top.size());
  for (size_t i = 0; i < one.Top.size(); ++i) EXPECT_EQ(one.Top[i].Path, many.Top[i].Path);
}

TEST(Walk, OddNamesArePathsLikeAnyOther) {
  Tree t;
  // Windows refuses control characters, quotes, a trailing blank and bytes that are not UTF-8,
  // but has names in UTF-16, where characters beyond U+FFFF take two units.
  const std::vector<std::string> names =
      onWindows ? std::vector<std::string>{"caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "smile \xf0\x9f\x98\x80",
                                           "a&b 'q'", "com,ma", "-dash", "\xe2\x80\xa8"}
                : std::vector<std::string>{"new\nline", "quo\"te", "com,ma", "bad\xff\xfe", "sp ace ", "-dash",
                                           "\xe2\x80\xa8"};
  std::set<std::string> want;
  for (const auto& n : names) {
    t.file(n + "/" + n, 11);
    want.insert(t.path(n + "/" + n));
  }
  Result r = scan(t.root());
  EXPECT_EQ(r.Root->Files, 7);
  EXPECT_EQ(r.ErrorCount, 0);
  for (const auto& n : names) {
    const Node* c = child(r.Root, n);
    ASSERT_TRUE(c) << n;
    EXPECT_EQ(c->Files, 1);
  }
  std::set<std::string> got;
  for (const auto& f : r.Top) {
    EXPECT_EQ(f.Size, 11);
    got.insert(f.Path);
  }
  EXPECT_EQ(got, want);
}

TEST(Walk, ManyEntriesInOneFolderSpanSeveralListingBatches) {
  Tree t;
  t.dir("big");
  // Far more than one 64 KiB batch holds. Fewer on Windows: Wine makes a file in a big folder in
  // time that grows with the folder (20,000 files take minutes), and 3,000 still fill 8 batches.
  const int n = onWindows ? 3000 : 20000;
  for (int i = 0; i < n; ++i) t.touch("big/entry-with-a-longish-name-" + std::to_string(i));
  Result r = scan(t.root());
  EXPECT_EQ(r.Root->Files, n);
}

TEST(Progress, FinalRecordAndLiveFolders) {
  Tree t;
  t.file("top.bin", 10);
  t.file("g1/x", 100);
  t.file("g2/y", 50);
  const bool linked = t.symlink(t.path("g1"), "junction");
  t.dir("junction-real");

  std::mutex mu;
  std::vector<Progress> got;
  Options o;
  o.ProgressEvery = std::chrono::hours(1);  // only the final record comes
  o.Progress = [&](Progress p) {
    std::lock_guard l(mu);
    got.push_back(std::move(p));
  };
  Result r = scan(t.root(), o);
  ASSERT_EQ(got.size(), 1u);
  const Progress& p = got[0];
  EXPECT_EQ(p.Current, "");
  EXPECT_EQ(p.Files, 3);
  EXPECT_EQ(p.Dirs, 4);
  EXPECT_EQ(p.Bytes, 160);
  EXPECT_EQ(p.Phase, "");
  // g1, g2, the root's own files, the empty folder; on Windows a link to a folder is a folder
  // too (never entered), posix links are not.
  struct Want {
    std::string name;
    int64_t size, files;
  };
  std::vector<Want> want = {{"g1", 100, 1}, {"g2", 50, 1}, {"", 10, 1}};
  if (onWindows && linked) want.push_back({"junction", 0, 0});
  want.push_back({"junction-real", 0, 0});
  ASSERT_EQ(p.Live.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(p.Live[i].Name, want[i].name) << i;
    EXPECT_EQ(p.Live[i].Size, want[i].size) << i;
    EXPECT_EQ(p.Live[i].Files, want[i].files) << i;
  }
}

TEST(Progress, NoCallbackNoRecordsAndPeriodicTicks) {
  Tree t;
  t.file("a/b", 1);
  Result quiet = scan(t.root());  // no callback: nothing to observe, must simply finish
  EXPECT_EQ(quiet.Root->Files, 1);

  // While a source runs, the reporter sends records that carry the current folder; stopping it
  // sends one last record without. The sink is held open until two periodic records came.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Progress> got;
  Options o;
  o.ProgressEvery = std::chrono::milliseconds(1);
  o.Progress = [&](Progress p) {
    std::lock_guard lock(mu);
    got.push_back(std::move(p));
    cv.notify_all();
  };
  Result r;
  Arena arena;
  Node* root = arena.make<Node>();
  root->Name = "/x";
  ScanSink sink({}, o, r, root);
  sink.setCurrent("/x/now");
  sink.startProgress();
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return got.size() >= 2; }));
  }
  sink.stopProgress();
  ASSERT_GE(got.size(), 3u);
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].Current, "/x/now") << i;
  EXPECT_EQ(got.back().Current, "");
}

TEST(Cancel, StopsTheWalkAndMarksWaitingFolders) {
  Tree t;
  // Fewer on Windows, where Wine makes folders slowly: 1,000 still outlast the first 20.
  const int folders = onWindows ? 1000 : 3000;
  for (int i = 0; i < folders; ++i) t.dir("w" + std::to_string(i % 50) + "/d" + std::to_string(i));

  // Cancelled before the start: the root is marked, nothing is listed.
  std::stop_source early;
  early.request_stop();
  Result r0 = scan(t.root(), {}, early.get_token());
  EXPECT_TRUE(r0.Cancelled);
  EXPECT_EQ(r0.Root->StateText(), "cancelled");
  EXPECT_EQ(r0.Root->Dirs, 0);

  // Cancelled while the walk runs: folders still waiting carry "cancelled".
  std::stop_source src;
  Options o;
  o.Workers = 2;
  o.ProgressEvery = std::chrono::milliseconds(1);
  o.Progress = [&](Progress p) {
    if (p.Dirs > 20) src.request_stop();
  };
  Result r = scan(t.root(), o, src.get_token());
  EXPECT_TRUE(r.Cancelled);
  EXPECT_FALSE(r.Dupes);
  int cancelled = 0;
  std::vector<const Node*> stack{r.Root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->StateText() == "cancelled") ++cancelled;
    for (const Node* c : n->Children) stack.push_back(c);
  }
  EXPECT_GT(cancelled, 0);
  EXPECT_EQ(r.ErrorCount, 0) << "cancelled folders are not errors";
}

TEST(Owners, CountedUnderTheOwnersSID) {
  Tree t;
  t.file("a", 10);
  t.file("b/c", 20);
  Options o;
  o.Owners = true;
  Result r = scan(t.root(), o);
  ASSERT_EQ(r.Owners.size(), 1u);
#ifdef _WIN32
  const std::string& sid = r.Owners[0].SID;
  EXPECT_TRUE(sid.starts_with("S-1-") || sid == "(unknown)") << sid;
  EXPECT_FALSE(r.Owners[0].Owner.empty());
#else
  std::string sid = "S-1-22-1-" + std::to_string(geteuid());
  EXPECT_EQ(r.Owners[0].SID, sid);
  EXPECT_EQ(r.Owners[0].Owner, geteuid() == 0 ? "root" : r.Owners[0].Owner);
#endif
  EXPECT_EQ(r.Owners[0].Files, 2);
  EXPECT_EQ(r.Owners[0].Size, 30);
}

#ifndef _WIN32
// A file system mounted at a path for the life of the object: a tmpfs at a folder, or a file bound
// over another file. Mounting needs root (CI runs as root); `why` says why it failed.
struct Mounted {
  std::string at, why;
  Mounted(const std::string& path, const char* source = nullptr) : at(path) {
    const int rc = source ? mount(source, path.c_str(), nullptr, MS_BIND, nullptr)
                          : mount("none", path.c_str(), "tmpfs", 0, "size=16m");
    if (rc != 0) why = "cannot mount at " + path + ": " + std::strerror(errno), at.clear();
  }
  ~Mounted() {
    if (!at.empty()) umount2(at.c_str(), MNT_DETACH);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;
  explicit operator bool() const { return !at.empty(); }
};

// A mounted folder, and a file mounted over another, count as links and are never entered.
TEST(Walk, MountPointsAreLinks) {
  Tree t;
  t.file("plain/a", 100);
  t.file("over", 7);
  t.dir("mnt");
  Mounted folder(t.path("mnt"));
  if (!folder) GTEST_SKIP() << folder.why;
  Mounted file(t.path("over"), t.path("plain/a").c_str());
  ASSERT_TRUE(file) << file.why;
  t.file("mnt/inside", 5000);

  for (int workers : {1, 2}) {
    Options o;
    o.Workers = workers;
    Result r = scan(t.root(), o);
    EXPECT_EQ(r.Links, 2) << workers;
    EXPECT_EQ(r.Root->Files, 1);
    EXPECT_EQ(r.Root->Size, 100);
    const Node* mnt = child(r.Root, "mnt");
    ASSERT_TRUE(mnt);
    EXPECT_EQ(mnt->StateText(), "link");
    EXPECT_EQ(mnt->Files, 0);
  }
}

// Times outside the known dates (a tmpfs keeps any 64-bit time) are unknown: never the newest
// file, never a date, and in the oldest age class.
TEST(Walk, TimesOutsideTheKnownDatesAreUnknown) {
  Tree t;
  t.dir("mnt");
  Mounted m(t.path("mnt"));
  if (!m) GTEST_SKIP() << m.why;
  const int64_t min = std::numeric_limits<int64_t>::min(), max = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* name;
    int64_t mtime, want;
  } cases[] = {
      {"ok", 1'000'000'000, 1'000'000'000},
      {"first", firstKnownTime + 1, firstKnownTime + 1},
      {"last", lastKnownTime, lastKnownTime},  // in the future: under 30 days
      {"past-9999", lastKnownTime + 1, 0},
      {"year-11476", 300'000'000'000, 0},
      {"far", int64_t{1} << 55, 0},
      {"max", max, 0},
      {"before-1601", firstKnownTime - 1, 0},
      {"min", min, 0},
  };
  int64_t size = 1;
  for (const Case& c : cases) {
    t.file(std::string("mnt/") + c.name, static_cast<size_t>(size++));
    const timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, t.path(std::string("mnt/") + c.name).c_str(), times, 0), 0)
        << c.name << ": " << std::strerror(errno);
    struct stat st;
    ASSERT_EQ(stat(t.path(std::string("mnt/") + c.name).c_str(), &st), 0);
    ASSERT_EQ(st.st_mtim.tv_sec, c.mtime) << c.name << ": the file system changed the time";
  }

  Result r = scan(t.path("mnt"));
  std::map<std::string, int64_t> got, want;
  for (const FileInfo& f : r.Top) got[f.Path] = f.Modified;
  for (const Case& c : cases) want[t.path(std::string("mnt/") + c.name)] = c.want;
  EXPECT_EQ(got, want);
  EXPECT_EQ(r.Root->Newest, lastKnownTime);
  ASSERT_EQ(r.Age.size(), 5u);
  EXPECT_EQ(r.Age[0].Files, 1);
  EXPECT_EQ(r.Age[4].Files, 8);
}
#endif

}  // namespace
}  // namespace fdsa
