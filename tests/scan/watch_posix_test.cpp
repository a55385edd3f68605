#include "platform/watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "fixtures/tree.h"

namespace fdsa {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The folders reported so far; waits for one to be reported (the system's own pace, not timed).
class Reported {
 public:
  void add(platform::Changes c) {
    std::lock_guard lock(mu_);
    folders_.insert(c.folders.begin(), c.folders.end());
    lost_ = lost_ || c.lost;
    ++calls_;
    cv_.notify_all();
  }
  bool waitFor(const std::string& folder) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 30s, [&] { return folders_.count(folder) > 0 || lost_; }) && folders_.count(folder);
  }
  void clear() {
    std::lock_guard lock(mu_);
    folders_.clear();
    calls_ = 0;
  }
  std::set<std::string> folders() {
    std::lock_guard lock(mu_);
    return folders_;
  }
  int calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<std::string> folders_;
  bool lost_ = false;
  int calls_ = 0;
};

// Created, grown, deleted and moved files and folders are reported by the folder that holds them;
// folders made or moved in are watched from then on; a storm in one folder is that folder.
void followsChanges(const std::string& method) {
  fixtures::Tree t;
  t.file("a/b/old.txt", 10);
  t.dir("c/d");
  Reported seen;
  auto feed = platform::watchTree(t.root(), 50ms, [&](platform::Changes c) { seen.add(std::move(c)); });
  ASSERT_TRUE(feed) << feed.error().text;
  EXPECT_EQ((*feed)->state().method, method);
  if (method == "inotify") {
    EXPECT_EQ((*feed)->state().folders, 5);  // the root, a, a/b, c, c/d
    EXPECT_FALSE((*feed)->state().limitReached);
  }

  t.file("a/b/new.txt", 10);
  EXPECT_TRUE(seen.waitFor(t.path("a/b")));
  seen.clear();
  { std::ofstream(fixtures::native(t.path("a/b/old.txt")), std::ios::app) << "grown"; }
  EXPECT_TRUE(seen.waitFor(t.path("a/b")));
  seen.clear();
  fs::remove_all(fixtures::native(t.path("c")));
  EXPECT_TRUE(seen.waitFor(t.root()));
  seen.clear();
  fs::rename(fixtures::native(t.path("a/b")), fixtures::native(t.path("moved")));
  EXPECT_TRUE(seen.waitFor(t.path("a")));
  EXPECT_TRUE(seen.waitFor(t.root()));
  seen.clear();
  t.file("moved/inside.txt", 1);  // reported under its new path
  EXPECT_TRUE(seen.waitFor(t.path("moved")));
  seen.clear();
  t.dir("e/f/g");
  EXPECT_TRUE(seen.waitFor(t.root()));
  t.file("e/f/g/deep.txt", 1);  // a folder made since the start is watched
  EXPECT_TRUE(seen.waitFor(t.path("e/f/g")));

  seen.clear();
  t.dir("storm");
  for (int i = 0; i < 2000; ++i) t.file("storm/f" + std::to_string(i), 1);
  EXPECT_TRUE(seen.waitFor(t.path("storm")));
  // Only the storm's folder, its parent, and what the step before may still be reporting.
  for (const std::string& f : seen.folders())
    EXPECT_TRUE(f == t.path("storm") || f == t.root() || f == t.path("e/f/g")) << f;
  EXPECT_LT(seen.calls(), 2000) << "changes are gathered, not handed over one by one";
}

TEST(ChangeFeed, FollowsChangesAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  // fanotify where the process may use it; a container without CAP_SYS_ADMIN falls back.
  const int fan = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME, O_RDONLY);
  if (fan >= 0) ::close(fan);
  followsChanges(fan >= 0 ? "fanotify" : "inotify");
}

// Not privileged: a watch per folder. CI runs as root, so the test runs itself again as nobody.
TEST(ChangeFeed, FollowsChangesWithInotifyAsAnotherUser) {
  if (::geteuid() != 0) {
    followsChanges("inotify");
    return;
  }
  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  ASSERT_FALSE(ec);
  const std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups '" + self +
                          "' --gtest_filter=ChangeFeed.FollowsChangesWithInotifyAsAnotherUser";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace fdsa
