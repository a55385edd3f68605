// Summary, Children, Treemap and the getters of App, on real scans and on built results.
#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "base/format.h"
#include "app/views.h"
#include "base/civil.h"
#include "platform/process.h"
#include "report/result_builder.h"

namespace fdsa::app {
namespace {

// An App whose scans return the result `build` makes, whatever the path.
AppRig builtRig(std::function<void(ResultBuilder&)> build) {
  // The stop token, path and options are ignored. Every scan returns a fresh built result rooted
  // at "/r", so tests call rig.scan("/r") only to trigger it.
  return AppRig([build](std::stop_token, std::string_view, Options) -> Expected<Result> {
    ResultBuilder b("/r");
    build(b);
    // finish completes the tree in place, and it is b.r that is returned, not finish's return
    // value.
    b.finish();
    return std::move(b.r);
  });
}

// The field order of each node record, shared by Summary's Root and every Children row.
const std::vector<std::string> nodeViewKeys{"ID",      "Kind",    "Name",     "Path",      "Size",
                                            "Alloc",   "Files",   "Dirs",     "Newest",    "Skipped",
                                            "HasKids", "HasPrev", "PrevSize", "PrevAlloc", "IsFile"};

TEST(AppViews, BeforeTheFirstScan) {
  AppRig rig;
  EXPECT_EQ(rig.failed("Summary"), "no scan yet");
  // Before any result, the folder views fail with "unknown folder" rather than "no scan yet", the
  // lists answer null, and the exports fail.
  EXPECT_EQ(rig.failed("Children", "[0]"), "unknown folder");
  EXPECT_EQ(rig.failed("Treemap", "[0,3,false]"), "unknown folder");
  for (const char* op : {"TopFiles", "Categories", "Extensions", "Age", "Owners", "CatAge", "Duplicates",
                         "Cleanup", "Snapshots"})
    EXPECT_TRUE(rig.ok(op).is_null()) << op;
  EXPECT_EQ(rig.failed("ExportCSV", R"(["folders"])"), "no scan yet");
  EXPECT_EQ(rig.failed("ExportHTML"), "no scan yet");
}

TEST(AppViews, SummaryRecordKeysAndValues) {
  fixtures::Tree t;
  t.file("a/f.bin", 100);
  AppRig rig;
  rig.scan(t.root());
  json s = rig.ok("Summary");
  EXPECT_EQ(keysOf(s), (std::vector<std::string>{"Root", "RootPath", "FileSystem", "HardLinkCheck", "FastScan",
                                                 "Elevated", "Cancelled", "ElapsedMs", "Finished", "CloudOnly",
                                                 "HardLinks", "Links", "ErrorCount", "Errors", "HasOwners",
                                                 "HasDupes", "HasFiles", "DupWasted", "ScanFile"}));
  EXPECT_EQ(s["ScanFile"], "") << "a scan of the disk";
  EXPECT_EQ(keysOf(s["Root"]), nodeViewKeys);
  EXPECT_EQ(s["Root"]["Name"], t.root());
  EXPECT_EQ(s["Root"]["Kind"], "folder");
  // Errors is null when there were none, not an empty array.
  EXPECT_TRUE(s["Errors"].is_null());
  EXPECT_EQ(keysOf(s["CloudOnly"]), (std::vector<std::string>{"Files", "Size"}));
  EXPECT_EQ(s["HasDupes"], false);
  EXPECT_EQ(s["DupWasted"], 0);
}

TEST(AppViews, FinishedIsTheLocalEndOfTheScan) {
  Result r;
  r.Started = std::chrono::system_clock::from_time_t(1772874000);  // early March 2026
  r.Elapsed = std::chrono::minutes(5);
  // The expected text is built independently: local time of the start plus the elapsed five
  // minutes, as day, month abbreviation, year and hour:minute.
  const CivilTime lt = localTime(r.Started + std::chrono::minutes(5), platform::utcOffsetSeconds);
  char want[64];
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::snprintf(want, sizeof want, "%u %s %lld %02u:%02u", lt.day, months[lt.month - 1],
                static_cast<long long>(lt.year), lt.hour, lt.minute);
  EXPECT_EQ(finishedText(r), want);
  // The day has no leading zero, while the hour and minute keep two digits.
  EXPECT_TRUE(std::regex_match(finishedText(r), std::regex(R"([1-9]\d? [A-Z][a-z]{2} \d{4} \d\d:\d\d)")));
}

// Every identifier, depth first: the rows of Children give the tree back in pre-order.
TEST(AppViews, IdentifiersAreDepthFirstPreOrder) {
  fixtures::Tree t;
  t.file("a/x/1.bin", 500);
  t.file("a/y/2.bin", 400);
  t.file("b/3.bin", 300);
  t.file("c/d/e/4.bin", 200);
  AppRig rig;
  rig.scan(t.root());
  std::vector<int64_t> order;
  // Children are pushed in reverse so the first child is popped first, giving a pre-order walk. If
  // identifiers follow pre-order, each order[i] equals i.
  std::vector<int64_t> stack{0};
  while (!stack.empty()) {
    const int64_t id = stack.back();
    stack.pop_back();
    order.push_back(id);
    json rows = rig.ok("Children", "[" + std::to_string(id) + "]");
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
      if ((*it)["Kind"] == "folder") stack.push_back((*it)["ID"]);
  }
  ASSERT_EQ(order.size(), 8u);  // the root, a, x, y, b, c, d, e
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int64_t>(i));
  // Eight folders hold identifiers 0 to 7, so 8 lies just past the end, and negative identifiers
  // are rejected too.
  EXPECT_EQ(rig.failed("Children", "[8]"), "unknown folder");
  EXPECT_EQ(rig.failed("Children", "[-1]"), "unknown folder");
  EXPECT_EQ(rig.failed("Treemap", "[-1,3,false]"), "unknown folder");

