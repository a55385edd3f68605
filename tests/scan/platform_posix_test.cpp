/*
 * Checks the POSIX platform layer against real files in a temporary fixture Tree and against the
 * running system. Directory listing is checked for entry contents and type mapping, and for the
 * friendly texts its failures turn into. Volume data comes from the mount table, owners are Unix
 * user IDs written as SIDs, and root paths are normalized. A forked child checks that the memory
 * figure follows an address-space limit without changing the test process itself.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "fixtures/tree.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/volume.h"
#include "scan/model.h"

namespace fdsa {
namespace {

using fixtures::Tree;
using platform::Entry;

TEST(ListDir, DeliversEntriesWithoutDotsAndMapsTypes) {
  Tree t;
  t.file("f.bin", 5000, 1'000'000'000);
  t.dir("sub");
  ASSERT_TRUE(t.symlink("f.bin", "ln"));
  ASSERT_TRUE(t.link("f.bin", "f2.bin"));
  std::vector<std::byte> buf(platform::listBufferSize);
  std::map<std::string, Entry> got;
  // Entries are copied into the map by name, so each one can be checked after the listing ends.
  auto st = platform::listDir(t.root(), buf, [&](Entry& e) { got[std::string(e.name)] = e; });
  ASSERT_TRUE(st);
  EXPECT_EQ(got.size(), 4u);
  EXPECT_FALSE(got.contains(".") || got.contains(".."));

  const Entry& f = got["f.bin"];
  EXPECT_FALSE(f.isDir());
  EXPECT_FALSE(f.isLink());
  EXPECT_EQ(f.size, 5000);
  EXPECT_GE(f.alloc, 4096);
  // f2.bin is a hard link to f.bin, so both have two names and share one fileID.
  EXPECT_EQ(f.linkCount, 2u);
  EXPECT_EQ(f.fileID, got["f2.bin"].fileID);
  // Times are 100-nanosecond ticks since 1601; 11644473600 seconds separate 1601 from 1970, the
  // Unix epoch that the fixture's time of 1'000'000'000 counts from.
  EXPECT_EQ(f.mtime, (1'000'000'000LL + 11644473600LL) * 10000000LL);
  EXPECT_TRUE(got["sub"].isDir());
  EXPECT_FALSE(got["sub"].isLink());
  EXPECT_TRUE(got["ln"].isLink());
  EXPECT_FALSE(got["ln"].isDir());
}

TEST(ListDir, FailuresAndTheirFriendlyTexts) {
  Tree t;
  t.file("plain", 1);
  ASSERT_TRUE(t.symlink(t.root(), "dirlink"));
  std::vector<std::byte> buf(platform::listBufferSize);
  auto none = [](Entry&) {};
  struct Case {
    std::string path;
    std::string friendly;
  } cases[] = {
      {t.path("missing"), "not found (deleted during the scan?)"},
      {t.path("plain"), "not a directory"},
      {t.path("dirlink"), "not a directory"},  // links are not followed
      {t.root() + "/" + std::string(300, 'x'), "file name too long"},
  };
  for (const auto& c : cases) {
    auto st = platform::listDir(c.path, buf, none);
    ASSERT_FALSE(st) << c.path;
    EXPECT_EQ(platform::friendlyErr(st.error()), c.friendly);
  }
  // With followLink the same link lists the folder it points to.
  EXPECT_TRUE(platform::listDir(t.path("dirlink"), buf, none, {.followLink = true}));
}

TEST(FriendlyErr, SystemCodesAndWrappedCauses) {
  // EACCES and EPERM both read as access denied, and a wrapped cause keeps its friendly text
  // without the context.
  EXPECT_EQ(platform::friendlyErr(platform::sysError(EACCES)), "access denied");
  EXPECT_EQ(platform::friendlyErr(platform::sysError(EPERM)), "access denied");
  EXPECT_EQ(platform::friendlyErr(platform::sysError(EBUSY)), "in use by another program");
  EXPECT_EQ(platform::friendlyErr(Error::wrap("context", platform::sysError(ENOENT))),
            "not found (deleted during the scan?)");
}

TEST(VolumeInfo, FileSystemFromTheMountTable) {
  auto tmp = platform::volumeInfo("/tmp");
  EXPECT_FALSE(tmp.fileSystem.empty());
  EXPECT_TRUE(tmp.hardLinkCheck);
  auto proc = platform::volumeInfo("/proc/self");
  // /proc/self lies on the proc file system; a path that does not exist gives an empty file system
  // name and no hard-link check.
  EXPECT_EQ(proc.fileSystem, "proc");
  auto missing = platform::volumeInfo("/no/such/folder");
  EXPECT_EQ(missing.fileSystem, "");
  EXPECT_FALSE(missing.hardLinkCheck);
}

TEST(Owner, UnixUsersAsSIDs) {
  Entry e;
  e.uid = 0;
  e.hasUID = true;
  // UID 0 is written as S-1-22-1-0 and resolves to root; a UID with no account keeps its SID text,
  // and an entry without hasUID gives "(unknown)".
  EXPECT_EQ(platform::ownerSID("/x", e), "S-1-22-1-0");
  EXPECT_EQ(platform::accountName("S-1-22-1-0"), "root");
  EXPECT_EQ(platform::accountName("S-1-22-1-4000000"), "S-1-22-1-4000000");
  EXPECT_EQ(platform::accountName("(unknown)"), "(unknown)");
  EXPECT_EQ(platform::ownerSID("/x", Entry{}), "(unknown)");
}

TEST(NormalizeRoot, PosixForms) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"/usr", "/usr"},
      {"  /usr/  ", "/usr"},
      {"/usr//lib/./x/../", "/usr/lib"},
      {"/..", "/"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    auto got = normalizeRoot(c.in);
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

// The memory a process may fill follows a limit set on it (in a child: the limit stays there).
TEST(Memory, FollowsTheAddressSpaceLimit) {
  const uint64_t all = platform::memoryAvailable();
  EXPECT_GT(all, uint64_t{64} << 20);
  // The limit is set in a child so the test process keeps its own; the child ends with _exit so no
  // exit handlers or buffered output of the parent run twice.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit lim{};
    getrlimit(RLIMIT_AS, &lim);
    lim.rlim_cur = all / 2;  // the child maps nothing more before it ends
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(2);
    // Exit 2 means the limit could not be set, exit 1 that the figure did not match half the first
    // reading.
    _exit(platform::memoryAvailable() == all / 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace fdsa
