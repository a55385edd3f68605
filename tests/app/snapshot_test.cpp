// Saved scans: the record's rules, file names, the store on a real disk, and damaged or hostile
// files, which must fail to load with a clear text and stay out of the list.
#include "app/snapshot.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/snapgzip.h"
#include "app/snapkey.h"
#include "base/utf8.h"
#include "fixtures/os.h"
#include "fixtures/tree.h"
#include "report/result_builder.h"

namespace fdsa::app {
namespace {

namespace fs = std::filesystem;
using fixtures::native;

constexpr int64_t MiB = 1 << 20;

std::chrono::system_clock::time_point at(int64_t unixSeconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
}

// A scan root (a real folder, since roots are cleaned against the disk's form) with some folders.
struct Scan {
  explicit Scan(std::string root, int64_t started = 1772874300) : b(std::move(root)) {
    b.r.Started = at(started) + std::chrono::milliseconds(250);
  }
  ResultBuilder b;
};

Result& sample(Scan& s) {
  size_t a = s.b.add(ResultBuilder::root, "Ann", 3 * MiB, 3);
  s.b.add(a, "Music", 5 * MiB, 7);
  s.b.add(a, "Small", 900 * 1024, 1);  // below 1 MiB: left out
  s.b.add(ResultBuilder::root, "Bob", MiB, 1);  // exactly 1 MiB: kept
  s.b.add(ResultBuilder::root, "Tiny", MiB - 1, 1);
  return s.b.finish();
}

// A key as the platform writes it: its separator, and lower case where paths ignore case.
std::string sep(std::string rel) {
  rel = fixtures::local(std::move(rel));
  if constexpr (fixtures::onWindows)
    for (char& c : rel) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return rel;
}

std::string gzipOf(std::string_view text) { return *gzipText(text); }

using fixtures::writeBytes;

std::string localText(std::chrono::system_clock::time_point t, const char* format) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  char buf[64];
  std::strftime(buf, sizeof buf, format, std::localtime(&tt));
  return buf;
}

TEST(Snapshot, RecordKeepsTheRulesOfSizeAndDepth) {
  Scan s("/data");
  const snapshot snap = makeSnapshot(sample(s));
  EXPECT_EQ(snap.Tool, "Ferncove Disk Space Analyzer");
  EXPECT_EQ(snap.Version, "1.1.0");
  EXPECT_EQ(snap.Root, "/data");
  EXPECT_EQ(snap.Size, 3 * MiB + 5 * MiB + 900 * 1024 + MiB + MiB - 1);
  EXPECT_EQ(snap.Files, 13);
  EXPECT_EQ(snap.Dirs, 5);
  ASSERT_NE(snap.find(""), nullptr);
  EXPECT_EQ(snap.find("")->Size, snap.Size);
  ASSERT_NE(snap.find(sep("Ann")), nullptr);
  EXPECT_EQ(snap.find(sep("Ann"))->Files, 11);
  ASSERT_NE(snap.find(sep("Ann/Music")), nullptr);
  EXPECT_EQ(snap.find(sep("Ann/Music"))->Size, 5 * MiB);
  EXPECT_NE(snap.find(sep("Bob")), nullptr);
  EXPECT_EQ(snap.find(sep("Ann/Small")), nullptr);
  EXPECT_EQ(snap.find(sep("Tiny")), nullptr);
  EXPECT_EQ(snap.Folders.size(), 4u);
}

TEST(Snapshot, TheRootIsKeptWhateverItsSize) {
  Scan s("/empty");
  s.b.add(ResultBuilder::root, "a", 10, 1);
  const snapshot snap = makeSnapshot(s.b.finish());
  ASSERT_EQ(snap.Folders.size(), 1u);
  EXPECT_EQ(snap.find("")->Size, 10);
}

TEST(Snapshot, EntriesStopAtDepthEight) {
  Scan s("/deep");
  size_t at = ResultBuilder::root;
  std::string key;
  std::vector<std::string> keys;
  for (int depth = 1; depth <= 12; ++depth) {
    at = s.b.add(at, "d" + std::to_string(depth), 2 * MiB, 1);
    key += (key.empty() ? "" : std::string(1, fixtures::sep)) + "d" + std::to_string(depth);
    keys.push_back(key);
  }
  const snapshot snap = makeSnapshot(s.b.finish());
  for (int depth = 1; depth <= 12; ++depth)
    EXPECT_EQ(snap.find(keys[depth - 1]) != nullptr, depth <= 8) << "depth " << depth;
}

TEST(Snapshot, MoreThanFiftyThousandKeepsTheRootAndTheLargest) {
  Scan s("/many");
  const int n = 50010;
  for (int i = 0; i < n; ++i) s.b.add(ResultBuilder::root, "f" + std::to_string(i), MiB + i, 1);
  const snapshot snap = makeSnapshot(s.b.finish());
  EXPECT_EQ(snap.Folders.size(), snapMaxEntries);
  EXPECT_NE(snap.find(""), nullptr);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(snap.find("f" + std::to_string(i)), nullptr) << i;
  for (int i = 11; i < n; i += 997) EXPECT_NE(snap.find("f" + std::to_string(i)), nullptr) << i;
  EXPECT_NE(snap.find("f" + std::to_string(n - 1)), nullptr);
}

TEST(Snapshot, FolderKeys) {
  struct Case {
    std::string root, folder, key;
  };
  std::vector<Case> cases;
  if constexpr (fixtures::onWindows) {
    cases = {{"C:\\Users", "C:\\Users\\Ann\\Music", "ann\\music"},
             {"C:\\Users", "C:\\Users", ""},
             {"c:\\users\\", "C:\\USERS\\Ann\\", "ann"},
             {"C:\\", "C:\\Windows", "windows"},
             {"D:\\x", "C:\\x\\y", "c:\\x\\y"}};
  } else {
    cases = {{"/home", "/home/Ann/Music", "Ann/Music"},
             {"/home", "/home", ""},
             {"/home/", "/home/Ann/", "Ann"},
             {"/", "/usr/Lib", "usr/Lib"},
             {"/srv", "/home/x", "home/x"}};
  }
  for (const Case& c : cases) EXPECT_EQ(relKey(c.root, c.folder), c.key) << c.root << " " << c.folder;
}

TEST(Snapshot, NodeKeysAgreeWithPathKeys) {
  fixtures::Tree t;
  Scan s(t.root());
  Result& r = sample(s);
  std::vector<const Node*> stack{r.Root};
  int seen = 0;
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    EXPECT_EQ(nodeKey(*n), relKey(r.RootPath, n->Path()));
    ++seen;
    for (const Node* c : n->Children) stack.push_back(c);
  }
  EXPECT_EQ(seen, 6);
}

