// Kept files: Files, LargestFiles and Find of App, on trees a test made and on built results.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/files_view.h"
#include "app/find_scan.h"
#include "app/name_query.h"
#include "base/json_out.h"
#include "report/result_builder.h"

namespace fdsa::app {
namespace {

// The identifier of the folder row `name` among the children of folder `id`.
int64_t childID(AppRig& rig, int64_t id, const std::string& name) {
  // Children takes a one-element array holding the folder's identifier, and the first row whose
  // Name matches wins. When no row matches, ADD_FAILURE records a failure without stopping the
  // test, and -1 is returned so that later calls with it answer "unknown folder".
  for (const json& row : rig.ok("Children", "[" + std::to_string(id) + "]"))
    if (row["Name"] == name) return row["ID"].get<int64_t>();
  ADD_FAILURE() << "no folder " << name;
  return -1;
}

// Keeps the rows' order, so comparing against a vector checks both which rows came back and that
// they came largest first.
std::vector<std::string> names(const json& rows) {
  std::vector<std::string> out;
  for (const json& r : rows) out.push_back(r["Name"].get<std::string>());
  return out;
}

// Find takes its query as the only element of an argument array, so the record is wrapped in a
// one-element array before it is sent.
json find(AppRig& rig, const json& query) { return rig.ok("Find", json::array({query}).dump()); }

// A scanned tree: a/ holds three files and a folder, the root one file.
struct Scanned {
  // Members are built in order, so the tree and the rig both exist before the body writes files
  // and scans. big.ISO alone is older (1600000000), which the Before cases depend on.
  fixtures::Tree t;
  AppRig rig;
  int64_t a = -1;
  Scanned() {
    t.file("a/big.ISO", 3000, 1600000000);
    t.file("a/mid.txt", 2000, 1700000000);
    t.file("a/small.jpg", 10, 1700000000);
    t.file("a/sub/inner.txt", 5, 1700000000);
    t.file("top.bin", 100, 1700000000);
    // The scan must end "done" before childID can look up folder a among the children of the root,
    // whose identifier is 0.
    EXPECT_EQ(rig.scan(t.root()).name, "done");
    a = childID(rig, 0, "a");
  }
};

// Files takes [folder, offset] and lists only that folder's own files. sub/inner.txt is not among
// a's rows, and the rows come largest first: 3000, 2000, then 10.
TEST(AppFiles, AFoldersFilesLargestFirstPagedFromAnOffset) {
  Scanned s;
  EXPECT_EQ(s.rig.ok("Summary")["HasFiles"], true);
  const json rows = s.rig.ok("Files", "[" + std::to_string(s.a) + ",0]");
  EXPECT_EQ(names(rows), (std::vector<std::string>{"big.ISO", "mid.txt", "small.jpg"}));
  const json& big = rows[0];
  // The JSON type keeps key order, so this pins the exact order of the keys in a file row, not
  // only which keys are present.
  EXPECT_EQ(keysOf(big), (std::vector<std::string>{"ID",       "Kind",    "Name",     "Path",     "Size",
                                                   "Alloc",    "Files",   "Dirs",     "Newest",   "Skipped",
                                                   "HasKids",  "HasPrev", "PrevSize", "PrevAlloc", "IsFile",
                                                   "Folder",   "Category", "Link",    "HardLink", "CloudOnly",
                                                   "Owner"}));
  EXPECT_EQ(big["Kind"], "file");
  EXPECT_EQ(big["IsFile"], true);
  EXPECT_EQ(big["Path"], s.t.path("a/big.ISO"));
  EXPECT_EQ(big["Size"], 3000);
  EXPECT_EQ(big["Newest"], 1600000000);
  // A file row reports 0 for Files, and Folder gives the identifier of the folder that holds it.
  EXPECT_EQ(big["Files"], 0);
  EXPECT_EQ(big["Folder"], s.a);
  // The category comes from the extension whatever its case, so ".ISO" in capitals still counts as
  // a disk image.
  EXPECT_EQ(big["Category"], "Disk images (ISO, VHD)");
  EXPECT_EQ(rows[1]["Category"], "Documents");
  EXPECT_EQ(big["Link"], false);
  EXPECT_EQ(big["HardLink"], false);

  // Offset 2 skips the two largest and leaves small.jpg. Offset 3 equals the number of files and
  // gives an empty page. The largest int64 offset must also give an empty page rather than wrap
  // when it is added to anything.
  EXPECT_EQ(names(s.rig.ok("Files", "[" + std::to_string(s.a) + ",2]")), std::vector<std::string>{"small.jpg"});
  EXPECT_TRUE(s.rig.ok("Files", "[" + std::to_string(s.a) + ",3]").empty());
  EXPECT_TRUE(s.rig.ok("Files", "[" + std::to_string(s.a) + ",9223372036854775807]").empty());
  // The root's own files are only top.bin; files inside a are not listed at the root.
  EXPECT_EQ(names(s.rig.ok("Files", "[0,0]")), std::vector<std::string>{"top.bin"});
  // An identifier past the end and a negative one both read as an unknown folder. A negative
  // offset has its own message.
  EXPECT_EQ(s.rig.failed("Files", "[99,0]"), "unknown folder");
  EXPECT_EQ(s.rig.failed("Files", "[-1,0]"), "unknown folder");
  EXPECT_EQ(s.rig.failed("Files", "[0,-1]"), "the offset must not be negative");
}

TEST(AppFiles, FindByPartOfTheNameByPatternAndNarrowed) {
  Scanned s;
  struct Case {
    json query;
    std::vector<std::string> rows;
    int64_t size;
  };
  // Each case gives the query, the names expected largest first, and the total Size. Text is
  // matched without regard to case, as a pattern when it holds * or ?, and otherwise as a part of
  // the name. Folders other than the root can match, but only when there is no Category. For "*"
  // with MinSize 100, a (5015), big.ISO, mid.txt and top.bin match, yet Size is 5015+100=5115
  // because a already holds its files. For "a", folder a and small.jpg match, and Size is 5015,
  // not 5025. A null field counts as absent.
  const std::vector<Case> cases{
      {{{"Text", "big"}}, {"big.ISO"}, 3000},
      {{{"Text", "BIG.iso"}}, {"big.ISO"}, 3000},
      {{{"Text", "*.iso"}}, {"big.ISO"}, 3000},
      {{{"Text", "*.TXT"}}, {"mid.txt", "inner.txt"}, 2005},
      {{{"Text", "?id.*"}}, {"mid.txt"}, 2000},
      {{{"Text", "*i*.*t"}}, {"mid.txt", "inner.txt"}, 2005},
      {{{"Text", ".t"}}, {"mid.txt", "inner.txt"}, 2005},
      {{{"Text", "nothing"}}, {}, 0},
      {{{"Text", "big"}, {"Category", "Documents"}}, {}, 0},
      {{{"Text", "t"}, {"Category", "Documents"}}, {"mid.txt", "inner.txt"}, 2005},
      {{{"Text", "*"}, {"MinSize", 100}}, {"a", "big.ISO", "mid.txt", "top.bin"}, 5115},
      {{{"Text", ""}, {"Before", 1650000000}}, {"big.ISO"}, 3000},
      {{{"Text", ""}, {"Before", 1600000001}}, {"big.ISO"}, 3000},
      {{{"Text", ""}, {"Before", 1600000000}}, {}, 0},  // changed at the bound: not before it
      {{{"Text", "s"}, {"Category", nullptr}, {"MinSize", nullptr}}, {"big.ISO", "small.jpg", "sub"}, 3015},
      {{{"Text", "a"}}, {"a", "small.jpg"}, 5015},
  };
  // Count equals the number of rows here only because every case finds fewer rows than fit on one
  // page.
  for (const Case& c : cases) {
    const json r = find(s.rig, c.query);
    EXPECT_EQ(keysOf(r), (std::vector<std::string>{"Count", "Size", "Rows"}));
    EXPECT_EQ(names(r["Rows"]), c.rows) << c.query.dump();
    EXPECT_EQ(r["Count"], c.rows.size()) << c.query.dump();
    EXPECT_EQ(r["Size"], c.size) << c.query.dump();
  }
  // A found folder: its row is a folder's, and what it holds is counted once in the size.
  const json rows = find(s.rig, {{"Text", "s"}})["Rows"];
  EXPECT_EQ(rows[1]["Path"], s.t.path("a/small.jpg"));
  EXPECT_EQ(rows[2]["Kind"], "folder");
  EXPECT_EQ(rows[2]["IsFile"], false);
  EXPECT_EQ(rows[2]["Path"], s.t.path("a/sub"));
  // Files counts what the found folder holds, here only inner.txt.
  EXPECT_EQ(rows[2]["Files"], 1);
}

// With empty Text everything but the root matches, and every nested match adds nothing to Size, so
// Size equals the root's size.
TEST(AppFiles, EmptySearchFindsEverythingOnce) {
  Scanned s;
  const json r = find(s.rig, {{"Text", ""}});
  // Folder a leads because its 5015 bytes are more than any single file.
  EXPECT_EQ(r["Count"], 7);  // five files and two folders
  EXPECT_EQ(r["Size"], s.rig.ok("Summary")["Root"]["Size"]);
  EXPECT_EQ(r["Rows"][0]["Name"], "a");
}

TEST(AppFiles, BadQueriesAreRefusedClearly) {
  Scanned s;
  struct Case {
    std::string args;
    std::string error;
  };
  // Each malformed argument is refused with kind badArgs and names the field and the rule it
  // broke. A well-formed but unknown category is checked separately below and comes back as
  // failed, not badArgs.
  const std::vector<Case> bad{
      {R"(["big"])", "argument 1 of Find must be a record of Text, Category, MinSize and Before"},
      {R"([{}])", "field Text of argument 1 of Find must be a text"},
      {R"([{"Text":1}])", "field Text of argument 1 of Find must be a text"},
      {R"([{"Text":"","MinSize":-1}])", "field MinSize of argument 1 of Find must be a whole number of 0 or more"},
      {R"([{"Text":"","Before":1.5}])", "field Before of argument 1 of Find must be a whole number of 0 or more"},
      {R"([{"Text":"","Category":7}])", "field Category of argument 1 of Find must be a text"},
  };
  for (const Case& c : bad) {
    CallResult r = s.rig.app->call("Find", c.args);
    EXPECT_EQ(r.kind, CallResult::badArgs) << c.args;
    EXPECT_EQ(r.body, c.error) << c.args;
  }
  EXPECT_EQ(s.rig.failed("Find", R"([{"Text":"","Category":"Films"}])"), "unknown category \"Films\"");
}

// Runs of stars and question marks are the shapes that make a naive backtracking matcher take
// exponential time, and each call here is expected to return. 1000 stars match all 7 entries. 500
// "*i" pairs need 500 i's and match nothing. 1000 '?' need names of at least 1000 characters and
// match nothing.
TEST(AppFiles, PatternsOfManyStarsEnd) {
  Scanned s;
  EXPECT_EQ(find(s.rig, {{"Text", std::string(1000, '*')}})["Count"], 7);
  EXPECT_EQ(find(s.rig, {{"Text", std::string(1000, '*') + ".iso"}})["Count"], 1);
  std::string many;
  for (int i = 0; i < 500; ++i) many += "*i";
  EXPECT_EQ(find(s.rig, {{"Text", many}})["Count"], 0);
  EXPECT_EQ(find(s.rig, {{"Text", std::string(1000, '?')}})["Count"], 0);
}

// link and symlink report whether the platform let the test create them, so each block runs only
// when its kind of link exists.
TEST(AppFiles, LinksAndFurtherHardLinksAreFlaggedAndNotCounted) {
  fixtures::Tree t;
  t.file("a/data.bin", 4000);
  const bool hard = t.link("a/data.bin", "b/again.bin");
  const bool soft = t.symlink("data.bin", "a/alias.bin");
  AppRig rig;
  rig.scan(t.root());
  if (hard) {
    // b/again.bin is the second name of a/data.bin. It is listed and flagged HardLink, and
    // although both names match "*.bin", Size stays 4000.
    const json b = rig.ok("Files", "[" + std::to_string(childID(rig, 0, "b")) + ",0]");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0]["HardLink"], true);
    const json found = find(rig, {{"Text", "*.bin"}});
    EXPECT_EQ(found["Size"], 4000);
  }
  if (soft) {
    // The symbolic link is listed as a file row, flagged Link and marked as skipped with the
    // reason "link".
    const json a = rig.ok("Files", "[" + std::to_string(childID(rig, 0, "a")) + ",0]");
    const auto alias = std::find_if(a.begin(), a.end(), [](const json& r) { return r["Name"] == "alias.bin"; });
    ASSERT_NE(alias, a.end());
    EXPECT_EQ((*alias)["Link"], true);
    EXPECT_EQ((*alias)["Skipped"], "link");
  }
  // LargestFiles leaves out links and further hard links, so only a/data.bin remains, with 0 as
  // the offset.
  const json top = rig.ok("LargestFiles", "[0]");
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]["Path"], t.path("a/data.bin"));
}

