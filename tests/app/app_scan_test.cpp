// Scan control and events of App on real scans of generated trees.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <latch>
#include <new>
#include <thread>

#include "app/app_fixture.h"
#include "scan/scan.h"

namespace fdsa::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A scan that waits until it is cancelled, then lets the engine see the cancelled signal.
Expected<Result> scanWhenCancelled(std::stop_token stop, std::string_view root, Options o) {
  while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
  // The stop token is already set when the real Scan runs, so the engine ends the scan itself as
  // cancelled. Tests using this stub therefore see a "done" event with Cancelled true, not a
  // failure.
  return Scan(stop, root, std::move(o));
}

// The first Info call gives the path passed to AppRig, and the second gives an empty StartPath, so
// the start path is handed out a single time. The key list is not alphabetical, so the comparison
// also checks the record's own field order.
TEST(AppInfo, GivesTheStartPathOnceWithItsRecordKeys) {
  AppRig rig({}, "/some/folder");
  json first = rig.ok("Info");
  EXPECT_EQ(keysOf(first), (std::vector<std::string>{"Version", "Elevated", "StartPath", "Platform", "Browser",
                                                     "Scanning", "HasResult", "ChildRows", "MaxPaths",
                                                     "OldCategories", "OldAge", "AgeLabels"}));
  EXPECT_EQ(first["Scanning"], false);
  EXPECT_EQ(first["HasResult"], false);
  EXPECT_EQ(first["ChildRows"], 1000);
  EXPECT_EQ(first["MaxPaths"], 25);
  EXPECT_EQ(first["OldCategories"], json({"Disk images (ISO, VHD)", "Archives", "Backup files"}));
  EXPECT_EQ(first["OldAge"], 3);
  EXPECT_EQ(first["AgeLabels"].size(), 5u);
  EXPECT_EQ(first["Version"], "1.1.0");
  EXPECT_EQ(first["StartPath"], "/some/folder");
  EXPECT_EQ(first["Platform"], fixtures::onWindows ? "windows" : "linux");
  EXPECT_EQ(first["Browser"], false);
  EXPECT_EQ(rig.ok("Info")["StartPath"], "");
}

TEST(AppScan, DoneMakesTheResultCurrentWithNoComparison) {
  fixtures::Tree t;
  t.file("a/one.bin", 1000);
  t.file("b/two.bin", 10);
  AppRig rig;
  // No Remember flag is passed here, so the scan only becomes the current result.
  EXPECT_EQ(rig.scan(t.root()).name, "done");
  EXPECT_EQ(rig.ok("Info")["HasResult"], true);
  EXPECT_EQ(rig.ok("Info")["Scanning"], false);
  json s = rig.ok("Summary");
  EXPECT_EQ(s["RootPath"], t.root());
  EXPECT_EQ(s["Root"]["ID"], 0);
  // 1000 + 10: the root's Size adds up both files below it.
  EXPECT_EQ(s["Root"]["Size"], 1010);
  EXPECT_EQ(s["Root"]["HasPrev"], false);
  EXPECT_EQ(s["Cancelled"], false);
  // Not remembered: nothing was saved, so there is nothing to list.
  EXPECT_TRUE(rig.ok("Snapshots").is_null());
}

TEST(AppScan, ProgressEventsCarryTheRecordAndComeBeforeDone) {
  fixtures::Tree t;
  t.file("x.bin", 5);
  AppRig rig([](std::stop_token stop, std::string_view root, Options o) {
    Progress p;
    p.Files = 3, p.Dirs = 2, p.Bytes = 100, p.Errors = 1, p.Current = "cur\"rent";
    p.Elapsed = 1999us;  // just under two milliseconds
    p.HashDone = 4, p.HashTotal = 9;
    o.Progress(p);
    // Live and Phase are set only after the first report, so the first event carries Live null and
    // Phase "" while the second carries both.
    p.Live = {{"big", 7, 2}, {"", 1, 1}};
    p.Phase = "duplicates";
    o.Progress(p);
    return Scan(stop, root, std::move(o));
  });
  rig.scan(t.root());
  auto ev = rig.host.events();
  // The stub's two reports plus the final event make at least three, and the real engine may add
  // more progress events between them.
  ASSERT_GE(ev.size(), 3u);  // the engine may report too
  for (size_t i = 0; i + 1 < ev.size(); ++i) EXPECT_EQ(ev[i].name, "progress");
  EXPECT_EQ(ev.back().name, "done");
  EXPECT_EQ(ev.back().json, "null");
  // 1999 µs shows as ElapsedMs 1, so elapsed time is cut down to whole milliseconds, not rounded.
  // The quote inside Current comes out escaped, and an unset Live is null rather than an empty
  // array.
  EXPECT_EQ(ev[0].json,
            R"({"Files":3,"Dirs":2,"Bytes":100,"Errors":1,"Current":"cur\"rent","ElapsedMs":1,"Live":null,)"
            R"("Phase":"","HashDone":4,"HashTotal":9})");
  json second = json::parse(ev[1].json);
  EXPECT_EQ(second["Live"], json::parse(R"([{"Name":"big","Size":7,"Files":2},{"Name":"","Size":1,"Files":1}])"));
  EXPECT_EQ(second["Phase"], "duplicates");
}