  // A new result numbers its folders from 0 again.
  fixtures::Tree small;
  small.file("only/f.bin", 1);
  rig.scan(small.root());
  // In the new tree the root is 0 and "only" is 1, so 2 is already unknown.
  EXPECT_EQ(rig.ok("Children", "[0]")[0]["ID"], 1);
  EXPECT_EQ(rig.failed("Children", "[2]"), "unknown folder");
}

TEST(AppViews, FilesRowFolderRowsAndKids) {
  fixtures::Tree t;
  t.file("three/a", 1);
  t.file("three/b", 2);
  t.file("three/c", 3);
  t.file("own/big.bin", 5000);  // own files larger than each subfolder: the files row comes first
  t.file("own/s1/f", 10);
  t.file("own/s2/f", 20);
  t.dir("empty");
  // This path lands the empty file at the root, next to the folders.
  t.touch("three/../emptyfiles.txt");
  t.dir("zero");
  t.touch("zero/nothing");
  AppRig rig;
  rig.scan(t.root());
  json top = rig.ok("Children", "[0]");
  auto find = [&](const std::string& name) {
    for (const json& r : top)
      if (r["Name"] == name) return r;
    return json();
  };
  for (const json& r : top) EXPECT_EQ(keysOf(r), nodeViewKeys);

  json three = rig.ok("Children", "[" + std::to_string(find("three")["ID"].get<int64_t>()) + "]");
  // A folder that holds only files gives a single files row and no folder rows.
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0]["Kind"], "files");
  // The files row is not a folder, so its ID is -1 and its Path is the folder's own path.
  EXPECT_EQ(three[0]["ID"], -1);
  EXPECT_EQ(three[0]["Name"], "Files in this folder");
  EXPECT_EQ(three[0]["Path"], t.path("three"));
  EXPECT_EQ(three[0]["Size"], 6);
  EXPECT_EQ(three[0]["Files"], 3);
  EXPECT_EQ(three[0]["HasKids"], false);

  json own = rig.ok("Children", "[" + std::to_string(find("own")["ID"].get<int64_t>()) + "]");
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own[0]["Kind"], "files");
  // After the files row, subfolders come largest first: s2 with 20 bytes, then s1 with 10.
  EXPECT_EQ(own[1]["Name"], "s2");
  EXPECT_EQ(own[1]["Path"], t.path("own/s2"));
  EXPECT_EQ(own[2]["Name"], "s1");

  EXPECT_EQ(find("empty")["HasKids"], false);
  // An empty folder answers an empty array, not null.
  EXPECT_EQ(rig.ok("Children", "[" + std::to_string(find("empty")["ID"].get<int64_t>()) + "]"), json::array());
  // HasKids counts files, not bytes: a folder holding only empty files still has kids.
  EXPECT_EQ(find("zero")["HasKids"], true);  // only empty files
  for (const json& r : top) {
    // With no comparison running, every row has HasPrev false and both earlier figures 0.
    EXPECT_EQ(r["HasPrev"], false);
    EXPECT_EQ(r["PrevSize"], 0);
    EXPECT_EQ(r["PrevAlloc"], 0);
  }
}