TEST(Snapshot, FileNameIsTheLocalStartTime) {
  for (int64_t t : {int64_t{1772874300}, int64_t{946684799}, int64_t{1700000000}}) {
    const auto when = at(t) + std::chrono::milliseconds(999);
    EXPECT_EQ(snapFileName(when), localText(when, "%Y%m%d-%H%M%S") + ".json.gz");
  }
}

TEST(Snapshot, InfoShowsTheLocalStartTime) {
  snapshot s;
  s.started = at(1772874300);
  s.Size = 5;
  s.Alloc = 6;
  s.Files = 7;
  const SnapInfo info = snapInfo(s, "x.json.gz");
  std::string want = localText(s.started, "%d %b %Y %H:%M");
  if (want[0] == '0') want.erase(0, 1);
  EXPECT_EQ(info.When, want);
  EXPECT_EQ(info.ID, "x.json.gz");
  EXPECT_EQ(info.Files, 7);
}

TEST(Snapshot, NamesThatAreRefused) {
  for (std::string_view bad : {"a/b.json.gz", "a\\b.json.gz", "c:x.json.gz", "x.json", "", ".json.g",
                               "20260101-101010.json.gz/", "..\\..\\x.json.gz"})
    EXPECT_FALSE(validSnapID(bad)) << bad;
  EXPECT_TRUE(validSnapID("20260101-101010.json.gz"));
  fixtures::Tree t;
  SnapStore store(t.root());
  for (std::string_view bad : {"../x.json.gz", "a\\b.json.gz", "c:x.json.gz", "x.json"}) {
    auto r = store.load(t.root(), bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().text, "bad saved scan name");
  }
}

struct StoreTest : ::testing::Test {
  fixtures::Tree data;   // the local data folder
  fixtures::Tree roots;  // the scanned roots
  SnapStore store{data.root()};

