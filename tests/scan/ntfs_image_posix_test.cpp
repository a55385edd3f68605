// The fast scan against a real NTFS volume: an image made with mkntfs, filled through an
// ntfs-3g mount, scanned both ways; and copies of an image damaged on purpose.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "base/format.h"
#include "platform/volume.h"
#include "platform/ntfs/attrs.h"
#include "scan/ntfs/fastscan.h"
#include "platform/ntfs/fixup.h"
#include "platform/ntfs/runs.h"
#include "scan/ntfs/volume.h"
#include "scan/scan.h"
#include "scan/sink.h"

extern char** environ;

namespace fdsa::ntfs {
namespace {

namespace fs = std::filesystem;

constexpr int64_t clusterSize = 4096;  // mkntfs's choice for volumes of this size

// Runs a program; its exit status, or -1 when it could not be started.
int run(std::vector<std::string> args, bool quiet = true) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (quiet) {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool mounted(const std::string& point) {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.find(" " + point + " ") != std::string::npos) return true;
  return false;
}

// Why an NTFS volume cannot be mounted here, or empty. Only a missing FUSE is a reason to skip:
// the tools are part of the test setup (scripts/install-deps.sh).
std::string fuseMissing() {
  if (access("/dev/fuse", F_OK) != 0) return "FUSE is unavailable: no /dev/fuse";
  int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("FUSE is unavailable: /dev/fuse: ") + std::strerror(errno);
  close(fd);
  return {};
}

// An image made with mkntfs and mounted with ntfs-3g in the foreground, so that unmounting can
// wait until the driver has written everything and closed the image. The driver's low-level
// variant is used: the path-based one refuses paths as deep as the chain of folders below.
class Image {
 public:
  explicit Image(int mib) {
    char tmpl[] = "/tmp/fdsa-ntfs-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    image = dir + "/volume.img";
    mnt = dir + "/mnt";
    fs::create_directory(mnt);
    int fd = open(image.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0 || ftruncate(fd, off_t{mib} << 20) != 0) throw std::runtime_error("cannot make the image file");
    close(fd);
    if (run({"mkntfs", "-F", "-Q", "-q", "-c", std::to_string(clusterSize), image}) != 0)
      throw std::runtime_error("mkntfs failed (is ntfs-3g installed? scripts/install-deps.sh test)");
  }
  ~Image() {
    unmount();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // False when the driver could not mount the image.
  bool mount() {
    const std::string driver = findProgram("lowntfs-3g");
    if (driver.empty()) throw std::runtime_error("lowntfs-3g not found (is ntfs-3g installed? scripts/install-deps.sh test)");
    std::vector<std::string> args = {driver, "-o", "no_detach,streams_interface=xattr", image, mnt};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    driver_ = fork();
    if (driver_ < 0) throw std::runtime_error("fork failed");
    if (driver_ == 0) {
      // The driver ends, and so unmounts, when this test process dies (a test killed by its time
      // limit must not leave a mount behind).
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 1000; ++i) {
      if (mounted(mnt)) return true;
      int status;
      if (waitpid(driver_, &status, WNOHANG) == driver_) {
        driver_ = 0;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void unmount() {
    if (driver_ == 0) return;
    if (mounted(mnt)) umount2(mnt.c_str(), 0);
    int status;
    waitpid(driver_, &status, 0);
    driver_ = 0;
  }
  void remount() {
    unmount();
    if (!mount()) throw std::runtime_error("remounting the image failed");
  }
  std::string path(const std::string& rel) const { return rel.empty() ? mnt : mnt + "/" + rel; }

  std::string dir, image, mnt;

 private:
  pid_t driver_ = 0;
};

// ---- filling the volume

void writeFile(const std::string& path, size_t size, uint32_t seed = 1) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937 rng(seed);
  std::string chunk(std::min<size_t>(size, 1 << 16), '\0');
  for (size_t done = 0; done < size;) {
    for (char& c : chunk) c = static_cast<char>(rng());
    const size_t n = std::min(chunk.size(), size - done);
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    done += n;
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string utf16(std::u16string_view s) {
  std::string b;
  for (char16_t c : s) {
    b.push_back(static_cast<char>(c & 0xFF));
    b.push_back(static_cast<char>(c >> 8));
  }
  return b;
}
std::string le(uint64_t v, int n) {
  std::string b;
  for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  return b;
}

// Reparse data the way Windows writes it, set through ntfs-3g's extended attribute.
void setReparse(const std::string& path, const std::string& data) {
  if (setxattr(path.c_str(), "system.ntfs_reparse_data", data.data(), data.size(), 0) != 0)
    throw std::runtime_error("cannot set reparse data on " + path + ": " + std::strerror(errno));
}
std::string symlinkData(std::u16string_view target) {
  const std::string t = utf16(target);
  const std::string body = le(0, 2) + le(t.size(), 2) + le(t.size(), 2) + le(t.size(), 2) + le(1, 4) + t + t;
  return le(0xA000000C, 4) + le(body.size(), 2) + le(0, 2) + body;
}
std::string junctionData(std::u16string_view target) {
  const std::string sub = utf16(u"\\??\\" + std::u16string(target)) + std::string(2, '\0');
  const std::string print = utf16(target) + std::string(2, '\0');
  const std::string body = le(0, 2) + le(sub.size() - 2, 2) + le(sub.size(), 2) + le(print.size() - 2, 2) + sub + print;
  return le(0xA0000003, 4) + le(body.size(), 2) + le(0, 2) + body;
}

// 1,500 nested folders with one-letter names and a file at the bottom, made one level at a time
// from the level above: paths this long are slow for the driver to resolve whole.
void makeChain(const Image& img, const std::string& rel, int depth) {
  fs::create_directories(img.path(rel));
  int at = open(img.path(rel).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int d = 0; d < depth && at >= 0; ++d) {
    const char name[2] = {static_cast<char>('a' + d % 26), 0};
    if (mkdirat(at, name, 0755) != 0) throw std::runtime_error(std::string("mkdirat: ") + std::strerror(errno));
    int next = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(at);
    at = next;
  }
  if (at < 0) throw std::runtime_error("cannot open the chain");
  int bottom = openat(at, "bottom.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (bottom < 0 || write(bottom, std::string(42, 'b').data(), 42) != 42) throw std::runtime_error("bottom.txt");
  close(bottom);
  close(at);
}

struct Filled {
  int interixLinks = 0;     // made with symlink(2): plain system files on the volume
  std::set<std::string> linkFolders;  // folders that are reparse points with the name-surrogate bit
};

// Everything the scans must agree on, and the few things where they honestly differ.
Filled fillVolume(const Image& img, int manyFiles) {
  Filled f;
  auto p = [&](const std::string& rel) { return img.path(rel); };
  auto mkdirs = [&](const std::string& rel) { fs::create_directories(p(rel)); };

  mkdirs("docs/reports/2024");
  mkdirs("media/photos");
  mkdirs("empty");
  const size_t sizes[] = {0, 1, 100, 500, 700, 1000, 4095, 4096, 4097, 5000, 65536, (1 << 20) + 3, 3 << 20};
  int i = 0;
  for (size_t s : sizes) writeFile(p("docs/f" + std::to_string(i++) + ".bin"), s, static_cast<uint32_t>(s));
  writeFile(p("docs/reports/2024/q1.pdf"), 200000, 2);
  writeFile(p("docs/reports/summary.txt"), 300, 3);
  writeFile(p("media/photos/IMG_0001.JPG"), 10 << 20, 4);
  writeFile(p("media/photos/IMG_0002.jpg"), 7 << 20, 5);
  writeFile(p("top.log"), 12345, 6);

  // Names beyond Latin, and astral characters (surrogate pairs on disk).
  mkdirs("Документы/資料");
  mkdirs("\xf0\x9f\x8e\xb5 music");
  writeFile(p("Документы/資料/ελληνικά.txt"), 4321, 7);
  writeFile(p("\xf0\x9f\x8e\xb5 music/\xf0\x9d\x84\x9e clef.flac"), 80000, 8);

  // A sparse file and a file in a compressed folder.
  {
    int fd = open(p("media/sparse.img").c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0 || ftruncate(fd, 64 << 20) != 0) throw std::runtime_error("sparse file");
    std::string block(8192, 'x');
    if (pwrite(fd, block.data(), block.size(), 20 << 20) != static_cast<ssize_t>(block.size()))
      throw std::runtime_error("sparse write");
    close(fd);
  }
  mkdirs("packed");
  const char compressedFlag[4] = {0, 0, 0x08, 0};  // FILE_ATTRIBUTE_COMPRESSED, big-endian
  if (setxattr(p("packed").c_str(), "system.ntfs_attrib_be", compressedFlag, 4, 0) != 0)
    throw std::runtime_error("cannot mark a folder compressed");
  {
    std::ofstream out(p("packed/text.txt"));
    for (int k = 0; k < 40000; ++k) out << "the same line of text, again and again\n";
  }

  // Hard links: two names in one folder, and names in three folders. Each folder also holds a
  // newer file of its own, so that which name the walk meets first cannot change a folder's
  // newest time.
  mkdirs("links/b");
  mkdirs("links/A");
  mkdirs("links/c");
  writeFile(p("links/b/shared.dat"), 6000, 9);
  fs::create_hard_link(p("links/b/shared.dat"), p("links/A/shared.dat"));
  fs::create_hard_link(p("links/b/shared.dat"), p("links/c/other-name.dat"));
  writeFile(p("links/b/pair1.dat"), 5000, 10);
  fs::create_hard_link(p("links/b/pair1.dat"), p("links/b/pair0.dat"));
  fs::last_write_time(p("links/b/shared.dat"), fs::file_time_type::clock::now() - std::chrono::hours(24 * 3000));
  fs::last_write_time(p("links/b/pair1.dat"), fs::file_time_type::clock::now() - std::chrono::hours(24 * 3000));
  for (const char* d : {"links/b", "links/A", "links/c"}) writeFile(p(std::string(d) + "/own.txt"), 50, 11);

  // Symbolic links and a junction as Windows makes them, and one link as ntfs-3g makes it.
  mkdirs("linkfarm/target-dir");
  writeFile(p("linkfarm/target.txt"), 777, 12);
  writeFile(p("linkfarm/file-link"), 0, 13);
  setReparse(p("linkfarm/file-link"), symlinkData(u"target.txt"));
  mkdirs("linkfarm/dir-link");
  setReparse(p("linkfarm/dir-link"), symlinkData(u"target-dir"));
  mkdirs("linkfarm/junction");
  setReparse(p("linkfarm/junction"), junctionData(u"C:\\linkfarm\\target-dir"));
  f.linkFolders = {"linkfarm/dir-link", "linkfarm/junction"};
  mkdirs("interix");
  if (symlink("../top.log", p("interix/made-by-ntfs-3g.lnkx").c_str()) != 0) throw std::runtime_error("symlink");
  f.interixLinks = 1;

  // An alternate data stream (the driver's user attributes), which neither scan counts.
  writeFile(p("docs/with-stream.txt"), 600, 14);
  const std::string stream(60000, 's');  // the largest extended attribute is 64 KiB
  if (setxattr(p("docs/with-stream.txt").c_str(), "user.hidden", stream.data(), stream.size(), 0) != 0)
    throw std::runtime_error(std::string("cannot write a named stream: ") + std::strerror(errno));

  // Enough records to span several 4 MiB chunks of the table.
  mkdirs("many");
  for (int k = 0; k < manyFiles; ++k) {
    if (k % 500 == 0) mkdirs("many/g" + std::to_string(k / 500));
    writeFile(p("many/g" + std::to_string(k / 500) + "/n" + std::to_string(k) + ".dat"), static_cast<size_t>(k % 97),
              static_cast<uint32_t>(k));
  }
  return f;
}

// ---- comparing

struct Folder {
  int64_t ownFiles = 0, ownSize = 0, ownAlloc = 0, newest = 0;
  std::string skipped;
};

// Folder path relative to the root ("" for the root) to its own figures, without recursion.
std::map<std::string, Folder> flatten(const Node* root) {
  std::map<std::string, Folder> out;
  std::vector<std::pair<const Node*, std::string>> stack{{root, ""}};
  while (!stack.empty()) {
    auto [n, rel] = stack.back();
    stack.pop_back();
    out[rel] = {n->OwnFiles, n->OwnSize, n->OwnAlloc, n->Newest, n->StateText()};
    for (const Node* c : n->Children) stack.emplace_back(c, rel.empty() ? std::string(c->Name) : rel + "/" + std::string(c->Name));
  }
  return out;
}

Result scan(const std::string& root, Method m) {
  Options o;
  o.method = m;
  o.TopN = 10;
  auto r = Scan({}, root, o);
  if (!r) throw std::runtime_error(r.error().text);
  return std::move(*r);
}

// A resident file's data, as the file table counts it: in 8-byte units.
int64_t residentAlloc(int64_t size) { return (size + 7) & ~int64_t{7}; }

// What the walk counts for a resident file differs from the file table: ntfs-3g reports its
// data rounded up to 512-byte blocks, the table holds it in 8-byte units. Non-resident data
// takes whole clusters either way. Returns, per folder, fast allocation minus walk allocation.
std::map<std::string, int64_t> residentAdjustment(const std::string& root) {
  std::map<std::string, int64_t> adj;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int64_t walkAlloc = st.st_blocks * 512;
    if (walkAlloc % clusterSize == 0) continue;
    if (st.st_nlink != 1) throw std::runtime_error("hard-linked files are kept non-resident in this test");
    std::string rel = fs::relative(it->path().parent_path(), root).string();
    if (rel == ".") rel.clear();
    adj[rel] += residentAlloc(st.st_size) - walkAlloc;
  }
  return adj;
}

void compare(const Result& fast, const Result& walk, const std::string& root, const Filled& filled,
             const std::string& scope) {
  ASSERT_TRUE(fast.FastScan);
  ASSERT_FALSE(walk.FastScan);
  EXPECT_EQ(fast.FileSystem, "NTFS");
  EXPECT_EQ(walk.FileSystem, "NTFS");
  EXPECT_EQ(fast.ErrorCount, 0);
  EXPECT_EQ(walk.ErrorCount, 0);

  auto f = flatten(fast.Root);
  auto w = flatten(walk.Root);
  auto adj = residentAdjustment(root);
  auto inScope = [&](const std::string& rel) { return scope.empty() || rel == scope || rel.starts_with(scope + "/"); };
  auto local = [&](const std::string& rel) {  // a folder of the volume as a path below the scanned one
    if (scope.empty()) return rel;
    return rel == scope ? std::string() : rel.substr(scope.size() + 1);
  };

  // Link folders are nodes of the fast scan ("link"); the walk sees symbolic links, not folders.
  std::set<std::string> linkNodes;
  for (const auto& l : filled.linkFolders)
    if (inScope(l)) linkNodes.insert(local(l));
  std::set<std::string> fastOnly;
  for (const auto& [rel, x] : f)
    if (!w.contains(rel)) fastOnly.insert(rel);
  EXPECT_EQ(fastOnly, linkNodes) << "folders only the fast scan has";
  for (const auto& rel : linkNodes) EXPECT_EQ(f[rel].skipped, "link") << rel;
  for (const auto& [rel, x] : w) EXPECT_TRUE(f.contains(rel)) << "missing from the fast scan: " << rel;

  const bool interixIn = inScope("interix");
  const std::string interix = interixIn ? local("interix") : std::string();
  for (const auto& [rel, wf] : w) {
    if (!f.contains(rel)) continue;
    const Folder& ff = f[rel];
    if (interixIn && rel == interix) {
      // ntfs-3g's own symbolic links are plain files on the volume: the table counts them.
      EXPECT_EQ(ff.ownFiles, wf.ownFiles + filled.interixLinks) << rel;
      EXPECT_GT(ff.ownSize, wf.ownSize) << rel;
      continue;
    }
    EXPECT_EQ(ff.ownFiles, wf.ownFiles) << rel;
    EXPECT_EQ(ff.ownSize, wf.ownSize) << rel;
    EXPECT_EQ(ff.newest, wf.newest) << rel;
    const std::string volumeRel = scope.empty() ? rel : rel.empty() ? scope : scope + "/" + rel;
    EXPECT_EQ(ff.ownAlloc, wf.ownAlloc + adj[volumeRel]) << rel;
    EXPECT_EQ(ff.skipped, wf.skipped) << rel;
  }

  const int64_t interixCount = interixIn ? filled.interixLinks : 0;
  EXPECT_EQ(fast.Root->Files, walk.Root->Files + interixCount);
  EXPECT_EQ(fast.Root->Dirs, walk.Root->Dirs + static_cast<int64_t>(linkNodes.size()));
  EXPECT_EQ(fast.Links, walk.Links - interixCount);
  EXPECT_EQ(fast.HardLinks.Files, walk.HardLinks.Files);
  EXPECT_EQ(fast.HardLinks.Size, walk.HardLinks.Size);
  EXPECT_EQ(fast.CloudOnly.Files, 0);

  // The largest files, but for ntfs-3g's own link (a file only to the table; never among the
  // largest of the scopes where it could displace another).
  std::vector<FileInfo> fastTop;
  for (const auto& t : fast.Top)
    if (!t.Path.ends_with(".lnkx")) fastTop.push_back(t);
  ASSERT_EQ(fastTop.size(), walk.Top.size());
  for (size_t i = 0; i < fastTop.size(); ++i) {
    // A hard-linked file is listed by the walk under the name it met first, which depends on the
    // order the workers ran in, and by the fast scan under its owning name: the same file.
    if (fastTop[i].Path != walk.Top[i].Path) {
      struct stat a, b;
      ASSERT_EQ(stat(fastTop[i].Path.c_str(), &a), 0);
      ASSERT_EQ(stat(walk.Top[i].Path.c_str(), &b), 0);
      EXPECT_EQ(a.st_ino, b.st_ino) << fastTop[i].Path << " and " << walk.Top[i].Path << " are not one file";
      EXPECT_GT(a.st_nlink, 1u);
    }
    EXPECT_EQ(fastTop[i].Size, walk.Top[i].Size) << i;
    const int64_t wa = walk.Top[i].Alloc;
    EXPECT_EQ(fastTop[i].Alloc, wa % clusterSize ? residentAlloc(walk.Top[i].Size) : wa) << i;
    EXPECT_EQ(fastTop[i].Modified, walk.Top[i].Modified) << i;
  }
  std::map<std::string, std::pair<int64_t, int64_t>> fe, we;
  for (const auto& e : fast.Exts)
    if (e.Ext != ".lnkx") fe[e.Ext] = {e.Files, e.Size};
  for (const auto& e : walk.Exts) we[e.Ext] = {e.Files, e.Size};
  EXPECT_EQ(fe, we);
}

TEST(NtfsImage, FastScanMatchesTheWalk) {
  if (std::string why = fuseMissing(); !why.empty()) GTEST_SKIP() << why;
  Image img(256);
  if (!img.mount()) {
    if (geteuid() != 0) GTEST_SKIP() << "FUSE is unavailable to this user: ntfs-3g could not mount the image";
    FAIL() << "ntfs-3g could not mount the image";
  }
  const Filled filled = fillVolume(img, 4500);
  img.remount();  // everything written to the image, read back fresh

  Result fast = scan(img.mnt, MethodMFT);
  Result walk = scan(img.mnt, MethodWalk);
  compare(fast, walk, img.mnt, filled, "");
  EXPECT_EQ(fast.Root->Name, img.mnt);
  EXPECT_EQ(fast.HardLinks.Files, 3);  // shared.dat's two further names and pair0/pair1
  EXPECT_EQ(fast.HardLinks.Size, 2 * 6000 + 5000);
  // docs 14, reports 2, photos 2, top.log, two non-Latin, sparse, packed, links 5, target.txt,
  // the ntfs-3g link, and the many.
  EXPECT_EQ(fast.Root->Files, 14 + 2 + 2 + 1 + 2 + 1 + 1 + 5 + 1 + 1 + 4500);

  // Progress: the last record carries the finished tree's totals, no folder and no live list.
  {
    Options o;
    o.method = MethodMFT;
    std::mutex mu;
    std::vector<Progress> seen;
    o.Progress = [&](Progress p) {
      std::lock_guard lock(mu);
      seen.push_back(std::move(p));
    };
    o.ProgressEvery = std::chrono::milliseconds(1);
    auto r = Scan({}, img.mnt, o);
    ASSERT_TRUE(r);
    std::lock_guard lock(mu);
    ASSERT_FALSE(seen.empty());
    const Progress& last = seen.back();
    EXPECT_EQ(last.Files, r->Root->Files);
    EXPECT_EQ(last.Dirs, r->Root->Dirs + 1);
    EXPECT_EQ(last.Bytes, r->Root->Size);
    EXPECT_EQ(last.Current, "");
    for (const Progress& p : seen) {
      EXPECT_TRUE(p.Live.empty());
      EXPECT_TRUE(p.Current.empty() || p.Current == "Reading the drive's file table") << p.Current;
    }
  }

  // Under the automatic choice the root of an NTFS volume is read from its table.
  if (geteuid() == 0) {
    EXPECT_TRUE(scan(img.mnt, MethodAuto).FastScan);
  }

  // A folder below the root: only forced, and only its own part of the table.
  for (const std::string sub : {"docs", "links", "linkfarm", "interix", "many/g3"}) {
    Result fs = scan(img.path(sub), MethodMFT);
    Result ws = scan(img.path(sub), MethodWalk);
    compare(fs, ws, img.mnt, filled, sub);
    EXPECT_FALSE(scan(img.path(sub), MethodAuto).FastScan) << sub;
  }
}

// The walk resolves every folder's whole path, which this driver does one name at a time, so
// the walk of a deep chain is slow (about a minute for 1,500 levels); the fast scan is not.
TEST(NtfsImage, DeepChainMatchesTheWalk) {
  if (std::string why = fuseMissing(); !why.empty()) GTEST_SKIP() << why;
  Image img(64);
  if (!img.mount()) {
    if (geteuid() != 0) GTEST_SKIP() << "FUSE is unavailable to this user: ntfs-3g could not mount the image";
    FAIL() << "ntfs-3g could not mount the image";
  }
  constexpr int depth = 1500;
  makeChain(img, "chain", depth);
  writeFile(img.path("side.txt"), 5000, 1);
  img.remount();

  Result fast = scan(img.mnt, MethodMFT);
  Result walk = scan(img.mnt, MethodWalk);
  ASSERT_TRUE(fast.FastScan);
  EXPECT_EQ(fast.Root->Dirs, depth + 1);
  EXPECT_EQ(walk.Root->Dirs, depth + 1);
  EXPECT_EQ(fast.Root->Files, 2);
  EXPECT_EQ(walk.Root->Files, 2);
  EXPECT_EQ(fast.Root->Size, walk.Root->Size);
  // bottom.txt is resident: 48 bytes in the table, one 512-byte block for the driver.
  EXPECT_EQ(fast.Root->Alloc, walk.Root->Alloc + residentAlloc(42) - 512);
  EXPECT_EQ(fast.Root->Newest, walk.Root->Newest);
  const Node* f = fast.Root;
  const Node* w = walk.Root;
  std::string expectPath = img.mnt;
  for (int d = -1; d < depth; ++d) {
    const std::string name = d < 0 ? "chain" : std::string(1, static_cast<char>('a' + d % 26));
    auto only = [&](const Node* n) -> const Node* {
      for (const Node* c : n->Children)
        if (c->Name == name) return c;
      return nullptr;
    };
    f = only(f);
    w = only(w);
    ASSERT_TRUE(f && w) << "depth " << d;
    EXPECT_EQ(f->Files, w->Files) << d;
    EXPECT_EQ(f->Dirs, w->Dirs) << d;
    expectPath += "/" + name;
  }
  EXPECT_EQ(f->OwnFiles, 1);
  EXPECT_EQ(f->Path(), expectPath);
  ASSERT_EQ(fast.Top.size(), 2u);
  EXPECT_EQ(fast.Top[1].Path, expectPath + "/bottom.txt");
  EXPECT_EQ(walk.Top[1].Path, fast.Top[1].Path);
}

// ---- damaged copies, read without a mount

uint16_t get16(const std::string& b, size_t at) { return static_cast<uint16_t>((uint8_t)b[at] | ((uint8_t)b[at + 1] << 8)); }

struct RawImage {
  std::string bytes;
  int64_t mftOffset = 0;

  explicit RawImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    int64_t lcn = 0;
    std::memcpy(&lcn, bytes.data() + 48, 8);
    mftOffset = lcn * clusterSize;
  }
  void save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The offset of record n; the table of a fresh small volume lies in one piece.
  size_t record(uint64_t n) const {
    const size_t at = static_cast<size_t>(mftOffset) + n * 1024;
    uint32_t number;
    std::memcpy(&number, bytes.data() + at + 44, 4);
    if (bytes.compare(at, 4, "FILE") != 0 || number != n) throw std::runtime_error("record not where expected");
    return at;
  }
  // Record n as the engine reads it, with its update sequence repaired.
  std::vector<std::byte> repaired(uint64_t n) const {
    std::vector<std::byte> rec(1024);
    std::memcpy(rec.data(), bytes.data() + record(n), 1024);
    if (!fixup(rec)) throw std::runtime_error("damaged record");
    return rec;
  }
  // Offset within record n of its first attribute of `type`.
  static size_t attrIn(const std::vector<std::byte>& rec, uint32_t type) {
    size_t found = 0;
    walkAttrs(rec, [&](const Attr& a) {
      if (!found && a.type == type) found = static_cast<size_t>(a.b.data() - rec.data());
    });
    if (!found) throw std::runtime_error("attribute not found");
    return found;
  }
  size_t attr(uint64_t n, uint32_t type) const { return record(n) + attrIn(repaired(n), type); }
  // Writes a field; sector ends belong to the update sequence and are never written here.
  void put(size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
      if ((at + i) % 512 >= 510) throw std::runtime_error("field on a sector end");
      bytes[at + i] = static_cast<char>(v >> (8 * i));
    }
  }
  // The parent reference of the first name of record n.
  void setParent(uint64_t n, uint64_t parent, uint16_t pseq) {
    const size_t a = attr(n, typeFileName);
    put(a + get16(bytes, a + 20), parent | (uint64_t{pseq} << 48), 8);
  }
  uint16_t seq(uint64_t n) const { return get16(bytes, record(n) + 16); }
};

struct Scanned {
  Result r;
  Arena arena;
  std::unique_ptr<ScanSink> s;
  Status st;
};

// The fast scan of an image file, volume root as record 5, under the root name "/vol".
std::unique_ptr<Scanned> scanImage(const std::string& path) {
  auto out = std::make_unique<Scanned>();
  out->r.Started = std::chrono::system_clock::now();
  Node* root = out->arena.make<Node>();
  root->Name = "/vol";
  Options o;
  o.TopN = 10;
  out->s = std::make_unique<ScanSink>(std::stop_token{}, o, out->r, root);
  auto raw = platform::openVolume(path);
  if (!raw) throw std::runtime_error(raw.error().text);
  auto vol = openNTFS(std::move(*raw));
  if (!vol) throw std::runtime_error(vol.error().text);
  out->st = scanVolume(*out->s, *vol, 5);
  out->s->finish(out->r, false);
  return out;
}

TEST(NtfsImage, DamagedTablesGiveSmallerTreesAndSayWhatIsLeftOut) {
  if (std::string why = fuseMissing(); !why.empty()) GTEST_SKIP() << why;
  Image img(64);
  if (!img.mount()) {
    if (geteuid() != 0) GTEST_SKIP() << "FUSE is unavailable to this user: ntfs-3g could not mount the image";
    FAIL() << "ntfs-3g could not mount the image";
  }
  for (const char* d : {"keep/k1", "P/c", "Q/d/e", "X/x1", "Y/y1"}) fs::create_directories(img.path(d));
  for (const char* f : {"keep/a.txt", "keep/k1/b.txt", "P/p.txt", "P/c/c.txt", "Q/q.txt", "Q/d/e/e.txt", "X/x.txt",
                        "Y/y.txt", "root.txt"})
    writeFile(img.path(f), 3000, 1);
  for (int k = 0; k < 300; ++k) writeFile(img.path("keep/n" + std::to_string(k)), 10, 2);
  fs::create_directories(img.path("many"));
  for (int k = 0; k < 1500; ++k) writeFile(img.path("many/m" + std::to_string(k)), 20, 4);
  std::map<std::string, uint64_t> rec;
  for (const char* d : {"P", "Q", "X", "Y", "keep", "many", "root.txt"}) {
    struct stat st;
    ASSERT_EQ(stat(img.path(d).c_str(), &st), 0);
    rec[d] = st.st_ino;
  }
  {
    writeFile(img.path("gone.txt"), 10, 3);
    struct stat st;
    ASSERT_EQ(stat(img.path("gone.txt").c_str(), &st), 0);
    rec["gone.txt"] = st.st_ino;
    fs::remove(img.path("gone.txt"));
  }
  img.unmount();

  // Single records as the volume hands them out: one in use, one freed, one beyond the table.
  {
    auto raw = platform::openVolume(img.image);
    ASSERT_TRUE(raw);
    auto vol = openNTFS(std::move(*raw));
    ASSERT_TRUE(vol) << vol.error().text;
    auto keep = vol->record(rec["keep"]);
    ASSERT_TRUE(keep) << keep.error().text;
    EXPECT_EQ(keep->size(), static_cast<size_t>(vol->recSize));
    const uint64_t beyond = static_cast<uint64_t>(vol->valid / vol->recSize) + 7;
    for (uint64_t n : {rec["gone.txt"], beyond}) {
      auto got = vol->record(n);
      ASSERT_FALSE(got) << n;
      EXPECT_EQ(got.error().text, "file record " + std::to_string(n) + " not in use");
    }
  }

  const RawImage intact(img.image);
  auto base = scanImage(img.image);
  ASSERT_TRUE(base->st) << base->st.error().text;
  auto all = flatten(base->r.Root);
  EXPECT_EQ(all.size(), 1 + 12u);
  const int64_t files = 9 + 300 + 1500;
  EXPECT_EQ(base->r.Root->Files, files);
  EXPECT_EQ(base->r.ErrorCount, 0);

  struct Case {
    const char* what;
    std::function<void(RawImage&)> patch;
    std::set<std::string> gone;  // folders that must be missing
    int64_t lostFiles;           // files left out
    int64_t lostRecords;         // records left out, files and folders, that must be reported
    int64_t lostBytes;
  } cases[] = {
      {"parent record reused: its sequence number changed",
       [&](RawImage& r) { r.put(r.record(rec["P"]) + 16, r.seq(rec["P"]) + 1, 2); },
       {"P/c"}, 2, 3, 6000},
      {"parent chain broken: parent beyond the table",
       [&](RawImage& r) { r.setParent(rec["Q"], 0xFFFFFF, 1); },
       {"Q", "Q/d", "Q/d/e"}, 2, 5, 6000},
      {"parent chain broken: parent a file",
       [&](RawImage& r) { r.setParent(rec["Q"], rec["root.txt"], r.seq(rec["root.txt"])); },
       {"Q", "Q/d", "Q/d/e"}, 2, 5, 6000},
      {"two folders naming each other",
       [&](RawImage& r) {
         r.setParent(rec["X"], rec["Y"], r.seq(rec["Y"]));
         r.setParent(rec["Y"], rec["X"], r.seq(rec["X"]));
       },
       {"X", "X/x1", "Y", "Y/y1"}, 2, 6, 6000},
      {"a folder naming itself", [&](RawImage& r) { r.setParent(rec["X"], rec["X"], r.seq(rec["X"])); },
       {"X", "X/x1"}, 1, 3, 3000},
      // One byte of the folder's base-record field: the folder reads as part of another record,
      // and its 1,500 files have no folder to go to.
      {"a folder's base-record field damaged", [&](RawImage& r) { r.put(r.record(rec["many"]) + 32, 1, 1); },
       {"many"}, 1500, 1500, 1500 * 20},
  };
  for (const Case& c : cases) {
    RawImage copy = intact;
    c.patch(copy);
    const std::string path = img.dir + "/damaged.img";
    copy.save(path);
    auto got = scanImage(path);
    ASSERT_TRUE(got->st) << c.what << ": " << got->st.error().text;
    auto tree = flatten(got->r.Root);
    for (const auto& [rel, x] : all)
      EXPECT_EQ(tree.contains(rel), !c.gone.contains(rel)) << c.what << ": " << rel;
    EXPECT_EQ(got->r.Root->Files, files - c.lostFiles) << c.what;
    EXPECT_EQ(got->r.ErrorCount, 1) << c.what;
    const std::vector<ScanError> want = {
        {"/vol", fmtInt(c.lostRecords) + " records of the file table could not be placed in the tree (" +
                     fmtSize(c.lostBytes) + ")"}};
    EXPECT_EQ(got->r.Errors, want) << c.what;
  }

  // Garbage in the bitmap beyond the first records: fewer records read, never an error.
  std::mt19937 rng(3);
  for (int round = 0; round < 8; ++round) {
    RawImage copy = intact;
    const std::vector<std::byte> rec0 = copy.repaired(0);
    const size_t b = RawImage::attrIn(rec0, typeBitmap);
    const size_t len = get16(copy.bytes, copy.record(0) + b + 4);
    const Attr a{typeBitmap, Bytes(rec0).subspan(b, len)};
    auto garble = [&](size_t at) {  // sector ends belong to the update sequence
      if (at % 512 < 510) copy.bytes[at] = round == 0 ? char(0) : static_cast<char>(rng());
    };
    if (a.nonResident()) {
      std::vector<MftRun> runs;
      ASSERT_EQ(decodeRuns(a.runList(), 0, runs), nullptr);
      ASSERT_FALSE(runs.empty());
      const size_t at = static_cast<size_t>(runs[0].lcn * clusterSize);
      for (size_t i = 8; i < static_cast<size_t>(a.dataSize()); ++i)
        copy.bytes[at + i] = round == 0 ? char(0) : static_cast<char>(rng());
    } else {
      Bytes v;
      ASSERT_TRUE(a.value(v));
      const size_t at = copy.record(0) + static_cast<size_t>(v.data() - rec0.data());
      for (size_t i = 8; i < v.size(); ++i) garble(at + i);
    }
    const std::string path = img.dir + "/bitmap.img";
    copy.save(path);
    auto got = scanImage(path);
    ASSERT_TRUE(got->st) << round << ": " << got->st.error().text;
    auto tree = flatten(got->r.Root);
    for (const auto& [rel, x] : tree) {
      ASSERT_TRUE(all.contains(rel)) << rel;
      EXPECT_LE(x.ownFiles, all[rel].ownFiles) << rel;
    }
    EXPECT_LE(got->r.Root->Files, base->r.Root->Files);
    if (round == 0) {
      EXPECT_EQ(got->r.Root->Files, 0) << "only the first 64 records remain in use";
    }
  }
}

TEST(NtfsImage, DamagedFileTableFallsBackToTheWalk) {
  if (std::string why = fuseMissing(); !why.empty()) GTEST_SKIP() << why;
  if (geteuid() != 0) GTEST_SKIP() << "the automatic choice reads the table only when elevated (root)";
  Image img(64);
  if (!img.mount()) FAIL() << "ntfs-3g could not mount the image";
  fs::create_directories(img.path("a/b"));
  writeFile(img.path("a/b/x.bin"), 10000, 1);
  writeFile(img.path("y.txt"), 20, 2);
  img.remount();
  ASSERT_TRUE(scan(img.mnt, MethodAuto).FastScan);

  // Spoil the update sequence of record 0 under the mounted driver, which keeps it in memory.
  RawImage raw(img.image);
  const size_t r0 = raw.record(0);
  raw.put(r0 + get16(raw.bytes, r0 + 4), 0xBEEF, 2);
  {
    std::fstream out(img.image, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(r0));
    out.write(raw.bytes.data() + r0, 1024);
  }
  Result r = scan(img.mnt, MethodAuto);
  EXPECT_FALSE(r.FastScan);
  EXPECT_EQ(r.Root->Files, 2);
  EXPECT_EQ(r.Root->Dirs, 2);

  Options o;
  o.method = MethodMFT;
  auto forced = Scan({}, img.mnt, o);
  ASSERT_FALSE(forced);
  EXPECT_EQ(forced.error().text, "cannot read the file table of " + img.mnt + ": unexpected NTFS volume data");
}

}  // namespace
}  // namespace fdsa::ntfs