TEST(AppViews, TheMoreRowStandsForFoldersAfterTheThousandth) {
  fixtures::Tree t;
  for (int i = 0; i < 1001; ++i) t.dir("many/d" + std::to_string(i));
  t.file("many/d7/f", 70);
  t.file("many/d8/sub/f", 1);
  t.file("many/own.bin", 2);
  AppRig rig;
  rig.scan(t.root());
  // "many" is the root's only child, so it has ID 1.
  json rows = rig.ok("Children", "[1]");
  // 1000 folder rows + the files row + the more row = 1002.
  ASSERT_EQ(rows.size(), 1002u);
  size_t folders = 0;
  for (const json& r : rows) folders += r["Kind"] == "folder";
  EXPECT_EQ(folders, 1000u);
  // The files row is placed by size among the folders: d7 has 70, own files 2, d8 1.
  EXPECT_EQ(rows[1]["Kind"], "files");  // 2 bytes: after d7's 70, before d8's 1
  const json& more = rows.back();
  EXPECT_EQ(more["Kind"], "more");
  EXPECT_EQ(more["ID"], -1);
  // The one folder past the thousandth is an empty one, so the row's Size is 0. Offset 1000 is
  // where the next page starts.
  EXPECT_EQ(more["Name"], "1 smaller folders");
  EXPECT_EQ(more["Path"], t.path("many"));
  EXPECT_EQ(more["Size"], 0);
  EXPECT_EQ(more["Dirs"], 1);
  EXPECT_EQ(more["Offset"], 1000);
  EXPECT_EQ(more["IsFile"], false);
}

