// System actions on Linux: which mounts are drives, the real drive list, the argument lists given
// to gdbus, xdg-open and pkexec, and the paths that are refused.
#include "platform/actions.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <set>

#include "platform/posix/actions.h"
#include "platform/posix/mounts.h"

namespace fdsa::platform {
namespace {

// A mountinfo sample: before " - " come mount ID, parent ID, device, root within the filesystem
// and mount point; after it the type and source. It holds an escaped space (\040), a bind mount of
// a subfolder, a malformed line and a second mount of /'s device.
constexpr std::string_view sampleMountinfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw\n"
    "23 27 0:6 / /dev rw - devtmpfs devtmpfs rw\n"
    "25 23 0:23 / /dev/shm rw - tmpfs tmpfs rw\n"
    "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "31 22 0:28 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "40 27 254:0 /srv/data /mnt/bind rw - ext4 /dev/vda rw\n"
    "41 27 8:17 / /media/ann/USB\\040Stick rw master:3 - vfat /dev/sdb1 rw\n"
    "42 27 0:50 / /mnt/share rw - cifs //server/share rw\n"
    "43 27 0:51 / /tmp rw - tmpfs tmpfs rw\n"
    "44 27 0:52 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "45 27 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "46 27 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "47 27 0:53 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "48 27 0:54 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "49 27 8:33 / /mnt/ntfs rw - fuseblk /dev/sdc1 rw\n"
    "50 27 0:55 / /home/ann/remote rw - fuse.sshfs ann@host: rw\n"
    "garbage line\n"
    "51 27 254:0 / /mnt/again rw - ext4 /dev/vda rw\n";

// Calls a source block-backed when it is a path under /dev/ other than /dev/none, so the results
// rest on the sample alone.
bool sampleBlock(const std::string& source) { return source.starts_with("/dev/") && source != "/dev/none"; }

TEST(Drives, MountTableParsing) {
  const std::vector<Mount> mounts = parseMounts(sampleMountinfo);
  ASSERT_EQ(mounts.size(), 18u);  // the malformed line is left out
  // Index 7 is the eighth table line, the USB mount, whose \040 becomes a space.
  const Mount& usb = mounts[7];
  EXPECT_EQ(usb.point, "/media/ann/USB Stick");
  EXPECT_EQ(usb.type, "vfat");
  EXPECT_EQ(usb.source, "/dev/sdb1");
  EXPECT_EQ(usb.root, "/");
  // Index 6, the bind mount, has the subfolder it shows as root.
  EXPECT_EQ(mounts[6].root, "/srv/data");
}

TEST(Drives, WhichMountsAreDrives) {
  const std::vector<Mount> mounts = parseMounts(sampleMountinfo);
  std::vector<std::pair<std::string, std::string>> got;
  for (const Mount* m : driveMounts(mounts, sampleBlock))
    got.emplace_back(m->point, std::string(*driveKind(*m, sampleBlock(m->source))));
  // Kept in table order; pseudo filesystems, /dev/shm, the /run/user tmpfs, the bind mount,
  // squashfs, the disc, the container overlay, gvfs and /mnt/again are absent.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"/", "Local"},
      {"/media/ann/USB Stick", "Local"},  // "Removable" comes from the disk's own flag
      {"/mnt/share", "Network"},
      {"/tmp", "RAM disk"},
      {"/mnt/ntfs", "Local"},
      {"/home/ann/remote", "Network"},
  };
  EXPECT_EQ(got, want);
}

TEST(Drives, KindsOfSingleMounts) {
  struct Case {
    std::string type, point;
    bool block;
    std::optional<std::string_view> kind;
  };
  // Pairs differ in one field: ext4 counts only on a block device but zfs without one, tmpfs
  // except at /run and /dev/shm, overlay only at /, and udf or squashfs never.
  const std::vector<Case> cases = {
      {"ext4", "/data", true, "Local"},         {"ext4", "/data", false, std::nullopt},
      {"btrfs", "/home", true, "Local"},        {"zfs", "/tank", false, "Local"},
      {"nfs4", "/net", false, "Network"},       {"9p", "/mnt/host", false, "Network"},
      {"tmpfs", "/scratch", false, "RAM disk"}, {"tmpfs", "/run", false, std::nullopt},
      {"tmpfs", "/dev/shm", false, std::nullopt}, {"ramfs", "/ram", false, "RAM disk"},
      {"overlay", "/", false, "Local"},         {"overlay", "/var/lib/x", false, std::nullopt},
      {"proc", "/proc", false, std::nullopt},   {"cgroup", "/sys/fs/cgroup/cpu", false, std::nullopt},
      {"udf", "/media/dvd", true, std::nullopt}, {"squashfs", "/snap/x", true, std::nullopt},
  };
  for (const Case& c : cases) {
    Mount m;
    m.type = c.type;
    m.point = c.point;
    // Root fixed at / leaves type, mount point and block to decide.
    m.root = "/";
    EXPECT_EQ(driveKind(m, c.block), c.kind) << c.type << " " << c.point;
  }
}

TEST(Drives, TheRealListHasTheRootWithItsSizes) {
  // Real mounts vary, so only rules true anywhere are checked: unique paths, the four kinds, no
  // /proc or /sys, Total >= Free >= 0, order by path.
  const std::vector<Drive> list = drives();
  ASSERT_FALSE(list.empty());
  std::set<std::string> paths;
  for (const Drive& d : list) {
    EXPECT_TRUE(paths.insert(d.Path).second) << d.Path << " twice";
    EXPECT_TRUE(d.Type == "Local" || d.Type == "Removable" || d.Type == "Network" || d.Type == "RAM disk") << d.Type;
    EXPECT_FALSE(d.Path.starts_with("/proc") || d.Path.starts_with("/sys")) << d.Path;
    EXPECT_GE(d.Total, d.Free);
    EXPECT_GE(d.Free, 0);
  }
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const Drive& a, const Drive& b) { return a.Path < b.Path; }));
  // "/" is the root of a block device or of a container's overlay here; statvfs says its size.
  auto root = std::find_if(list.begin(), list.end(), [](const Drive& d) { return d.Path == "/"; });
  ASSERT_NE(root, list.end());
  struct statvfs v;
  ASSERT_EQ(statvfs("/", &v), 0);
  // Total is every block times the fragment size, no reserve subtracted.
  EXPECT_EQ(root->Total, static_cast<int64_t>(v.f_blocks) * static_cast<int64_t>(v.f_frsize));
  // Free is what df calls available (the blocks reserved for root left out), read again around a
  // second listing since other programs write meanwhile.
  const auto available = [] {
    struct statvfs a;
    EXPECT_EQ(statvfs("/", &a), 0);
    return static_cast<int64_t>(a.f_bavail) * static_cast<int64_t>(a.f_frsize);
  };
  const int64_t before = available();
  const std::vector<Drive> again = drives();
  const int64_t after = available();
  root = std::find_if(again.begin(), again.end(), [](const Drive& d) { return d.Path == "/"; });
  ASSERT_NE(root, again.end());
  // 64 << 20 allows 64 MiB of drift past the span of the two reads.
  constexpr int64_t slack = 64 << 20;
  EXPECT_GE(root->Free, std::min(before, after) - slack);
  EXPECT_LE(root->Free, std::max(before, after) + slack);
}

