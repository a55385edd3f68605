// The Windows side of raw volume access: the volume device and root test of a path, and a
// folder's record number. Under Wine the volume cannot be read raw, so the scan must walk.
#include <gtest/gtest.h>

#include <cctype>

#include "fixtures/tree.h"
#include "platform/volume.h"
#include "scan/ntfs/volume.h"
#include "scan/scan.h"

namespace fdsa {
namespace {

// The cases show that sameMountPoint ignores letter case and a missing trailing backslash, and
// strips a leading "\\?\" or "\\.\" prefix. A folder below the root, or another drive, never
// matches.
TEST(NtfsWin32, VolumeRootWithOrWithoutPrefixInAnyCase) {
  struct Case {
    std::string path, mount;
    // The result sameMountPoint must give for this path and mount pair.
    bool same;
  } cases[] = {
      {"C:\\", "C:\\", true},
      {"c:\\", "C:\\", true},
      {"C:", "C:\\", true},
      {"\\\\?\\C:\\", "C:\\", true},
      {"\\\\?\\c:\\", "C:\\", true},
      {"\\\\.\\C:\\", "C:\\", true},
      {"D:\\Mount\\", "d:\\mount\\", true},
      {"C:\\Users", "C:\\", false},
      {"\\\\?\\C:\\Users", "C:\\", false},
      {"D:\\", "C:\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::sameMountPoint(c.path, c.mount), c.same) << c.path;
}

TEST(NtfsWin32, VolumeDeviceOfAFolder) {
  fixtures::Tree t;
  // The first three characters of the fixture's root are taken as its drive root, so the fixture
  // must lie on a drive-letter path.
  const std::string drive = t.root().substr(0, 3);  // "C:\"
  auto root = platform::volumeDevice(drive);
  // Wine gives the drive no volume name, so the test is skipped rather than failed.
  if (!root) GTEST_SKIP() << "no volume name for " << drive << " on this system (Wine): " << root.error().text;
  EXPECT_TRUE(root->isRoot);
  EXPECT_FALSE(root->device.empty());
  EXPECT_NE(root->device.back(), '\\') << "the trailing backslash is removed";
  // A folder below the drive resolves to the same device, with isRoot false.
  auto below = platform::volumeDevice(t.root());
  ASSERT_TRUE(below);
  EXPECT_FALSE(below->isRoot);
  EXPECT_EQ(below->device, root->device);
}

TEST(NtfsWin32, FolderRecordNumber) {
  fixtures::Tree t;
  t.dir("a");
  auto a = platform::fileRecordOf(t.path("a"));
  ASSERT_TRUE(a) << a.error().text;
  auto root = platform::fileRecordOf(t.root());
  ASSERT_TRUE(root);
  EXPECT_NE(*a, *root);
  // A file reference keeps its sequence number in the top 16 bits, and those bits must come back
  // cleared.
  EXPECT_EQ(*a >> 48, 0u) << "only the low 48 bits";
  auto missing = platform::fileRecordOf(t.path("missing"));
  ASSERT_FALSE(missing);
  // A path that does not exist fails with a nonzero system error code.
  EXPECT_NE(missing.error().code(), 0);
}

TEST(NtfsWin32, ForcedFastScanWithoutRawAccessFailsWithTheCause) {
  fixtures::Tree t;
  t.file("x", 1);
  Options o;
  // Forcing the file-table method leaves no fallback to a walk, so without raw access the scan
  // itself must fail.
  o.method = MethodMFT;
  auto r = Scan({}, t.root(), o);
  if (r) GTEST_SKIP() << "this system lets the volume be read raw";
  // rfind at position 0 checks that the message starts with the prefix, and the underlying error
  // is kept as its cause.
  EXPECT_EQ(r.error().text.rfind("cannot read the file table of " + t.root() + ": ", 0), 0u) << r.error().text;
  ASSERT_TRUE(r.error().cause);
}

}  // namespace
}  // namespace fdsa
