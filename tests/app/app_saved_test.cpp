// Saved scans through App: remembered scans, the list, the comparison and forgetting.
#include <chrono>
#include <filesystem>
#include <future>

#include <map>

#include "app/app_fixture.h"
#include "app/snapshot.h"
#include "report/result_builder.h"

namespace fdsa::app {
namespace {

namespace fs = std::filesystem;

TEST(AppSaved, RememberedScansListCompareAndForget) {
  fixtures::Tree t;
  t.file("big/f.bin", 2 << 20);
  t.file("small/f.bin", 9800);  // a small folder, unchanged: it existed before, so it is not new
  t.file("gone/f.bin", 100);    // a small folder that goes: the earlier scan still knows it
  AppRig rig(hourApart());
  rig.scan(t.root(), true);
  EXPECT_TRUE(rig.ok("Snapshots").is_null());  // the first scan lists no earlier one
  fs::remove_all(t.path("gone"));
  t.file("fresh/f.bin", 10);  // the one folder that is new
  rig.scan(t.root(), true);
  json list = rig.ok("Snapshots");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(keysOf(list[0]), (std::vector<std::string>{"ID", "When", "Size", "Alloc", "Files"}));
  const std::string id = list[0]["ID"];

  EXPECT_EQ(rig.failed("Compare", R"(["a\\b.json.gz"])"), "bad saved scan name");
  EXPECT_EQ(rig.failed("Compare", R"(["20260101-000000.json"])"), "bad saved scan name");
  json info = rig.ok("Compare", json::array({id}).dump());
  EXPECT_EQ(info["ID"], id);
  json rows = rig.ok("Children", "[0]");
  std::map<std::string, int64_t> prev;
  for (const json& r : rows) {
    if (r["Kind"] != "folder") continue;
    EXPECT_EQ(r["HasPrev"], r["Name"] != "fresh") << r["Name"];
    if (r["HasPrev"]) prev[r["Name"]] = r["PrevSize"];
  }
  EXPECT_EQ(prev, (std::map<std::string, int64_t>{{"big", 2 << 20}, {"small", 9800}}));
  json root = rig.ok("Summary")["Root"];
  EXPECT_EQ(root["HasPrev"], true);
  EXPECT_EQ(root["PrevSize"], (2 << 20) + 9800 + 100);  // the folder now gone counted then
  SnapStore store(rig.data.root());
  auto earlier = store.load(t.root(), id);
  ASSERT_TRUE(earlier) << earlier.error().text;
  ASSERT_NE((*earlier)->find("gone"), nullptr);
  EXPECT_EQ((*earlier)->find("gone")->Size, 100);

  // An empty identifier ends the comparison; so does a new result.
  EXPECT_TRUE(rig.ok("Compare", R"([""])").is_null());
  EXPECT_EQ(rig.ok("Summary")["Root"]["HasPrev"], false);
  rig.ok("Compare", json::array({id}).dump());
  rig.scan(t.root());
  EXPECT_EQ(rig.ok("Summary")["Root"]["HasPrev"], false);

  EXPECT_TRUE(rig.ok("ForgetScans").is_null());
  EXPECT_TRUE(rig.ok("Snapshots").is_null());
  EXPECT_TRUE(rig.ok("ForgetScans").is_null());  // nothing left to forget is no error
}

// Two remembered scans of one folder within one second keep two saved scans.
TEST(AppSaved, TwoScansInOneSecondKeepBoth) {
  const auto second = std::chrono::system_clock::now();
  fixtures::Tree t;
  t.file("big/f.bin", 2 << 20);
  AppRig rig([second](std::stop_token stop, std::string_view root, Options o) -> Expected<Result> {
    Expected<Result> r = Scan(stop, root, std::move(o));
    if (r) r->Started = second;
    return r;
  });
  rig.scan(t.root(), true);
  rig.scan(t.root(), true);
  json list = rig.ok("Snapshots");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(rig.ok("Compare", json::array({list[0]["ID"]}).dump())["ID"], list[0]["ID"]);
}

// The earlier figures are the earlier size and the earlier size on disk, each its own: files
// whose size and size on disk differ tell them apart.
TEST(AppSaved, PrevSizeAndPrevAllocAreEachTheirOwn) {
  fixtures::Tree t;
  t.sparse("sparse/f.bin", 3 << 20);  // takes (almost) nothing on disk
  t.file("dense/f.bin", (1 << 20) + 1);  // takes more on disk than its size
  AppRig rig(hourApart());
  rig.scan(t.root(), true);
  rig.scan(t.root(), true);
  rig.ok("Compare", json::array({rig.ok("Snapshots")[0]["ID"]}).dump());
  size_t seen = 0, differ = 0;
  for (const json& r : rig.ok("Children", "[0]")) {
    if (r["Kind"] != "folder") continue;
    ++seen;
    ASSERT_EQ(r["HasPrev"], true) << r["Name"];
    if (r["Size"] != r["Alloc"]) ++differ;
    EXPECT_EQ(r["PrevSize"], r["Size"]) << r["Name"];
    EXPECT_EQ(r["PrevAlloc"], r["Alloc"]) << r["Name"];
  }
  EXPECT_EQ(seen, 2u);
  // The dense file differs everywhere; the sparse one where the file system keeps holes.
  EXPECT_GE(differ, 1u);
}

// Comparing reads the saved scan without App's lock: while a large one is read, the views answer
// and already show that the earlier comparison has ended.
TEST(AppSaved, ViewsAnswerWhileAComparisonReads) {
  fixtures::Tree t;
  t.file("big/f.bin", 2 << 20);
  AppRig rig(hourApart());
  rig.scan(t.root(), true);
  rig.scan(t.root(), true);
  const std::string id = rig.ok("Snapshots")[0]["ID"];

  // A saved scan of the same folder with a hundred thousand folders, from earlier.
  ResultBuilder big(t.root());
  for (int i = 0; i < 100000; ++i) big.add(ResultBuilder::root, "gone" + std::to_string(i), 1, 1);
  big.r.Started = std::chrono::system_clock::now() - std::chrono::hours(200);
  SnapStore store(rig.data.root());
  auto bigID = store.save(big.finish());
  ASSERT_TRUE(bigID) << bigID.error().text;

  rig.ok("Compare", json::array({id}).dump());
  ASSERT_EQ(rig.ok("Summary")["Root"]["HasPrev"], true);
  auto reading = std::async(std::launch::async, [&] { return rig.app->call("Compare", json::array({*bigID}).dump()); });
  bool answeredMeanwhile = false;
  while (reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    const bool hasPrev = rig.ok("Summary")["Root"]["HasPrev"];
    if (!hasPrev && reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) answeredMeanwhile = true;
  }
  CallResult r = reading.get();
  ASSERT_EQ(r.kind, CallResult::ok) << r.body;
  EXPECT_TRUE(answeredMeanwhile) << "a view waited for the whole comparison";
  EXPECT_EQ(rig.ok("Summary")["Root"]["HasPrev"], true);
}

}  // namespace
}  // namespace fdsa::app