TEST(AppScan, ASecondScanIsRefusedAndTheFirstRunsOn) {
  fixtures::Tree t;
  t.file("f.bin", 1);
  // This stub keeps the first scan running until it is cancelled, so the second StartScan is sure
  // to arrive while the first is still going.
  AppRig rig(scanWhenCancelled);
  rig.ok("StartScan", json::array({t.root(), json::object()}).dump());
  EXPECT_EQ(rig.failed("StartScan", json::array({t.root(), json::object()}).dump()), "a scan is already running");
  rig.ok("CancelScan");
  EXPECT_EQ(rig.host.waitEnd(1, RecordingHost::stopBound).name, "done");
  // The refused call did not disturb the first scan, which ends as a cancelled result.
  EXPECT_EQ(rig.ok("Summary")["Cancelled"], true);
}

TEST(AppScan, CancelWithoutAScanDoesNothing) {
  AppRig rig;
  EXPECT_TRUE(rig.ok("CancelScan").is_null());
  // Cancelling with no scan running emits nothing and leaves no result behind.
  EXPECT_TRUE(rig.host.events().empty());
  EXPECT_EQ(rig.failed("Summary"), "no scan yet");
}

TEST(AppScan, ACancelledScanIsDoneCurrentAndNotSaved) {
  fixtures::Tree t;
  t.file("f.bin", 1);
  AppRig rig(scanWhenCancelled);
  rig.ok("StartScan", json::array({t.root(), {{"Remember", true}}}).dump());
  // shutdown stops the running scan just as CancelScan would.
  rig.app->shutdown();  // what closing the window does
  EXPECT_EQ(rig.host.waitEnd(1, RecordingHost::stopBound).name, "done");
  EXPECT_EQ(rig.ok("Summary")["Cancelled"], true);
  // Remember was true, yet the cancelled result left the data folder empty.
  EXPECT_TRUE(fs::is_empty(fixtures::native(rig.data.root())));
}

// The page has no current folder: a relative path is refused with the reason, before anything
// starts; "~" is the home folder.
TEST(AppScan, WholePathsOnlyAndTheHomeFolder) {
  AppRig rig;
  // "~ann/x" is refused like the others. Among tilde forms, the test accepts only "~" and "~/...".
  for (const char* typed : {"music", "./music", "..", "~ann/x"})
    EXPECT_EQ(rig.failed("StartScan", json::array({typed, json::object()}).dump()),
              "\"" + std::string(typed) + "\" is a relative path: type the whole path of the folder");
  // Refusals happen before any scan starts, so no progress or end event is emitted.
  EXPECT_TRUE(rig.host.events().empty());
#ifndef _WIN32
  fixtures::Tree t;
  t.file("sub/f.bin", 3);
  // HOME is saved, pointed at the tree so that "~" resolves to it, and restored afterwards so
  // later tests see the real value.
  const char* old = std::getenv("HOME");
  const std::string saved = old ? old : "";
  setenv("HOME", t.root().c_str(), 1);
  EXPECT_EQ(rig.scan("~").name, "done");
  EXPECT_EQ(rig.ok("Summary")["RootPath"], t.root());
  // The surrounding spaces are trimmed, and "~/sub" resolves under HOME.
  EXPECT_EQ(rig.scan(" ~/sub ").name, "done");
  EXPECT_EQ(rig.ok("Summary")["RootPath"], t.path("sub"));
  if (old) setenv("HOME", saved.c_str(), 1);
  else unsetenv("HOME");
#endif
}

TEST(AppScan, AFailedScanKeepsTheEarlierResult) {
  fixtures::Tree t;
  t.file("f.bin", 1);
  AppRig rig;
  rig.scan(t.root());
  const std::string missing = t.path("no such folder");
  auto end = rig.scan(missing);
  EXPECT_EQ(end.name, "failed");
  // Calling the engine directly with an empty stop token and default options gives the exact text
  // the failed event must carry.
  Expected<Result> direct = Scan({}, missing, Options{});
  ASSERT_FALSE(direct);
  EXPECT_EQ(json::parse(end.json), direct.error().text);  // the engine's own text
  // The failure did not replace the result of the first scan.
  EXPECT_EQ(rig.ok("Summary")["RootPath"], t.root());
}