TEST(AppFiles, OddNamesAreListedAndFoundAsValidJSON) {
  fixtures::Tree t;
  // Skipped on Windows, where these names cannot be created.
  if (fixtures::onWindows) GTEST_SKIP() << "names that Windows refuses";
  const std::vector<std::string> odd{"bad\xff\xfe.txt", "ctl\x01\x1f.txt", "\xe2\x80\xae" "cod.exe", "new\nline.txt",
                                     "\xc3\x89t\xc3\xa9.txt"};
  for (const auto& n : odd) t.file("odd/" + n, 7);
  AppRig rig;
  rig.scan(t.root());
  const int64_t id = childID(rig, 0, "odd");
  // Every odd name must be listed, each row as valid JSON.
  EXPECT_EQ(rig.ok("Files", "[" + std::to_string(id) + ",0]").size(), odd.size());
  EXPECT_EQ(find(rig, {{"Text", "bad"}})["Rows"][0]["Name"], "bad\xef\xbf\xbd\xef\xbf\xbd.txt");
  // The page gets the bytes, to hand them back.
  EXPECT_NE(rig.app->call("Find", R"([{"Text": "bad"}])").body.find(R"("Name":"bad\udcff\udcfe.txt")"),
            std::string::npos);
  // Case folding applies beyond ASCII.
  EXPECT_EQ(find(rig, {{"Text", "\xc3\xa9T\xc3\x89"}})["Count"], 1);  // é and É fold alike
  EXPECT_EQ(find(rig, {{"Text", "\xe2\x80\xae"}})["Count"], 1);
  // Four of the five names end in .txt; the fifth ends in .exe.
  EXPECT_EQ(find(rig, {{"Text", "*.txt"}})["Count"], 4);
}