  std::string save(Scan& s) {
    auto id = store.save(sample(s));
    EXPECT_TRUE(id) << (id ? "" : id.error().text);
    return id ? *id : "";
  }
};

TEST_F(StoreTest, RoundTrip) {
  Scan s(roots.root());
  const std::string id = save(s);
  EXPECT_EQ(id, snapFileName(s.b.r.Started));
  const std::string dir = *store.dirOf(roots.root());
  EXPECT_TRUE(fs::is_regular_file(native(dir + fixtures::sep + id)));
  EXPECT_EQ(fs::path(native(dir)).parent_path().parent_path(),
            fs::path(native(data.root())) / "Ferncove Disk Space Analyzer");
  EXPECT_EQ(fs::path(native(dir)).filename().string().size(), 12u);
  // Nothing but the saved scan remains in the folder: the temporary file was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(native(dir)), fs::directory_iterator()), 1);

  auto loaded = store.load(roots.root(), id);
  ASSERT_TRUE(loaded) << loaded.error().text;
  const snapshot want = makeSnapshot(s.b.r);
  EXPECT_EQ((*loaded)->Root, want.Root);
  EXPECT_EQ((*loaded)->Time, want.Time);
  EXPECT_EQ((*loaded)->started, s.b.r.Started);
  EXPECT_EQ((*loaded)->Size, want.Size);
  EXPECT_EQ((*loaded)->Alloc, want.Alloc);
  EXPECT_EQ((*loaded)->Files, want.Files);
  EXPECT_EQ((*loaded)->Dirs, want.Dirs);
  ASSERT_EQ((*loaded)->Folders.size(), want.Folders.size());
  for (const auto& [k, f] : want.Folders) {
    const SnapFolder* got = (*loaded)->find(k);
    ASSERT_NE(got, nullptr) << k;
    EXPECT_EQ(got->Size, f.Size);
    EXPECT_EQ(got->Alloc, f.Alloc);
    EXPECT_EQ(got->Files, f.Files);
  }
}

TEST_F(StoreTest, OddNamesSurviveTheRoundTrip) {
  Scan s(roots.root());
  s.b.add(ResultBuilder::root, "quote\" back\\slash \xC3\xA9 tab\t", 2 * MiB, 1);
  const std::string id = *store.save(s.b.finish());
  auto loaded = store.load(roots.root(), id);
  ASSERT_TRUE(loaded) << loaded.error().text;
  EXPECT_NE((*loaded)->find(nodeKey(*s.b.r.Root->Children[0])), nullptr);
}

TEST_F(StoreTest, KeepsTheNewestTwentyAndListsNewestFirst) {
  std::vector<std::string> ids;
  for (int i = 0; i < 21; ++i) {
    Scan s(roots.root(), 1772874300 + i * 61);
    ids.push_back(save(s));
  }
  auto listed = store.listIDs(roots.root());
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, std::vector<std::string>(ids.begin() + 1, ids.end()));

  const std::vector<SnapInfo> infos = store.list(roots.root(), ids.back());
  ASSERT_EQ(infos.size(), 19u);
  EXPECT_EQ(infos.front().ID, ids[19]);
  EXPECT_EQ(infos.back().ID, ids[1]);
}

TEST_F(StoreTest, TheSameSecondGetsTheNextName) {
  Scan a(roots.root()), b(roots.root()), c(roots.root()), later(roots.root(), 1772874301);
  const std::string first = snapFileName(a.b.r.Started);
  const std::string stem = first.substr(0, first.size() - 8);
  const std::vector<std::string> ids{save(a), save(b), save(c), save(later)};
  EXPECT_EQ(ids, (std::vector<std::string>{first, stem + "_02.json.gz", stem + "_03.json.gz",
                                           snapFileName(later.b.r.Started)}));
  EXPECT_EQ(*store.listIDs(roots.root()), ids);  // in the order they were saved
  const std::vector<SnapInfo> listed = store.list(roots.root());
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[1].ID, ids[2]);
}