TEST(AppScan, AnythingThrownInTheScanFailsItAndTheEarlierResultLivesOn) {
  fixtures::Tree t;
  t.file("f.bin", 1);
  // The flag is atomic because the scan thread reads it while the test body writes it.
  std::atomic<int> mode{0};
  AppRig rig([&](std::stop_token stop, std::string_view root, Options o) -> Expected<Result> {
    if (mode == 1) throw std::bad_alloc();
    if (mode == 2) throw std::runtime_error("boom");
    return Scan(stop, root, std::move(o));
  });
  rig.scan(t.root());
  mode = 1;
  auto end = rig.scan(t.root());
  EXPECT_EQ(end.name, "failed");
  // bad_alloc maps to a fixed message, while other exceptions carry their own what() text.
  EXPECT_EQ(end.json, "\"not enough memory\"");
  mode = 2;
  end = rig.scan(t.root());
  EXPECT_EQ(end.name, "failed");
  EXPECT_NE(end.json.find("boom"), std::string::npos);
  EXPECT_EQ(rig.ok("Summary")["RootPath"], t.root());
  mode = 0;
  // Had a throw left the scanning state set, this scan would be refused with "a scan is already
  // running".
  EXPECT_EQ(rig.scan(t.root()).name, "done");  // scanning was cleared
}

TEST(AppScan, DestroyingTheAppCancelsAndJoinsTheScan) {
  fixtures::Tree t;
  // The latch makes sure the scan task is running before the App is destroyed, so the destructor
  // has a live scan to stop and wait for.
  std::latch started(1);
  auto rig = std::make_unique<AppRig>([&](std::stop_token stop, std::string_view root, Options o) {
    started.count_down();
    return scanWhenCancelled(stop, root, std::move(o));
  });
  rig->ok("StartScan", json::array({t.root(), json::object()}).dump());
  started.wait();
  // Destroying the App must cancel the scan and join its thread. The end event still reaches the
  // host, which outlives the App.
  rig->app.reset();
  EXPECT_EQ(rig->host.waitEnd().name, "done");
}

TEST(AppScan, ANewScanCanStartFromTheDoneEvent) {
  fixtures::Tree t;
  t.file("f.bin", 1);
  // The second scan starts from inside the first "done" emit, which works only if App has already
  // cleared its scanning state by then. Counting dones limits the chaining to the first end, so
  // scans do not follow each other forever.
  struct Chain : RecordingHost {
    App* app = nullptr;
    std::string root;
    std::atomic<int> dones{0};
    void emit(std::string_view name, std::string_view json) override {
      RecordingHost::emit(name, json);
      if (name == "done" && ++dones == 1) (void)app->StartScan(root, {});
    }
  } chain;  // outlives the App, whose task emits to it
  AppRig rig;
  chain.app = rig.app.get();
  chain.root = t.root();
  // After startup with chain, events go to chain rather than to rig.host, so the wait is done on
  // chain.
  rig.app->startup(chain);
  ASSERT_TRUE(rig.app->StartScan(t.root(), {}));
  chain.waitEnd(2);
}

TEST(AppDrop, DroppedItemsNameAFolder) {
  fixtures::Tree t;
  t.file("sub/file.txt", 3);
  t.dir("other");
  AppRig rig;
  ASSERT_TRUE(rig.host.drop);
  // An empty drop emits nothing, which is why only three events follow four drops.
  rig.host.drop(1, 2, {});
  // Only the first item counts. It is a file, so the folder holding it is sent.
  rig.host.drop(1, 2, {t.path("sub/file.txt"), t.path("other")});
  rig.host.drop(1, 2, {t.path("other")});
  // A path that does not exist is sent exactly as dropped.
  rig.host.drop(1, 2, {t.path("gone/away.txt")});
  auto ev = rig.host.events();
  ASSERT_EQ(ev.size(), 3u);
  for (const auto& e : ev) EXPECT_EQ(e.name, "dropped");
  EXPECT_EQ(json::parse(ev[0].json), t.path("sub"));
  EXPECT_EQ(json::parse(ev[1].json), t.path("other"));
  EXPECT_EQ(json::parse(ev[2].json), t.path("gone/away.txt"));
}

TEST(AppHostOps, DialogsClipboardAndWebsiteGoThroughTheHost) {
  AppRig rig;
  rig.host.folderAnswer = std::string("/picked");
  EXPECT_EQ(rig.ok("PickFolder"), "/picked");
  // An empty answer, as from a dismissed dialog, comes back as an empty string, while an error
  // becomes the call's failure text.
  rig.host.folderAnswer = std::string();
  EXPECT_EQ(rig.ok("PickFolder"), "");
  rig.host.folderAnswer = std::unexpected(Error("no display"));
  EXPECT_EQ(rig.failed("PickFolder"), "no display");
  EXPECT_EQ(rig.host.folderTitles.front(), "Choose a folder to scan");
  EXPECT_TRUE(rig.ok("CopyText", R"(["some text"])").is_null());
  EXPECT_EQ(rig.host.clipboard, "some text");
  rig.ok("OpenWebsite");
  ASSERT_EQ(rig.host.urls.size(), 1u);
  EXPECT_EQ(rig.host.urls[0], "https://ferncove.com/?utm_source=disk-space-analyzer&utm_medium=app");
  // A path with a double quote is refused before it reaches the host.
  EXPECT_EQ(rig.failed("OpenInExplorer", R"(["/tmp/a\"b", false])"), "unusual path");
}

}  // namespace
}  // namespace fdsa::app