// A built result of `n` files in one folder and one more elsewhere.
Result manyFiles(size_t n) {
  // Sizes i % 5000 repeat, so a large n gives many equal sizes across 0..4999. The other folder
  // adds lonely.dat (2500, the same size as f2500) and alias.dat, which is large but flagged as a
  // further hard link. finish must run before the result is moved out.
  ResultBuilder b("/r");
  const size_t big = b.add(ResultBuilder::root, "big");
  for (size_t i = 0; i < n; ++i) b.addFile(big, "f" + std::to_string(i) + ".dat", static_cast<int64_t>(i % 5000));
  const size_t other = b.add(ResultBuilder::root, "other");
  b.addFile(other, "lonely.dat", 2500);
  b.addFile(other, "alias.dat", 99999, 0, fileHardLink);
  b.finish();
  return std::move(b.r);
}

// n is one million files in a single folder, to exercise paging and search at scale.
TEST(AppFiles, AFolderOfAMillionFilesPagesAndIsSearched) {
  constexpr size_t n = 1000000;
  AppRig rig([](std::stop_token, std::string_view, Options) -> Expected<Result> { return manyFiles(n); });
  rig.scan("/r");
  const int64_t big = childID(rig, 0, "big");
  // Offset n-10 leaves exactly the 10 smallest files, and the last of them has size 0.
  const json last = rig.ok("Files", "[" + std::to_string(big) + "," + std::to_string(n - 10) + "]");
  EXPECT_EQ(last.size(), 10u);
  EXPECT_EQ(last.back()["Size"], 0);
  const json first = rig.ok("Files", "[" + std::to_string(big) + ",0]");
  EXPECT_EQ(first.size(), fileRows);
  EXPECT_EQ(first[0]["Size"], 4999);

  // A part of a name matches anywhere: f12345 and the ten names f123450 to f123459 give 11.
  const json found = find(rig, {{"Text", "f12345"}});
  EXPECT_EQ(found["Count"], 11);  // f12345 and f123450 to f123459
  const json all = find(rig, {{"Text", "*.dat"}});
  // Find also lists the further hard link, so Count is n+2. Rows are capped at one page, and
  // alias.dat leads because its 99999 bytes are the largest.
  EXPECT_EQ(all["Count"], n + 2);
  EXPECT_EQ(all["Rows"].size(), fileRows);
  EXPECT_EQ(all["Rows"][0]["Name"], "alias.dat");

  // Every counted file, largest first, page after page, with equal sizes in a fixed order.
  int64_t prev = INT64_MAX;
  size_t seen = 0;
  // Pages are read in rising offsets and prev carries over between them, so sizes must never rise
  // from one page to the next. No row may be a further hard link.
  for (int64_t offset : {0, 1000, 500000, 999000}) {
    const json page = rig.ok("LargestFiles", "[" + std::to_string(offset) + "]");
    EXPECT_EQ(page.size(), fileRows);
    for (const json& r : page) {
      EXPECT_LE(r["Size"].get<int64_t>(), prev);
      prev = r["Size"].get<int64_t>();
      EXPECT_EQ(r["HardLink"], false);
    }
    seen += page.size();
  }
  // The n files in big plus lonely.dat make n+1 counted files, because alias.dat is left out.
  // Offset 1000000 therefore leaves one row, and offset 1000001 leaves none.
  EXPECT_EQ(rig.ok("LargestFiles", "[1000000]").size(), 1u);  // n + 1 counted files
  EXPECT_TRUE(rig.ok("LargestFiles", "[1000001]").empty());
  EXPECT_EQ(rig.failed("LargestFiles", "[-5]"), "the offset must not be negative");
}

