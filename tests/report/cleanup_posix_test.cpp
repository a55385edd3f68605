// The Linux cleanup rules: which folders each one takes, and the look-alikes it leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/cleanup.h"
#include "report/result_builder.h"
#include "platform/files.h"
#include "platform/text.h"

namespace fdsa {
namespace {


// The rule that takes the folder at `path` (given as the scan would see it), or "" for none.
std::string ruleOf(const std::string& path) {
  // Rules receive both the whole path and its last component in lower case, which is why /VAR/TMP
  // and /home/Ann/.Cache match just as their lower-case forms do.
  const std::string low = lowerText(path);
  const std::string name = lowerText(platform::baseName(path));
  // The first rule in table order that matches wins. RuleOrderAndTexts pins that order.
  for (const CleanupRule& r : cleanupRules().folders)
    if (r.matches(low, name)) return std::string(r.id);
  return "";
}

TEST(CleanupPosix, FolderRules) {
  struct Case {
    std::string path, rule;
  };
  // Each rule takes only its exact place. Trash needs digits after ".Trash-". Temp takes tmp and
  // var/tmp even under a deeper root, but not a user's tmp or a folder inside /tmp. Package caches
  // take the archive folders but not their parents. Caches need .cache directly in a user's home
  // or /root. Downloads counts only under /home/<user>, not under /root, a subfolder or /srv.
  const Case cases[] = {
      {"/home/ann/.local/share/Trash", "trash"},
      {"/root/.local/share/Trash", "trash"},
      {"/.Trash-1000", "trash"},                      // at the root of the / file system
      {"/nonexistent-fdsa-dir/.Trash-1000", ""},      // not a volume root
      {"/.Trash-", ""},
      {"/.Trash-10x", ""},
      {"/home/ann/.local/share/Trash-old", ""},
      {"/tmp", "temp"},
      {"/var/tmp", "temp"},
      {"/VAR/TMP", "temp"},
      {"/srv/chroot/var/tmp", "temp"},
      {"/home/ann/tmp", ""},
      {"/tmp/sub", ""},
      {"/var/crash", "dumps"},
      {"/var/lib/systemd/coredump", "dumps"},
      {"/var/cache/apt/archives", "pkgcache"},
      {"/var/cache/dnf", "pkgcache"},
      {"/var/cache/pacman/pkg", "pkgcache"},
      {"/var/cache/apt", ""},
      {"/var/log/journal", "journal"},
      {"/var/log", ""},
      {"/home/ann/.cache", "caches"},
      {"/home/Ann/.Cache", "caches"},
      {"/root/.cache", "caches"},
      {"/home/ann/work/.cache", ""},
      {"/srv/ann/.cache", ""},
      {"/home/.cache", ""},
      {"/home/ann/cache", ""},
      {"/home/ann/Downloads", "downloads"},
      {"/home/ann/downloads", "downloads"},
      {"/home/ann/Desktop/Downloads", ""},
      {"/srv/downloads", ""},
      {"/root/Downloads", ""},
      {"/home/ann", ""},
      {"/", ""},
  };
  // Streaming the path names the case that failed.
  for (const Case& c : cases) EXPECT_EQ(ruleOf(c.path), c.rule) << c.path;
}

TEST(CleanupPosix, RuleOrderAndTexts) {
  std::vector<std::string> ids;
  for (const auto& r : cleanupRules().folders) ids.emplace_back(r.id);
  // Order matters because the first matching rule takes a folder.
  EXPECT_EQ(ids, (std::vector<std::string>{"trash", "temp", "dumps", "pkgcache", "journal", "caches", "downloads"}));
  const auto& f = cleanupRules().folders;
  EXPECT_EQ(f[0].title, "Trash");
  EXPECT_EQ(f[0].why, "Deleted files still take space until the Trash is emptied.");
  EXPECT_EQ(f[0].how, "Open the Trash in your file manager and choose Empty.");
  EXPECT_EQ(f[1].how, "Delete old files in /tmp and /var/tmp, or let systemd-tmpfiles clean them.");
  EXPECT_EQ(f[2].why, "Core dumps and reports saved after crashes.");
  EXPECT_EQ(f[2].how, "Remove them with coredumpctl, or delete the files in /var/crash.");
  EXPECT_EQ(f[3].title, "Package caches");
  EXPECT_EQ(f[3].how, "Run 'sudo apt-get clean' (or your package manager's clean command).");
  EXPECT_EQ(f[4].title, "System logs");
  EXPECT_EQ(f[4].how, "Run 'sudo journalctl --vacuum-size=200M'.");
  EXPECT_EQ(f[5].why, "Copies of web pages and app data that are rebuilt when needed.");
  EXPECT_EQ(f[6].title, "Downloads folders");
  // The dump-file name list is empty on this platform, so only dump folders feed "dumps".
  EXPECT_TRUE(cleanupRules().dumps.empty());
}

// A managed place covers itself and everything below it on whole path components: /usrx and
// /var/library do not count. The prefixes are checked from the root only, so /home/ann/usr and
// /srv/opt stay unmanaged, and so do / and /var.
TEST(CleanupPosix, PackageManagedPlaces) {
  for (std::string_view p : {"/usr", "/usr/share/doc", "/opt", "/opt/app", "/var/lib", "/var/lib/dpkg", "/lib64"})
    EXPECT_TRUE(cleanupRules().managed(p)) << p;
  for (std::string_view p : {"/", "/usrx", "/home/ann/usr", "/var", "/var/library", "/srv/opt", "/home"})
    EXPECT_FALSE(cleanupRules().managed(p)) << p;
}

TEST(CleanupPosix, ScanOfAFileSystemRoot) {
  ResultBuilder b("/");
  const size_t var = b.add(ResultBuilder::root, "var");
  // add returns the new folder's index, so calls nest to build deeper paths. Here /var/tmp holds
  // 15 MiB in 3 files under junk.
  b.add(b.add(var, "tmp"), "junk", 15 * MiB, 3);
  b.add(var, "log", 1 * MiB, 1);
  const size_t home = b.add(ResultBuilder::root, "home");
  const size_t ann = b.add(home, "ann");
  b.add(ann, ".cache", 40 * MiB, 100);
  b.add(b.add(ann, "work"), ".cache", 90 * MiB, 5);      // a project's cache: left alone
  b.add(ann, "Downloads", 25 * MiB, 2);
  b.add(b.add(ResultBuilder::root, "srv"), "downloads", 70 * MiB, 1);
  b.add(ResultBuilder::root, ".Trash-1000", 12 * MiB, 1);
  // The floor is checked against a rule's total, not each folder: /var/tmp 15 + /tmp 5 gives temp
  // 20 MiB. /var/log, the project's .cache and /srv/downloads match nothing, so the list is caches
  // 40, downloads 25, temp 20, trash 12, largest first.
  b.add(ResultBuilder::root, "tmp", 5 * MiB, 1);          // below the floor on its own
  Result& r = b.finish();
  const auto list = cleanupSuggestions(r);
  std::vector<std::string> got;
  // Sizes are cut to whole MiB to keep the expected strings short.
  for (const Suggestion& s : list) got.push_back(s.ID + " " + std::to_string(s.Size / MiB));
  EXPECT_EQ(got, (std::vector<std::string>{"caches 40", "downloads 25", "temp 20", "trash 12"}));
  const auto temp = std::find_if(list.begin(), list.end(), [](const Suggestion& s) { return s.ID == "temp"; });
  ASSERT_NE(temp, list.end());
  // Within a suggestion, paths run largest first: /var/tmp (15 MiB) before /tmp (5). The file
  // count adds 3 + 1.
  EXPECT_EQ(temp->Paths, (std::vector<std::string>{"/var/tmp", "/tmp"}));
  EXPECT_EQ(temp->Files, 4);
  EXPECT_EQ(list[0].Paths, std::vector<std::string>{"/home/ann/.cache"});
}

// The scanned root's own path is checked too, so a scan started inside a cache folder gets one
// suggestion that names the root.
TEST(CleanupPosix, ScanOfACacheFolderItself) {
  ResultBuilder b("/home/ann/.cache");
  b.add(ResultBuilder::root, "mozilla", 30 * MiB, 10);
  const auto list = cleanupSuggestions(b.finish());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ID, "caches");
  EXPECT_EQ(list[0].Paths, std::vector<std::string>{"/home/ann/.cache"});
}

}  // namespace
}  // namespace fdsa