// Every name the disk can hold (bytes that are not UTF-8 included) finds its saved self.
TEST_F(StoreTest, EveryNameFindsItsSavedSelf) {
  const std::vector<std::string> names{"bad\xFFname", "\xC3", "100%", "%41", "\xED\xA0\x80", "caf\xC3\xA9"};
  Scan s(roots.root());
  for (const std::string& n : names) s.b.add(ResultBuilder::root, n, 2 * MiB, 1);
  Result& r = s.b.finish();
  auto loaded = store.load(roots.root(), *store.save(r));
  ASSERT_TRUE(loaded) << loaded.error().text;
  EXPECT_EQ((*loaded)->Folders.size(), names.size() + 1);
  for (const Node* c : r.Root->Children) EXPECT_NE((*loaded)->find(nodeKey(*c)), nullptr) << c->Name;
}

TEST(SnapText, RoundTripsEveryByteString) {
  const std::string nul("\0x", 2);
  for (const std::string& raw : {std::string(), std::string("plain"), std::string("100%"), std::string("bad\xFF"),
                                 std::string("\xC3"), std::string("\xF4\x90\x80\x80"), nul, std::string("%00")}) {
    const std::string text = snapText(raw);
    EXPECT_EQ(validUTF8(text), text) << raw;
    EXPECT_EQ(*snapTextBack(text), raw);
  }
  EXPECT_EQ(snapText("100%"), "100%");  // valid text is written as it is
  EXPECT_EQ(snapText("bad\xFF%"), std::string("\0bad%FF%25", 10));
  EXPECT_FALSE(snapTextBack(std::string("\0%4", 3)));
  EXPECT_FALSE(snapTextBack(std::string("\0%zz", 4)));
}

TEST_F(StoreTest, ASavedScanOfAnotherFolderIsRefused) {
  fixtures::Tree other;
  Scan s(other.root());
  const std::string id = *store.save(sample(s));
  const std::string dir = *store.dirOf(roots.root());
  fs::create_directories(native(dir));
  fs::copy_file(native(*store.dirOf(other.root()) + fixtures::sep + id), native(dir + fixtures::sep + id));
  auto r = store.load(roots.root(), id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "cannot read saved scan " + id + ": bad saved scan: it is of another folder");
  EXPECT_TRUE(store.list(roots.root()).empty());
  EXPECT_EQ(store.list(other.root()).size(), 1u);
}

TEST(SnapTime, DatesTheClockCannotHoldAreRefused) {
  const struct {
    const char* time;
    bool ok;
  } cases[] = {
      {"0000-01-01T00:00:00Z", false}, {"1677-09-21T00:00:00Z", false}, {"1677-09-22T00:00:00Z", true},
      {"1970-01-01T00:00:00Z", true},  {"2262-04-11T00:00:00Z", true},  {"2262-04-12T00:00:00Z", false},
      {"2262-04-11T23:00:00-01:00", false}, {"9999-12-31T23:59:59.999999999Z", false},
  };
  for (const auto& c : cases) {
    auto s = parseSnapshot(std::string("{\"Time\":\"") + c.time + "\",\"Folders\":{}}");
    EXPECT_EQ(bool(s), c.ok) << c.time;
    if (!s) {
      EXPECT_EQ(s.error().text, std::string("a time out of range: ") + c.time);
    }
  }
}

// Listing reads only the head of each file: a saved scan whose folders are damaged is listed, and
// the damage shows when it is compared with.
TEST_F(StoreTest, ListingReadsOnlyTheHead) {
  const std::string dir = *store.dirOf(roots.root());
  fs::create_directories(native(dir));
  const std::string root = nlohmann::json(roots.root()).dump();
  const std::string head = "{\"Root\":" + root + ",\"Time\":\"2026-01-01T00:00:00Z\",\"Size\":7,\"Folders\":{";
  writeBytes(dir + fixtures::sep + "20260101-000000.json.gz", gzipOf(head + std::string(8 << 20, '[')));
  const std::vector<SnapInfo> listed = store.list(roots.root());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Size, 7);
  auto r = store.load(roots.root(), "20260101-000000.json.gz");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find(": bad saved scan: "), std::string::npos) << r.error().text;
}

TEST_F(StoreTest, LeftoversOfAKilledSaveArePruned) {
  const std::string dir = *store.dirOf(roots.root());
  fs::create_directories(native(dir));
  const std::vector<std::string> old{".0123abcd.tmp-fdsa", "20260101-000000.json.gz.tmp-89abcdef"};
  for (const std::string& n : old) {
    writeBytes(dir + fixtures::sep + n, "half");
    fs::last_write_time(native(dir + fixtures::sep + n), fs::file_time_type::clock::now() - std::chrono::hours(2));
  }
  writeBytes(dir + fixtures::sep + ".fedcba98.tmp-fdsa", "another save, running now");
  Scan s(roots.root());
  const std::string id = save(s);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(native(dir))) names.push_back(fixtures::utf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".fedcba98.tmp-fdsa", id}));
}