// Paged with an offset, the rows give every subfolder once, in order, and the files row once.
TEST(AppViews, PagesOfAThousandReachEveryFolder) {
  // 2500 kids take three pages, 2000 exactly two, and 1000 fit one page with no more row. An own
  // size of 0 gives no files row.
  struct Case {
    int kids;
    int64_t own;  // bytes of the folder's own files
  };
  for (const Case c : {Case{2500, 0}, Case{2500, 1500}, Case{2000, 10}, Case{1000, 5}}) {
    SCOPED_TRACE(std::to_string(c.kids) + " kids, own " + std::to_string(c.own));
    AppRig rig = builtRig([c](ResultBuilder& b) {
      // Sizes kids - i shrink as i grows, so size order matches add order and folder identifiers
      // rise from page to page.
      for (int i = 0; i < c.kids; ++i) b.add(ResultBuilder::root, "d" + std::to_string(i), c.kids - i, 1);
      Node& root = b.node(ResultBuilder::root);
      root.OwnSize = root.OwnAlloc = c.own;
      root.OwnFiles = c.own ? 1 : 0;
    });
    rig.scan("/r");
    std::vector<int64_t> ids;
    int files = 0, pages = 0;
    int64_t offset = 0;
    for (;;) {
      json rows = rig.ok("Children", "[0," + std::to_string(offset) + "]");
      ++pages;
      json more;
      for (const json& r : rows) {
        if (r["Kind"] == "folder") ids.push_back(r["ID"].get<int64_t>());
        if (r["Kind"] == "files") ++files;
        if (r["Kind"] == "more") more = r;
      }
      if (more.is_null()) break;
      // Each more row points just past the folders seen so far, so the next page continues without
      // gaps or repeats.
      EXPECT_EQ(more["Offset"], static_cast<int64_t>(ids.size()));
      EXPECT_EQ(more["Name"], fmtInt(c.kids - static_cast<int64_t>(ids.size())) + " smaller folders");
      offset = more["Offset"].get<int64_t>();
    }
    // Pages are ceil(kids / 1000): 2500 gives 3, 2000 gives 2, 1000 gives 1.
    EXPECT_EQ(pages, (c.kids + 999) / 1000);
    ASSERT_EQ(ids.size(), static_cast<size_t>(c.kids));
    for (size_t k = 1; k < ids.size(); ++k) EXPECT_GT(ids[k], ids[k - 1]);
    // The files row appears once over all the pages, not once per page.
    EXPECT_EQ(files, c.own ? 1 : 0);
  }
  AppRig rig = builtRig([](ResultBuilder& b) { b.add(ResultBuilder::root, "a", 1, 1); });
  rig.scan("/r");
  // With one subfolder, offset 2 and a negative offset are both refused.
  EXPECT_EQ(rig.failed("Children", "[0,2]"), "no subfolder at that offset");
  EXPECT_EQ(rig.failed("Children", "[0,-1]"), "no subfolder at that offset");
}

TEST(AppViews, MoreRowCountIsGrouped) {
  AppRig rig = builtRig([](ResultBuilder& b) {
    for (int i = 0; i < 2234; ++i) b.add(ResultBuilder::root, "d" + std::to_string(i), 1, 1);
    // 2234 folders of size 1 plus "zz" of size 0 make 2235 subfolders. The first 1000 are shown
    // and 1235 remain.
    size_t last = b.add(ResultBuilder::root, "zz", 0, 0);
    b.add(last, "inner", 0, 0);
  });
  rig.scan("/r");
  json rows = rig.ok("Children", "[0]");
  ASSERT_EQ(rows.size(), 1001u);
  // The count is grouped with a comma. Size is 1234, from the size-1 folders left over plus zz's
  // 0. Dirs adds "inner" inside zz to the 1235 folders.
  EXPECT_EQ(rows.back()["Name"], "1,235 smaller folders");
  EXPECT_EQ(rows.back()["Size"], 1234);
  EXPECT_EQ(rows.back()["Files"], 1234);
  EXPECT_EQ(rows.back()["Dirs"], 1235 + 1);
}