TEST(AppFiles, AQueryDuringAScanAnswersOnTheLastResult) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  int scans = 0;
  // The first scan returns 10 files at once. The second blocks until release is set, which holds
  // that scan open while Find is asked. Every scan must have been started with KeepFiles.
  AppRig rig([&](std::stop_token, std::string_view, Options o) -> Expected<Result> {
    EXPECT_TRUE(o.KeepFiles);
    if (++scans == 1) return manyFiles(10);
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return release; });
    return manyFiles(20);
  });
  // Before any result exists, Find fails rather than answering empty.
  CallResult before = rig.app->call("Find", R"([{"Text":""}])");
  EXPECT_EQ(before.kind, CallResult::failed);
  EXPECT_EQ(before.body, "no scan yet");
  rig.scan("/r");
  // This starts the second scan without waiting for it to end.
  rig.ok("StartScan", R"(["/r", null])");
  // The blocked scan does not replace the first result: "f" matches only f0..f9 of the first
  // result.
  EXPECT_EQ(find(rig, {{"Text", "f"}})["Count"], 10);
  {
    // release is set under the mutex, so the waiting predicate cannot miss it; notify then wakes
    // the scan.
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  // The second scan's end event must arrive before its 20-file result can answer.
  rig.host.waitEnd(2);
  EXPECT_EQ(find(rig, {{"Text", "f"}})["Count"], 20);
}