TEST_F(StoreTest, WaysOfWritingOneRootShareItsFolder) {
  const std::string root = roots.root();
  const std::string dir = *store.dirOf(root);
  for (std::string other : {root + fixtures::sep, root + fixtures::sep + "." + fixtures::sep,
                            root + fixtures::sep + fixtures::sep})
    EXPECT_EQ(*store.dirOf(other), dir) << other;
  if constexpr (fixtures::onWindows) {
    EXPECT_EQ(*store.dirOf("C:\\Users"), *store.dirOf("c:\\users\\"));
  } else {
    EXPECT_NE(*store.dirOf("/home/Ann"), *store.dirOf("/home/ann"));  // Linux names keep their case
  }
  EXPECT_NE(*store.dirOf(root + fixtures::sep + "x"), dir);
}

TEST_F(StoreTest, TheOlderProgramFolderMovesOnce) {
  const std::string older = data.path("Ferncove Scan/Scans/abcdefabcdef");
  data.file("Ferncove Scan/Scans/abcdefabcdef/20250101-000000.json.gz", 3);
  SnapStore fresh(data.root());
  const std::string base = fresh.base();
  EXPECT_TRUE(fs::exists(native(base + fixtures::sep + "abcdefabcdef" + fixtures::sep + "20250101-000000.json.gz")));
  EXPECT_FALSE(fs::exists(native(data.path("Ferncove Scan"))));

  // With the program folder present an older one stays where it is.
  data.file("Ferncove Scan/keep.txt", 1);
  SnapStore again(data.root());
  again.base();
  EXPECT_TRUE(fs::exists(native(data.path("Ferncove Scan/keep.txt"))));
}

TEST_F(StoreTest, ForgetRemovesEveryRoot) {
  EXPECT_TRUE(store.forgetAll());  // nothing saved yet
  fixtures::Tree other;
  Scan a(roots.root()), b(other.root());
  save(a);
  save(b);
  ASSERT_TRUE(store.forgetAll());
  EXPECT_FALSE(fs::exists(native(store.base())));
  EXPECT_TRUE(store.listIDs(roots.root())->empty());
  EXPECT_TRUE(store.list(roots.root()).empty());
}

TEST_F(StoreTest, SavingWhereNoFolderCanBeMadeFails) {
  data.file("blocked", 1);
  SnapStore blocked(data.path("blocked"));
  Scan s(roots.root());
  auto id = blocked.save(sample(s));
  ASSERT_FALSE(id);
  EXPECT_NE(id.error().text.find("cannot create"), std::string::npos) << id.error().text;
}

// A gzip stream of `total` zero bytes, written member after member of `member` bytes each.
std::string zeroBomb(size_t member, size_t members) {
  std::string zeros(member, '\0');
  const std::string one = gzipOf(zeros);
  std::string out;
  out.reserve(one.size() * members);
  for (size_t i = 0; i < members; ++i) out += one;
  return out;
}