TEST(AppTreemap, DepthParentsAndKeys) {
  fixtures::Tree t;
  t.file("a/b/c/d/f", 1000);
  t.file("a/g", 10);
  AppRig rig;
  rig.scan(t.root());
  // At depth 0 the record has no Kids. The root's ParentID is -1 and its Trail is empty.
  json root = rig.ok("Treemap", "[0,0,false]");
  EXPECT_EQ(keysOf(root),
            (std::vector<std::string>{"ID", "Kind", "Name", "Path", "Size", "Alloc", "Files", "ParentID", "Trail"}));
  EXPECT_EQ(root["ParentID"], -1);
  EXPECT_EQ(root["Trail"], json::array());

  // "a" has ID 1, and depth 3 reaches b, c and d below it.
  json m = rig.ok("Treemap", "[1,3,false]");  // the folder a
  EXPECT_EQ(m["ParentID"], 0);
  EXPECT_EQ(m["Name"], "a");
  ASSERT_EQ(m["Kids"].size(), 2u);
  const json& b = m["Kids"][0];
  // Nested kids carry Kids but no Trail: only the top record has a Trail.
  EXPECT_EQ(keysOf(b), (std::vector<std::string>{"ID", "Kind", "Name", "Path", "Size", "Alloc", "Files", "Kids", "ParentID"}));
  EXPECT_EQ(b["ID"], 2);
  EXPECT_EQ(b["ParentID"], 0);
  const json& c = b["Kids"][0];
  EXPECT_EQ(c["Name"], "c");
  EXPECT_EQ(c["Kids"][0]["Name"], "d");
  // d is the third level below a, so it has no Kids key at all.
  EXPECT_FALSE(c["Kids"][0].contains("Kids"));  // three levels only
  // a's own file g (10 bytes) comes after b (1000 bytes) as a files row with a's path.
  EXPECT_EQ(m["Kids"][1]["Kind"], "files");
  EXPECT_EQ(m["Kids"][1]["Path"], t.path("a"));
  EXPECT_EQ(rig.ok("Treemap", "[3,1,false]")["ParentID"], 2);
  // The trail names every folder above, from the root down.
  json d = rig.ok("Treemap", "[4,1,false]");
  EXPECT_EQ(d["Name"], "d");
  const json trail = json::array({json{{"ID", 0}, {"Name", t.root()}}, json{{"ID", 1}, {"Name", "a"}},
                                   json{{"ID", 2}, {"Name", "b"}}, json{{"ID", 3}, {"Name", "c"}}});
  EXPECT_EQ(d["Trail"], trail);
  // a's trail holds only the root.
  EXPECT_EQ(m["Trail"].size(), 1u);
}