TEST(AppFiles, ANewerSearchEndsTheRunningOneOnEveryThread) {
  // A Current is assembled by hand, with the index built from the result's root, so findJSON can
  // be called without an App.
  Current cur;
  cur.res = manyFiles(200000);
  cur.idx = *FolderIndex::build(cur.res.Root);
  FindQuery q;
  q.Text = "f";
  for (unsigned workers : {1u, 4u}) {
    std::atomic<int> asked{0};
    // The stop callback answers false on its first call and true after that, so the search is told
    // to stop at its second check. It must then fail with that message on one thread and on four.
    auto r = findJSON(cur, q, [&] { return asked.fetch_add(1) > 0; }, nullptr, workers);
    ASSERT_FALSE(r) << workers;
    EXPECT_EQ(r.error().text, "a newer search replaced this one");
    // The same query with a callback that never stops must succeed, so the failure above came from
    // the stop request alone.
    EXPECT_TRUE(findJSON(cur, q, [] { return false; }, nullptr, workers));
  }
}

// A built result of folders nested at random (some names alike, some not ASCII), each with a few
// files of repeated sizes, links and further hard links among them.
Result nestedFolders(size_t folders, bool packNames = false) {
  // The fixed seed gives the same tree on every run. Folders 1 to 3 sit under the root, and later
  // ones take a parent picked by rng() % i, that is among the earlier ones. The suffix i % 7 makes
  // names repeat.
  static const char* const folderNames[] = {"Photos", "photos 2", "src", "Caf\xc3\xa9", "d1", "D12", "x"};
  static const char* const fileNames[] = {"a.jpg", "B.JPG", "notes.txt", "\xc3\x89t\xc3\xa9.txt", "d1.bin",
                                          "x", "movie.mp4", "bad\xff.jpg", "\xe2\x84\xaa" "elvin.TXT",
                                          "Quarterly report of the photos (copy).JPG", "notes of the d1 Caf\xc3\xa9.txt"};
  ResultBuilder b("/r");
  b.packNames = packNames;
  std::mt19937 rng(11);
  for (size_t i = 1; i < folders; ++i) {
    const size_t parent = i < 4 ? ResultBuilder::root : rng() % i;
    const std::string name = folderNames[rng() % std::size(folderNames)] + std::to_string(i % 7);
    const size_t id = b.add(parent, name, 0, 0, 1500000000 + static_cast<int64_t>(rng() % 300000000));
    // Each folder gets 0 to 6 files, each prefixed with its count k. rng() % 11 is drawn first, so
    // about one file in 11 is a further hard link, and only the rest may become links. Sizes are
    // multiples of 1000 below 40000, so equal sizes are common.
    for (size_t k = rng() % 7; k > 0; --k) {
      const uint8_t flags = rng() % 11 == 0 ? fileHardLink : rng() % 13 == 0 ? fileLink : 0;
      const std::string file = fileNames[rng() % std::size(fileNames)];
      b.addFile(id, std::to_string(k) + file, static_cast<int64_t>(rng() % 40) * 1000,
                1500000000 + static_cast<int64_t>(rng() % 300000000), flags, categoryCodeOf(file));
    }
  }
  b.finish();
  return std::move(b.r);
}