// One member of `total` zeros, compressed a piece at a time.
std::string zeroMember(size_t total) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string in(1 << 20, '\0'), out, buf(1 << 16, '\0');
  for (size_t done = 0; done < total; done += in.size()) {
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    const int flush = done + in.size() >= total ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf.data());
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      out.append(buf.data(), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

TEST_F(StoreTest, DamagedAndHostileFilesFailToLoadAndStayOutOfTheList) {
  Scan s(roots.root());
  const std::string good = save(s);
  const std::string dir = *store.dirOf(roots.root());
  std::string valid;
  {
    std::ifstream in(native(dir + fixtures::sep + good), std::ios::binary);
    valid.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string time = "\"Time\":\"2026-03-07T09:05:00+01:00\"";
  auto doc = [&](std::string rest) { return gzipOf("{" + time + rest + "}"); };
  std::string badCRC = valid;
  badCRC[badCRC.size() - 6] ^= 0x55;

  struct Case {
    std::string name, bytes, why;
  };
  const std::vector<Case> cases = {
      {"notgzip", "hello, this is not gzip", "not a valid gzip file"},
      {"empty", "", "empty file"},
      {"truncated", valid.substr(0, valid.size() / 2), "cut short"},
      {"badcrc", badCRC, "not a valid gzip file"},
      {"trailing", valid + "garbage!", "not a valid gzip file"},
      {"badjson", gzipOf("{\"Tool\":"), "not valid JSON"},
      {"twodocs", gzipOf("{\"Time\":\"2026-03-07T09:05:00Z\",\"Folders\":{}} {}"), "not valid JSON"},
      {"array", gzipOf("[1,2,3]"), "unexpected"},
      {"text", gzipOf("\"hello\""), "unexpected"},
      {"notime", gzipOf("{\"Folders\":{}}"), "no start time"},
      {"badtime", gzipOf("{\"Time\":\"yesterday\",\"Folders\":{}}"), "bad time"},
      {"timenumber", gzipOf("{\"Time\":5,\"Folders\":{}}"), "unexpected"},
      {"sizetext", doc(",\"Size\":\"big\",\"Folders\":{}"), "unexpected"},
      {"sizefloat", doc(",\"Size\":1.5,\"Folders\":{}"), "unexpected"},
      {"sizehuge", doc(",\"Size\":99999999999999999999,\"Folders\":{}"), "unexpected"},
      {"nofolders", doc(""), "no folders"},
      {"foldersarray", doc(",\"Folders\":[]"), "unexpected"},
      {"twonumbers", doc(",\"Folders\":{\"a\":[1,2]}"), "three numbers"},
      {"fournumbers", doc(",\"Folders\":{\"a\":[1,2,3,4]}"), "more than three"},
      {"textentry", doc(",\"Folders\":{\"a\":[1,\"2\",3]}"), "unexpected"},
      {"objentry", doc(",\"Folders\":{\"a\":{}}"), "unexpected"},
      {"nested", doc(",\"Extra\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"Folders\":{}"),
       "unexpected"},
      {"deepfolders", doc(",\"Folders\":{\"a\":" + std::string(100000, '[')), "unexpected"},
      {"bomb", zeroBomb(1 << 20, 10240), "more than 64 MiB"},    // 10 GiB in members of 1 MiB
      {"bigmember", zeroMember(size_t{80} << 20), "more than 64 MiB"},  // one member of 80 MiB
  };
  std::vector<std::string> ids;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string id = "20000101-0000" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".json.gz";
    writeBytes(dir + fixtures::sep + id, cases[i].bytes);
    ids.push_back(id);
  }
  fs::create_directory(native(dir + fixtures::sep + "20000101-005959.json.gz"));  // a folder is no saved scan

  for (size_t i = 0; i < cases.size(); ++i) {
    auto r = store.load(roots.root(), ids[i]);
    ASSERT_FALSE(r) << cases[i].name;
    EXPECT_TRUE(r.error().text.starts_with("cannot read saved scan " + ids[i] + ": ")) << r.error().text;
    EXPECT_NE(r.error().text.find(cases[i].why), std::string::npos) << cases[i].name << ": " << r.error().text;
  }
  EXPECT_FALSE(store.load(roots.root(), "20000101-005959.json.gz"));
  EXPECT_FALSE(store.load(roots.root(), "19990101-000000.json.gz"));  // no such file

  const std::vector<SnapInfo> listed = store.list(roots.root());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].ID, good);
}

TEST_F(StoreTest, UnknownPlainFieldsAndNullFoldersAreAccepted) {
  const std::string dir = *store.dirOf(roots.root());
  fs::create_directories(native(dir));
  writeBytes(dir + fixtures::sep + "20260101-000000.json.gz",
             gzipOf("{\"Tool\":\"x\",\"Later\":true,\"Note\":null,\"Time\":\"2026-01-01T00:00:00.5Z\","
                    "\"Root\":" + nlohmann::json(roots.root()).dump() + ",\"Size\":1,\"Folders\":null}\n"));
  auto r = store.load(roots.root(), "20260101-000000.json.gz");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ((*r)->Size, 1);
  EXPECT_TRUE((*r)->Folders.empty());
  EXPECT_EQ((*r)->started, at(1767225600) + std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace fdsa::app