TEST(AppTreemap, SixtyKeptFoldersThenFilesThenOther) {
  AppRig rig = builtRig([](ResultBuilder& b) {
    for (int i = 0; i < 100; ++i) b.add(ResultBuilder::root, "d" + std::to_string(100 + i), 1000, 1);
    // The expected result has sixty folders, then one "other" item that gathers 40 folders of 1000
    // plus the 1-byte files: 41 items, 40001 bytes.
    b.add(ResultBuilder::root, "zero", 0, 0);  // measure 0: left out entirely
    b.node(ResultBuilder::root).OwnSize = 1;  // tiny files, with kept folders: into other
    b.node(ResultBuilder::root).OwnFiles = 1;
  });
  rig.scan("/r");
  json m = rig.ok("Treemap", "[0,1,false]");
  const json& kids = m["Kids"];
  ASSERT_EQ(kids.size(), 61u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(kids[i]["Name"], "d" + std::to_string(100 + i));
  EXPECT_EQ(kids[60]["Kind"], "other");
  EXPECT_EQ(kids[60]["ID"], -1);
  EXPECT_EQ(kids[60]["Name"], "41 smaller items");
  EXPECT_EQ(kids[60]["Size"], 40 * 1000 + 1);
  EXPECT_EQ(kids[60]["ParentID"], 0);
}

TEST(AppTreemap, TinyFilesWithoutAKeptFolderStillShow) {
  AppRig rig = builtRig([](ResultBuilder& b) {
    b.node(ResultBuilder::root).OwnSize = 1;  // below the floor of 15
    b.node(ResultBuilder::root).OwnFiles = 1;
    for (int i = 0; i < 1000; ++i) b.add(ResultBuilder::root, "d" + std::to_string(i), 10, 1);
  });
  rig.scan("/r");
  json m = rig.ok("Treemap", "[0,3,false]");
  // The total is 10001 and each item falls below the floor. The files row still shows on its own,
  // and the 1000 folders gather into one other item of 10000.
  ASSERT_EQ(m["Kids"].size(), 2u);
  EXPECT_EQ(m["Kids"][0]["Kind"], "files");
  EXPECT_EQ(m["Kids"][0]["Size"], 1);
  EXPECT_EQ(m["Kids"][1]["Name"], "1,000 smaller items");
  EXPECT_EQ(m["Kids"][1]["Size"], 10000);
}

TEST(AppTreemap, SizeOnDiskDecidesFloorAndSkipsButNotOrder) {
  AppRig rig = builtRig([](ResultBuilder& b) {
    size_t a = b.add(ResultBuilder::root, "sparse", 100000, 1);
    b.node(a).OwnAlloc = 0;  // large, yet takes nothing on disk
    size_t c = b.add(ResultBuilder::root, "small", 10, 1);
    b.node(c).OwnAlloc = 4096;
    size_t d = b.add(ResultBuilder::root, "smaller", 5, 1);
    b.node(d).OwnAlloc = 2;  // below 0.15 % of 4098
  });
  rig.scan("/r");
  // 0.15 % of 100015 bytes gives floor 150, so "small" (10) and "smaller" (5) fall into the other
  // item.
  json bySize = rig.ok("Treemap", "[0,1,false]");  // floor 150
  ASSERT_EQ(bySize["Kids"].size(), 2u);
  EXPECT_EQ(bySize["Kids"][0]["Name"], "sparse");
  EXPECT_EQ(bySize["Kids"][1]["Name"], "2 smaller items");
  json byAlloc = rig.ok("Treemap", "[0,1,true]");  // floor 6 of 4098; sparse measures 0
  ASSERT_EQ(byAlloc["Kids"].size(), 2u);
  EXPECT_EQ(byAlloc["Kids"][0]["Name"], "small");
  EXPECT_EQ(byAlloc["Kids"][1]["Name"], "1 smaller items");
  // The other item reports both figures of what it gathered: size 5 and size on disk 2.
  EXPECT_EQ(byAlloc["Kids"][1]["Size"], 5);
  EXPECT_EQ(byAlloc["Kids"][1]["Alloc"], 2);
}

// A caller other than the page may ask for any depth: a deep chain answers mapMaxDepth levels.
TEST(AppTreemap, DepthIsCapped) {
  AppRig rig = builtRig([](ResultBuilder& b) {
    size_t at = ResultBuilder::root;
    // A single chain of 3 * mapMaxDepth nested folders, each of 100 bytes.
    for (int i = 0; i < 3 * mapMaxDepth; ++i) at = b.add(at, "d" + std::to_string(i), 100, 1);
  });
  rig.scan("/r");
  // Even the largest int64 depth is accepted and capped without an error.
  for (const char* depth : {"9223372036854775807", "100000"}) {
    json m = rig.ok("Treemap", std::string("[0,") + depth + ",false]");
    int64_t levels = 0;
    // Follows the first kid down, counting the levels that have Kids.
    for (const json* n = &m; n->contains("Kids"); n = &(*n)["Kids"][0]) ++levels;
    EXPECT_EQ(levels, mapMaxDepth) << depth;
  }
}

TEST(AppStats, ListsAndDuplicatesAsRecorded) {
  AppRig rig = builtRig([](ResultBuilder& b) {
    b.add(ResultBuilder::root, "a", 1, 1);
    // 30 << 20 is 31457280, as in the expected dump, and each top row gains IsFile true.
    b.r.Top = {{"/r/a/x.iso", 30 << 20, 30 << 20, 0}};
    b.r.Categories = {{"Archives", 1, 30, 30, 30}};
    b.r.Exts = {{".iso", "Disk images (ISO, VHD)", 1, 30, 30, 30, {}}};
    auto d = std::make_shared<DupResult>();
    // 2500 groups are recorded, but Duplicates returns only the first 2000, while Wasted and Files
    // stay the full totals.
    for (int i = 0; i < 2500; ++i) d->Groups.push_back({20 << 20, {"/r/" + std::to_string(i), "/r/b" + std::to_string(i)}});
    d->Wasted = 2500LL * (20 << 20);
    d->Files = 5000;
    d->Checked = 6000;
    b.r.Dupes = d;
  });
  rig.scan("/r");
  json top = rig.ok("TopFiles");
  EXPECT_EQ(top.dump(), R"([{"Path":"/r/a/x.iso","Size":31457280,"Alloc":31457280,"Modified":0,"IsFile":true}])");
  EXPECT_EQ(rig.ok("Categories").dump(), R"([{"Category":"Archives","Files":1,"Size":30,"Alloc":30,"Largest":30}])");
  EXPECT_EQ(rig.ok("Extensions")[0].dump(),
            R"x({"Ext":".iso","Category":"Disk images (ISO, VHD)","Files":1,"Size":30,"Alloc":30,"Largest":30})x");
  // Nothing was recorded for owners or ages, so both lists answer null.
  EXPECT_TRUE(rig.ok("Owners").is_null());
  EXPECT_TRUE(rig.ok("Age").is_null());
  json d = rig.ok("Duplicates");
  EXPECT_EQ(keysOf(d), (std::vector<std::string>{"Groups", "Wasted", "Files", "Checked", "Skipped"}));
  EXPECT_EQ(d["Groups"].size(), 2000u);
  EXPECT_EQ(d["Wasted"], 2500LL * (20 << 20));
  EXPECT_EQ(d["Files"], 5000);
  EXPECT_EQ(keysOf(d["Groups"][0]), (std::vector<std::string>{"Size", "Files", "IsFile"}));
  json s = rig.ok("Summary");
  EXPECT_EQ(s["HasDupes"], true);
  EXPECT_EQ(s["DupWasted"], 2500LL * (20 << 20));

  json c = rig.ok("Cleanup");
  ASSERT_TRUE(c.is_array());
  EXPECT_EQ(c[0]["ID"], "dupes");
  EXPECT_EQ(keysOf(c[0]),
            (std::vector<std::string>{"ID", "Title", "Why", "How", "Size", "Alloc", "Files", "Places", "Paths", "IsFile"}));
  // The cleanup record lists 25 paths, the MaxPaths figure Info reports, each marked as a file.
  EXPECT_EQ(c[0]["Paths"].size(), 25u);
  EXPECT_EQ(c[0]["IsFile"], json(std::vector<bool>(25, true)));
}

TEST(AppStats, ADuplicateSearchWithoutGroupsIsNotNull) {
  // An empty duplicate search still answers an object, with Groups null. Cleanup is null, since it
  // offers nothing to remove.
  AppRig rig = builtRig([](ResultBuilder& b) { b.r.Dupes = std::make_shared<DupResult>(); });
  rig.scan("/r");
  json d = rig.ok("Duplicates");
  ASSERT_TRUE(d.is_object());
  EXPECT_TRUE(d["Groups"].is_null());
  EXPECT_TRUE(rig.ok("Cleanup").is_null());
}

// The age tables as recorded, size and size on disk each in its place.
TEST(AppStats, AgeTablesAsRecorded) {
  AppRig rig = builtRig([](ResultBuilder& b) {
    b.r.Age = {{"Under 30 days", 1, 10, 4096}};
    CatAge images{"Images", {}};
    // Only slot 4 is filled, yet CatAge returns all five age slots, matching Info's five
    // AgeLabels.
    images.Age[4] = {"Over 5 years", 2, 30, 8192};
    b.r.CatAges = {images};
  });
  rig.scan("/r");
  EXPECT_EQ(rig.ok("Age").dump(), R"([{"Label":"Under 30 days","Files":1,"Size":10,"Alloc":4096}])");
  const json ages = rig.ok("CatAge");
  ASSERT_EQ(ages.size(), 1u);
  EXPECT_EQ(ages[0]["Category"], "Images");
  ASSERT_EQ(ages[0]["Age"].size(), 5u);
  EXPECT_EQ(ages[0]["Age"][4].dump(), R"({"Label":"Over 5 years","Files":2,"Size":30,"Alloc":8192})");
}

}  // namespace
}  // namespace fdsa::app