// What the search must answer, worked out the plain way: each match on its own, its size added
// unless a found folder above it (or its own folder, for a file) holds it already.
struct Want {
  int64_t count = 0, size = 0;
  std::vector<int64_t> sizes;  // of every match, larger first
};
// The expected answer, worked out the plain way: a folder from id 1 up (never the root) matches
// only with no Category. An entry is kept when its size is at least MinSize and, with Before set,
// its time is nonzero and strictly before it. A match always adds to count and sizes. Its size is
// added only when no found folder contains it, and for a file only when it is counted, which
// leaves out links and further hard links.
Want lookedForOneByOne(const Current& cur, const FindQuery& q) {
  const NameQuery name(q.Text);
  std::u32string scratch;
  auto keep = [&](int64_t size, int64_t modified) {
    return size >= q.MinSize && (q.Before == 0 || (modified != 0 && modified < q.Before));
  };
  std::set<const Node*> found;
  for (int64_t id = 1; id < cur.idx.size(); ++id) {
    const Node* n = cur.idx.node(id);
    if (q.Category.empty() && keep(n->Size, n->Newest) && name.matchesFolded(n->Name, scratch)) found.insert(n);
  }
  // within checks the given node and every folder above it, up to the root.
  auto within = [&](const Node* n) {
    for (; n; n = n->Parent)
      if (found.count(n)) return true;
    return false;
  };
  Want e;
  for (int64_t id = 0; id < cur.idx.size(); ++id) {
    const Node* n = cur.idx.node(id);
    if (found.count(n)) {
      ++e.count, e.sizes.push_back(n->Size);
      if (!within(n->Parent)) e.size += n->Size;
    }
    for (const File& f : n->FileRecs) {
      if (!q.Category.empty() && categoryName(f.category) != q.Category) continue;
      if (!keep(f.Size, f.Modified) || !name.matchesFolded(f.Name(), scratch)) continue;
      ++e.count, e.sizes.push_back(f.Size);
      if (f.counted() && !within(n)) e.size += f.Size;
    }
  }
  std::sort(e.sizes.begin(), e.sizes.end(), std::greater<>());
  return e;
}

