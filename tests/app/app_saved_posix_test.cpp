// Saved scans where posix names and links matter: a folder name that is not UTF-8 matches its
// saved self, and links in the program's folders are never followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app_fixture.h"
#include "scan/scan.h"

namespace fdsa::app {
namespace {

namespace fs = std::filesystem;

ScanFn hourApart() {
  auto shift = std::make_shared<int>(0);
  return [shift](std::stop_token stop, std::string_view root, Options o) -> Expected<Result> {
    Expected<Result> r = Scan(stop, root, std::move(o));
    if (r) r->Started -= std::chrono::hours(100 - ++*shift);
    return r;
  };
}

TEST(AppSavedPosix, AFolderNameThatIsNotUTF8MatchesItsSavedSelf) {
  fixtures::Tree t;
  t.file("bad\xFFname/f.bin", 2 << 20);
  t.file("bad\xFFname/in\xFE/f.bin", 2 << 20);
  AppRig rig(hourApart());
  rig.scan(t.root(), true);
  rig.scan(t.root(), true);
  rig.ok("Compare", json::array({rig.ok("Snapshots")[0]["ID"]}).dump());
  json rows = rig.ok("Children", "[0]");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["HasPrev"], true);
  EXPECT_EQ(rows[0]["PrevSize"], 4 << 20);
  json inner = rig.ok("Children", json::array({rows[0]["ID"]}).dump());
  EXPECT_EQ(inner[0]["HasPrev"], true);
  EXPECT_EQ(inner[0]["PrevSize"], 2 << 20);
}

// The program folder is a link to a folder elsewhere: nothing there is written, read or removed.
TEST(AppSavedPosix, ALinkedProgramFolderIsNeverFollowed) {
  fixtures::Tree t, elsewhere;
  t.file("big/f.bin", 2 << 20);
  elsewhere.file("Scans/keep.txt", 4);
  AppRig rig;
  fs::create_symlink(elsewhere.root(), rig.data.path("Ferncove Disk Space Analyzer"));
  rig.scan(t.root(), true);
  rig.scan(t.root(), true);
  EXPECT_TRUE(rig.ok("Snapshots").is_null());
  const std::string err = rig.failed("ForgetScans");
  EXPECT_NE(err.find("is a link, which saved scans never follow"), std::string::npos) << err;
  EXPECT_TRUE(fs::exists(elsewhere.path("Scans/keep.txt")));
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(elsewhere.path("Scans"))) (void)e, ++entries;
  EXPECT_EQ(entries, 1u);  // no saved scan was written through the link
}

// Whether a thread of this process waits in openat (Linux: /proc/self/task/*/syscall).
bool aThreadWaitsInOpen() {
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "syscall");
    std::string number;
    if (in >> number && number == "257") return true;
  }
  return false;
}

// Compare reads its file without App's lock: while it waits on the disk (here on opening a pipe,
// which waits for a writer), the views answer.
TEST(AppSavedPosix, CompareReadsWithoutHoldingTheViews) {
  fixtures::Tree t;
  t.file("big/f.bin", 2 << 20);
  AppRig rig;
  rig.scan(t.root(), true);
  const fs::path scans = fs::path(rig.data.path("Ferncove Disk Space Analyzer")) / "Scans";
  const fs::path dir = fs::directory_iterator(scans)->path();
  const std::string fifo = (dir / "20000101-000000.json.gz").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  CallResult compared;
  std::thread comparing([&] { compared = rig.app->call("Compare", R"(["20000101-000000.json.gz"])"); });
  for (int i = 0; i < 600 && !aThreadWaitsInOpen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Should the views wait on Compare, the pipe gets its writer after a minute so the test ends.
  std::atomic<bool> answered{false}, forced{false};
  int writer = -1;
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !answered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!answered) forced = true, writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  });
  rig.ok("Summary");
  rig.ok("Children", "[0]");
  answered = true;
  watchdog.join();
  EXPECT_FALSE(forced) << "the views waited on Compare";
  if (!forced) writer = open(fifo.c_str(), O_WRONLY);
  comparing.join();
  if (writer >= 0) close(writer);
  EXPECT_EQ(compared.kind, CallResult::failed);
  EXPECT_NE(compared.body.find("not a regular file"), std::string::npos) << compared.body;
}

}  // namespace
}  // namespace fdsa::app
