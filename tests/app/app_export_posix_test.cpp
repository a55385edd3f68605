// Exports at the file system's corners: links at the chosen name, a name a browser's host picked
// that appears meanwhile, and a folder the user may not write (run as another user when the tests
// run as root, who may write anywhere).
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/app_fixture.h"
#include "fixtures/os.h"

namespace fdsa::app {
namespace {

namespace fs = std::filesystem;

using fixtures::readBytes;

// Runs `fn` in a child process as the user nobody when this one is root; its exit code, or 100
// and more when it died of a signal (the alarm ends one that never returns).
int asUser(const std::function<int()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(60);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0))
      _exit(90);
    _exit(fn());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return 99;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(AppExportPosix, AReadOnlyFolderIsNamedInTheError) {
  fixtures::Tree t, out;
  t.file("a/f.bin", 10);
  out.dir("ro");
  ASSERT_EQ(chmod(out.path("ro").c_str(), 0555), 0);
  AppRig rig;
  rig.scan(t.root());
  const std::string path = out.path("ro/x.csv");
  rig.host.saveAnswer = path;
  const int code = asUser([&] {
    CallResult r = rig.app->call("ExportCSV", R"(["folders"])");
    const std::string want = "cannot write " + path + ": permission denied";
    if (r.kind != CallResult::failed || r.body != want) {
      std::fprintf(stderr, "got %s, want %s\n", r.body.c_str(), want.c_str());
      return 1;
    }
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::is_empty(out.path("ro")));
}

TEST(AppExportPosix, AFreeNameTakenMeanwhileIsNeverReplaced) {
  fixtures::Tree t, out, away;
  t.file("a/f.bin", 10);
  out.file("taken.csv", 3);
  away.dir("d");
  fs::create_symlink(away.path("target.csv"), out.path("dangling.csv"));
  AppRig rig;
  rig.host.browser = true;
  rig.scan(t.root());
  for (const char* name : {"taken.csv", "dangling.csv"}) {
    rig.host.saveAnswer = out.path(name);
    const std::string err = rig.failed("ExportCSV", R"(["folders"])");
    EXPECT_EQ(err, "cannot write " + out.path(name) + ": file exists") << name;
  }
  EXPECT_EQ(readBytes(out.path("taken.csv")), "xxx");
  EXPECT_TRUE(fs::is_symlink(out.path("dangling.csv")));
  EXPECT_FALSE(fs::exists(away.path("target.csv")));  // nothing made through the link
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(out.root())) (void)e, ++entries;
  EXPECT_EQ(entries, 2u);  // no temporary file left
}

TEST(AppExportPosix, AChosenLinkIsReplacedNotFollowed) {
  fixtures::Tree t, out, away;
  t.file("a/f.bin", 10);
  away.file("target.csv", 4);
  fs::create_symlink(away.path("target.csv"), out.path("link.csv"));
  AppRig rig;
  rig.scan(t.root());
  rig.host.saveAnswer = out.path("link.csv");
  EXPECT_EQ(rig.ok("ExportHTML"), out.path("link.csv"));
  EXPECT_FALSE(fs::is_symlink(out.path("link.csv")));
  EXPECT_NE(readBytes(out.path("link.csv")).find("Disk space report"), std::string::npos);
  EXPECT_EQ(readBytes(away.path("target.csv")), "xxxx");
}

}  // namespace
}  // namespace fdsa::app