// Three results are compared: a random tree, a million-style flat folder at 5000 files, and the
// random tree with packed names.
TEST(AppFiles, EveryNumberOfThreadsFindsWhatOneByOneFinds) {
  std::vector<Current> results(3);
  results[0].res = nestedFolders(3000);
  results[1].res = manyFiles(5000);
  results[2].res = nestedFolders(3000, true);  // names streamed from their runs, with the order
  // The fields are Text, Category, MinSize and Before, in that order, and the queries mix parts of
  // names, patterns, non-ASCII text, size, date and category filters.
  std::vector<FindQuery> queries{{"", "", 0, 0},          {"1", "", 0, 0},      {"PHOTOS", "", 0, 0},
                                 {"d1", "", 0, 0},        {"*.jpg", "", 0, 0},  {"?a.*", "", 0, 0},
                                 {"\xc3\xa9", "", 0, 0},  {"*", "", 20000, 0}, {"", "", 0, 1650000000},
                                 {"t", "Documents", 0, 0}, {"x", "", 0, 0},      {"nothing at all", "", 0, 0},
                                 {"kelvin", "", 0, 0},    {"*ELV*.t?t", "", 0, 0}, {"otes", "", 5000, 0},
                                 {"a.j", "", 0, 1650000000}, {"Caf\xc3\xa9", "", 0, 0},
                                 {"report of the photos", "", 0, 0}, {"(COPY).jpg", "", 10000, 0},
                                 {"*report*", "", 0, 1650000000}, {"of the d1", "", 0, 0}};
  for (Current& cur : results) {
    cur.idx = *FolderIndex::build(cur.res.Root);
    // Without the names' pair bits, then with them.
    for (bool indexed : {false, true}) {
    if (indexed) {
      cur.order.set(FileOrder::build(cur.idx));
      // The result built as a scan file opens has each folder's names in a run; the others none.
      size_t runs = 0;
      for (int64_t id = 0; id < cur.idx.size(); ++id) runs += !cur.order.get()->run(static_cast<size_t>(id)).empty();
      // Only the result built with packNames has runs of names.
      EXPECT_EQ(runs > 0, &cur == &results[2]);
    }
    for (const FindQuery& q : queries) {
      Want e = lookedForOneByOne(cur, q);
      auto one = findJSON(cur, q, {}, nullptr, 1);
      ASSERT_TRUE(one) << q.Text;
      const json r = parsePage(*one);
      EXPECT_EQ(r["Count"], e.count) << q.Text;
      EXPECT_EQ(r["Size"], e.size) << q.Text;
      std::vector<int64_t> sizes;
      for (const json& row : r["Rows"]) sizes.push_back(row["Size"].get<int64_t>());
      // Only the first page of sizes comes back, so the expected sizes are cut to fileRows before
      // the comparison.
      e.sizes.resize(std::min(e.sizes.size(), fileRows));
      EXPECT_EQ(sizes, e.sizes) << q.Text;
      // Any number of worker threads, including more than there are folders, must give output
      // identical byte for byte to one thread.
      for (unsigned workers : {2u, 3u, 8u, 64u}) {
        auto many = findJSON(cur, q, {}, nullptr, workers);
        ASSERT_TRUE(many) << q.Text;
        EXPECT_EQ(*many, *one) << q.Text << " on " << workers << " threads";
      }
      // Names read a word at a time find what 16 bytes at a time find.
      if (q.Category.empty()) {
        NameQuery name(q.Text);
        name.useVectors(false);
        const FindFilter filter{.minSize = q.MinSize, .before = q.Before};
        auto scalar = findIn(cur, name, filter, fileRows, 1, {});
        ASSERT_TRUE(scalar) << q.Text;
        EXPECT_EQ(scalar->count, e.count) << q.Text << ", a word at a time";
        EXPECT_EQ(scalar->size, e.size) << q.Text << ", a word at a time";
      }
    }
    }
  }
}

// A last change filter keeps only what has a known date: an empty folder, a link not followed and
// a file without a time are neither old nor new.
TEST(AppFiles, DateFilterLeavesOutWhatHasNoDate) {
  // Three cases have no date: an empty folder, a folder marked as a link, and a file whose time is
  // 0. They match no Before filter, high or low. dated does match, because of old.bin.
  ResultBuilder b("/r");
  b.add(ResultBuilder::root, "empty");
  const size_t link = b.add(ResultBuilder::root, "elsewhere");
  const size_t dated = b.add(ResultBuilder::root, "dated");
  b.addFile(dated, "old.bin", 100, 1600000000);
  b.addFile(dated, "undated.bin", 50, 0);
  b.node(link).State = FolderState::Link;
  Current cur;
  cur.res = std::move(b.finish());
  cur.idx = *FolderIndex::build(cur.res.Root);
  for (int64_t before : {int64_t{1700000000}, int64_t{4000000000}}) {
    const json r = parsePage(*findJSON(cur, {"", "", 0, before}, {}, nullptr));
    EXPECT_EQ(names(r["Rows"]), (std::vector<std::string>{"dated", "old.bin"})) << before;
  }
  // With no date filter all five entries are found: three folders and two files.
  EXPECT_EQ(parsePage(*findJSON(cur, {"", "", 0, 0}, {}, nullptr))["Count"], 5) << "without a date filter, all";
}