TEST(Drives, LabelNamesAreUnescaped) {
  // A backslash, x and two hex digits become that byte; an incomplete or non-hex escape stays as
  // written.
  EXPECT_EQ(unescapeLabel("USB\\x20Stick"), "USB Stick");
  EXPECT_EQ(unescapeLabel("a\\x2fb"), "a/b");
  EXPECT_EQ(unescapeLabel("plain\\x2"), "plain\\x2");
  EXPECT_EQ(unescapeLabel("\\xzz"), "\\xzz");
}

TEST(Actions, UnusualPathsAreRefusedBeforeAnythingStarts) {
  for (std::string_view bad : {std::string_view("/tmp/a\"b"), std::string_view("/tmp/a\nb"),
                               std::string_view("/tmp/a\rb"), std::string_view("/tmp/a\0b", 8)}) {
    auto st = openInExplorer(bad, false);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, "unusual path");
    EXPECT_FALSE(openInExplorer(bad, true));
  }
  // Apostrophes, semicolons, $(...), & and a dash-led part are all accepted.
  EXPECT_TRUE(checkUsualPath("/tmp/it's fine; $(ls) & -rf"));
}

TEST(Actions, FileManagerCallCarriesOnlyAURI) {
  const auto argv = fileManagerCall("/home/ann/it's a \"test\"/-rf,x\xC3\xA9", true);
  // The path reaches gdbus only inside the one-item list at index 11; index 10 names ShowItems for
  // a file or ShowFolders for a folder, and the last argument is an empty quoted text.
  ASSERT_EQ(argv.size(), 13u);
  EXPECT_EQ(argv[0], "gdbus");
  EXPECT_EQ(argv[10], "org.freedesktop.FileManager1.ShowItems");
  // Apostrophe, space, double quote and comma become %27, %20, %22 and %2C, and each non-ASCII
  // byte is encoded alone.
  EXPECT_EQ(argv[11], "['file:///home/ann/it%27s%20a%20%22test%22/-rf%2Cx%C3%A9']");
  EXPECT_EQ(argv[12], "''");
  EXPECT_EQ(fileManagerCall("/srv", false)[10], "org.freedesktop.FileManager1.ShowFolders");
  // Letters, digits, / and ~ _ . - stay as they are.
  EXPECT_EQ(fileURI("/a b/~c_d.e-f"), "file:///a%20b/~c_d.e-f");
}

TEST(Actions, OpenAndRestartArgumentLists) {
  // The dash-led path is passed as its own argument, unchanged.
  EXPECT_EQ(xdgOpenCall("/home/-x"), (std::vector<std::string>{"xdg-open", "/home/-x"}));
  EXPECT_EQ(pkexecCall("/opt/fdsa/FerncoveDiskSpaceAnalyzer", {"-scan", "/home"}),
            (std::vector<std::string>{"pkexec", "/opt/fdsa/FerncoveDiskSpaceAnalyzer", "-scan", "/home"}));
  EXPECT_EQ(elevationRefusedText(), "the system did not get permission to run as administrator");
}

TEST(Actions, SpawningUsesNoShell) {
  // A shell would run the second command; posix_spawn looks for a program of that whole name.
  auto pid = spawnProgram({"true; touch /tmp/fdsa-should-not-exist"});
  // No program has that whole name, so spawning fails and nothing is created.
  EXPECT_FALSE(pid);
  auto ok = spawnProgram({"true"});
  ASSERT_TRUE(ok) << ok.error().text;
  EXPECT_GT(*ok, 0);
}

TEST(Actions, PlatformName) {
  EXPECT_EQ(platformName(), "linux");
}

}  // namespace
}  // namespace fdsa::platform