// Every page of the largest files, at every offset, is the matching slice of one full sort of the
// counted files (equal sizes in tree order, as the search has them), whether the order is worked
// out yet or not; and the files the search lists, those counted, come in that same order.
TEST(AppFiles, LargestFilesPagesAreSlicesOfOneFullSortAtEveryOffset) {
  // In manyFiles(3000), f2500 in big and lonely.dat in other share size 2500, so tree order
  // decides which of them comes first.
  std::vector<Current> results(2);
  results[0].res = nestedFolders(400);
  results[1].res = manyFiles(3000);  // f2500 and lonely.dat: equal sizes in two folders
  for (Current& cur : results) {
    cur.idx = *FolderIndex::build(cur.res.Root);
    // The expected sort is built from counted files in folder order, then in each folder's record
    // order. Names pass through the page's JSON encoding and parsePage so that odd bytes compare
    // the way the pages show them.
    std::vector<std::pair<int64_t, std::string>> want;  // folder and name
    std::vector<int64_t> sizes;
    for (int64_t id = 0; id < cur.idx.size(); ++id)
      for (const File& f : cur.idx.node(id)->FileRecs)
        if (f.counted()) want.emplace_back(id, parsePage(jsonString(f.Name(), pageJson))), sizes.push_back(f.Size);
    std::vector<size_t> at(want.size());
    for (size_t k = 0; k < at.size(); ++k) at[k] = k;
    // stable_sort on size alone keeps tree order among equal sizes. That is the order LargestFiles
    // must follow.
    std::stable_sort(at.begin(), at.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    auto page = [&](size_t offset, size_t rows) {
      std::vector<std::pair<int64_t, std::string>> got;
      for (const json& r : parsePage(*largestJSON(cur, static_cast<int64_t>(offset), rows)))
        got.emplace_back(r["Folder"].get<int64_t>(), r["Name"].get<std::string>());
      return got;
    };
    for (bool ordered : {false, true}) {
      if (ordered) {
        cur.order.set(FileOrder::build(cur.idx));
        ASSERT_EQ(cur.order.get()->size(), want.size());
      }
      // Offsets run one past the end, so pages that come back short or empty are checked too. Each
      // page asks for 7 rows.
      for (size_t offset = 0; offset <= want.size() + 1; ++offset) {
        std::vector<std::pair<int64_t, std::string>> slice;
        for (size_t k = offset; k < std::min(want.size(), offset + 7); ++k) slice.push_back(want[at[k]]);
        ASSERT_EQ(page(offset, 7), slice) << "offset " << offset << (ordered ? ", ordered" : "");
      }
    }
    // Find's rows that are plain counted files must come back in the same order as the start of
    // LargestFiles. Rows are capped at one page, so only that many are compared.
    std::vector<std::pair<int64_t, std::string>> found;
    const json all = parsePage(*findJSON(cur, {}, {}, nullptr, 1));
    for (const json& r : all["Rows"])
      if (r["IsFile"] == true && r["Link"] == false && r["HardLink"] == false)
        found.emplace_back(r["Folder"].get<int64_t>(), r["Name"].get<std::string>());
    EXPECT_EQ(page(0, found.size()), found);
  }
}

TEST(AppFiles, ResultsWithoutKeptFilesSaySo) {
  // The result has a folder but no file records, so it is treated as a scan that kept no files.
  AppRig rig([](std::stop_token, std::string_view, Options) -> Expected<Result> {
    ResultBuilder b("/r");
    b.add(ResultBuilder::root, "a", 10, 1);
    b.finish();
    return std::move(b.r);
  });
  rig.scan("/r");
  // Each of the three file views refuses with the same reason, and Summary reports HasFiles as
  // false.
  EXPECT_EQ(rig.failed("Files", "[0,0]"), "this scan kept no files");
  EXPECT_EQ(rig.failed("Find", R"([{"Text":"a"}])"), "this scan kept no files");
  EXPECT_EQ(rig.failed("LargestFiles", "[0]"), "this scan kept no files");
  EXPECT_EQ(rig.ok("Summary")["HasFiles"], false);
}

}  // namespace
}  // namespace fdsa::app
