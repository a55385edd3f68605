// Saved scans: the record, file names, retention, the store on a real disk, saved scans of the
// earlier format, and damaged or hostile files, which must fail to load with a clear text and stay
// out of the list.
#include "app/snapshot.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "base/civil.h"
#include "fixtures/os.h"
#include "fixtures/tree.h"
#include "report/result_builder.h"
#include "scan/scanfile/codec.h"
#include "scan/scanfile/reader.h"

namespace fdsa::app {
namespace {

namespace fs = std::filesystem;
using fixtures::native;

constexpr int64_t MiB = 1 << 20;

std::chrono::system_clock::time_point at(int64_t unixSeconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
}

// A scan root (a real folder, since roots are cleaned against the disk's form) with some folders.
// A day ago: saved scans of today's dates are all kept.
const int64_t yesterday =
    std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count() - 86400;

struct Scan {
  explicit Scan(std::string root, int64_t started = yesterday) : b(std::move(root)) {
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

// One gzip member holding `text`, then `fill` times the byte `pad`, compressed a piece at a time.
std::string gzipOf(std::string_view text, size_t fill = 0, char pad = ' ') {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string out, buf(1 << 16, '\0'), padding(std::min<size_t>(fill, 1 << 20), pad);
  auto put = [&](std::string_view in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf.data());
      z.avail_out = static_cast<uInt>(buf.size());
      deflate(&z, flush);
      out.append(buf.data(), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  put(text, Z_NO_FLUSH);
  for (size_t done = 0; done < fill; done += padding.size()) put(std::string_view(padding).substr(0, fill - done), Z_NO_FLUSH);
  put({}, Z_FINISH);
  deflateEnd(&z);
  return out;
}

// A saved scan of the earlier format, as the program wrote it for the root /srv/old-scans (folders
// of 1 MiB or more only; one name not UTF-8, written in its escaped form).
const std::string olderFormat(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x6d\x8f\x41\x4e\xc3\x30\x10\x45\xf7\x9c\x22\x1a\x89\x9d"
    "\x93\x8c\x9d\x26\x4e\xb2\x0b\xaa\xb2\x63\x43\x23\x16\x34\x5d\xb8\xa9\x91\x2c\x8c\x0d\x31\xad\x44"
    "\xab\x1e\x88\x73\x70\x31\x26\x42\x69\x59\xe0\xcd\xff\x7e\xff\x8f\xc6\x3e\x41\xe7\xbd\x85\x1a\x5a"
    "\x3d\xba\xc1\x1f\x74\xb4\x34\xe1\x25\x5a\xbd\xa9\x41\x47\x8d\x53\xf6\xf3\xa8\x47\x60\xf0\xa8\xc7"
    "\x60\xbc\xa3\x22\x4f\x78\x82\x44\x1e\xbc\xff\xa0\x6b\x1a\xc6\x43\xea\xed\x2e\x0e\x83\x72\x81\x78"
    "\x67\x5e\x35\x71\x81\xa2\x88\x31\x8b\x51\x76\x58\xd5\x98\xd7\x88\x89\xc8\x9f\xa8\xb0\x32\x47\x2a"
    "\xf0\xbc\x40\x5e\x14\x19\x83\xc6\x5a\x3f\xfc\x05\xad\xb1\x3a\x10\x90\x0c\x96\x66\x24\x47\xa6\xa5"
    "\x15\x7a\xf2\x27\x18\xd4\xf3\xf7\x57\xd4\xc3\x7b\x0f\x50\xaf\x05\x56\x92\xe7\x82\x5d\x74\xc3\xa0"
    "\xdf\x23\x9d\xad\xda\xdd\xb6\xad\x53\xd3\x73\xfe\xad\x35\xce\xa5\xf7\xfb\x60\x68\xf9\x3a\x17\x0b"
    "\x51\x96\xc8\x66\x95\x94\xdf\xf9\x2d\x25\x1c\x17\x65\x2e\x0b\x76\xd1\xdf\x49\x4a\xaa\x8c\xa3\xc0"
    "\x92\xcd\xca\xa7\x68\x9a\x98\x7f\x72\x35\x72\x73\x3e\xdf\xfc\x00\x39\x60\x1f\xe2\x6c\x01\x00\x00",
    264);
constexpr std::string_view olderRoot = "/srv/old-scans";

using fixtures::writeBytes;

std::string localText(std::chrono::system_clock::time_point t, const char* format) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  char buf[64];
  std::strftime(buf, sizeof buf, format, std::localtime(&tt));
  return buf;
}

// Every folder is kept, however small or deep: one missing would show as new when compared with.
TEST(Snapshot, RecordKeepsEveryFolder) {
  Scan s("/data");
  size_t at = s.b.add(ResultBuilder::root, "deep", 10, 1);
  std::string key = "deep";
  for (int depth = 2; depth <= 12; ++depth) {
    at = s.b.add(at, "d" + std::to_string(depth), 1, 1);
    key += fixtures::sep + ("d" + std::to_string(depth));
  }
  const snapshot snap = makeSnapshot(sample(s));
  EXPECT_EQ(snap.Tool, "Ferncove Disk Space Analyzer");
  EXPECT_EQ(snap.Version, "1.1.0");
  EXPECT_EQ(snap.Root, "/data");
  EXPECT_EQ(snap.Size, 3 * MiB + 5 * MiB + 900 * 1024 + MiB + MiB - 1 + 10 + 11);
  EXPECT_EQ(snap.Files, 25);
  EXPECT_EQ(snap.Dirs, 17);
  EXPECT_EQ(snap.Folders.size(), 18u);
  ASSERT_NE(snap.find(""), nullptr);
  EXPECT_EQ(snap.find("")->Size, snap.Size);
  ASSERT_NE(snap.find(sep("Ann")), nullptr);
  EXPECT_EQ(snap.find(sep("Ann"))->Files, 11);
  ASSERT_NE(snap.find(sep("Ann/Small")), nullptr);
  EXPECT_EQ(snap.find(sep("Ann/Small"))->Size, 900 * 1024);
  ASSERT_NE(snap.find(sep("Tiny")), nullptr);
  ASSERT_NE(snap.find(sep(key)), nullptr);
  EXPECT_EQ(snap.find(sep(key))->Size, 1);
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

// The name tells the start time and the totals, which is all the list shows.
TEST(Snapshot, FileNameIsTheLocalStartTimeAndTheTotals) {
  for (int64_t t : {int64_t{1772874300}, int64_t{946684799}, int64_t{1700000000}}) {
    const auto when = at(t) + std::chrono::milliseconds(999);
    const std::string stem = localText(when, "%Y%m%d-%H%M%S");
    const std::string name = snapFileName(when, SnapFolder{5, 4096, 7});
    EXPECT_EQ(name, stem + ".5-4096-7" + std::string(snapSuffix()));
    EXPECT_EQ(snapFileName(when, SnapFolder{5, 4096, 7}, 3), stem + "_03.5-4096-7" + std::string(snapSuffix()));
    std::optional<SnapInfo> info = infoOfName(name);
    ASSERT_TRUE(info) << name;
    std::string want = localText(when, "%d %b %Y %H:%M");
    if (want[0] == '0') want.erase(0, 1);
    EXPECT_EQ(info->When, want);
    EXPECT_EQ(info->ID, name);
    EXPECT_EQ(info->Size, 5);
    EXPECT_EQ(info->Alloc, 4096);
    EXPECT_EQ(info->Files, 7);
    EXPECT_TRUE(infoOfName(snapFileName(when, SnapFolder{5, 4096, 7}, 3)));
  }
  EXPECT_EQ(snapSuffix(), scanfile::zstdAvailable() ? ".json.zst" : ".json.gz");
  // Names of the earlier format, and of other shapes, tell no totals.
  for (std::string_view name : {"20260307-090500.json.gz", "20260307-090500_02.json.gz", "20261307-090500.1-2-3.json.zst",
                                "20260307-090500.1-2.json.zst", "20260307-090500.1-x-3.json.zst", "x.1-2-3.json.zst"})
    EXPECT_FALSE(infoOfName(name)) << name;
  EXPECT_EQ(localSecondsOfName("19700102-010203.json.gz"), 86400 + 3723);
  EXPECT_EQ(localSecondsOfName("20260307-090500_02.1-2-3.json.zst"), daysFromCivil(2026, 3, 7) * 86400 + 9 * 3600 + 300);
  EXPECT_FALSE(localSecondsOfName("2026-03-07.json.gz"));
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
                               "20260101-101010.json.gz/", "..\\..\\x.json.gz", "a/b.json.zst", "x.zst"})
    EXPECT_FALSE(validSnapID(bad)) << bad;
  EXPECT_TRUE(validSnapID("20260101-101010.json.gz"));
  EXPECT_TRUE(validSnapID("20260101-101010.1-2-3.json.zst"));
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
  const Node& root = *s.b.r.Root;
  EXPECT_EQ(id, snapFileName(s.b.r.Started, SnapFolder{root.Size, root.Alloc, root.Files}));
  const std::string dir = *store.dirOf(roots.root());
  EXPECT_TRUE(fs::is_regular_file(native(dir + fixtures::sep + id)));
  EXPECT_EQ(fs::path(native(dir)).parent_path().parent_path(),
            fs::path(native(data.root())) / "Ferncove Disk Space Analyzer");
  EXPECT_EQ(fs::path(native(dir)).filename().string().size(), 12u);
  // Nothing but the saved scan remains in the folder: the temporary file was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(native(dir)), fs::directory_iterator()), 1);

  // A scan file, packed as the build packs scan files, that any reader of the format opens.
  const std::string path = dir + fixtures::sep + id;
  std::ifstream in(native(path), std::ios::binary);
  std::string bytes(4, '\0');
  in.read(bytes.data(), 4);
  EXPECT_EQ(*scanfile::codecOfContent(std::as_bytes(std::span(bytes))),
            scanfile::zstdAvailable() ? scanfile::Codec::Zstd : scanfile::Codec::Gzip);
  struct Count : scanfile::Consumer {
    int folders = 0, files = 0;
    Status header(const scanfile::Header&) override { return {}; }
    Status enterFolder(const scanfile::Entry&) override { return ++folders, Status{}; }
    Status file(const scanfile::Entry&) override { return ++files, Status{}; }
    Status leaveFolder() override { return {}; }
  } count;
  ASSERT_TRUE(scanfile::readFile(path, count));
  EXPECT_EQ(count.folders, 6);
  EXPECT_EQ(count.files, 0);  // folders only

  auto loaded = store.load(roots.root(), id);
  ASSERT_TRUE(loaded) << loaded.error().text;
  const snapshot want = makeSnapshot(s.b.r);
  EXPECT_EQ(want.Folders.size(), 6u);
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

// The settings file of the program folder says how long saved scans are kept; the scan just saved
// stays whatever they say.
TEST_F(StoreTest, SavingThinsByTheRetentionSettings) {
  data.file("Ferncove Disk Space Analyzer/settings.ini", 0);
  fixtures::writeBytes(data.path("Ferncove Disk Space Analyzer/settings.ini"),
                       "# kept briefly\nkeep_every_days = 2\n  keep_weekly_days=2\r\nkeep_monthly_days = 3\nother = x\n");
  ASSERT_TRUE(store.retention());
  EXPECT_EQ(store.retention()->monthlyDays, 3);
  const int64_t now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count();
  std::vector<std::string> ids;
  for (int64_t daysAgo : {10, 5, 1, 0}) {
    Scan s(roots.root(), now - daysAgo * 86400);
    ids.push_back(save(s));
  }
  EXPECT_EQ(*store.listIDs(roots.root()), (std::vector<std::string>{ids[2], ids[3]}));
  // Listed newest first, from the names alone.
  const std::vector<SnapInfo> infos = store.list(roots.root());
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].ID, ids[3]);
  EXPECT_EQ(infos[0].Size, 3 * MiB + 5 * MiB + 900 * 1024 + MiB + MiB - 1);

  fixtures::writeBytes(data.path("Ferncove Disk Space Analyzer/settings.ini"), "keep_every_days = soon\n");
  Scan s(roots.root());
  auto id = store.save(sample(s));
  ASSERT_FALSE(id);
  EXPECT_NE(id.error().text.find("keep_every_days: not a whole number of days"), std::string::npos) << id.error().text;
}

// A year and a half of daily scans, thinned after each as saving does: every scan of the last 30
// days, one a week until a year, then one a month.
TEST(SnapRetention, ThinsASimulatedYear) {
  const Retention keep;  // the defaults: 30, 365 and for ever
  const int64_t start = daysFromCivil(2025, 1, 1) * 86400 + 3 * 3600;
  std::vector<int64_t> kept;
  const int64_t lastDay = 540;
  for (int64_t d = 0; d <= lastDay; ++d) {
    kept.push_back(start + d * 86400);
    const std::vector<size_t> drop = thinned(kept, kept.back(), keep);
    for (auto it = drop.rbegin(); it != drop.rend(); ++it) kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  const int64_t now = kept.back();
  std::set<int64_t> days, months;
  std::map<int64_t, int64_t> weeks;  // week (from Monday) -> the day kept
  for (int64_t t : kept) {
    const int64_t age = (now - t) / 86400, day = t / 86400;
    if (age < 30) {
      days.insert(day);
    } else if (age < 365) {
      EXPECT_TRUE(weeks.emplace((day + 3) / 7, day).second) << "two scans in the week of day " << day;
    } else {
      const CivilDate c = civilFromDays(day);
      EXPECT_TRUE(months.insert(c.year * 12 + c.month).second) << "two scans in one month";
    }
  }
  EXPECT_EQ(days.size(), 30u);
  // The weeks from 30 to 365 days old: about 48, none missing.
  EXPECT_GE(weeks.size(), 47u);
  EXPECT_LE(weeks.size(), 49u);
  for (auto w = weeks.begin(); std::next(w) != weeks.end(); ++w) {
    EXPECT_EQ(std::next(w)->first, w->first + 1);
    // Each week keeps its newest scan, its Sunday's; but the newest week, half of it still daily.
    EXPECT_EQ((w->second + 3) % 7, 6) << "day " << w->second;
  }
  // Older than a year: the months of day 0 to day 175 (January to June 2025), one scan each.
  EXPECT_EQ(months.size(), 6u);
  EXPECT_EQ(kept.size(), days.size() + weeks.size() + months.size());

  // Limits of their own, and a scan dated later than now is kept.
  const std::vector<int64_t> times{now - 400 * 86400, now - 50 * 86400, now + 86400};
  EXPECT_EQ(thinned(times, now, Retention{1, 30, 100}), (std::vector<size_t>{0}));
  EXPECT_EQ(thinned(times, now, Retention{0, 0, 0}), (std::vector<size_t>{}));
}

TEST(SnapRetention, Settings) {
  auto r = parseRetention("keep_every_days=7\n#keep_weekly_days=1\nkeep_monthly_days = 0");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->everyDays, 7);
  EXPECT_EQ(r->weeklyDays, 365);
  EXPECT_EQ(r->monthlyDays, 0);
  for (std::string_view bad : {"keep_weekly_days = -1", "keep_weekly_days = 1.5", "keep_weekly_days =", "keep_monthly_days = 100001"})
    EXPECT_FALSE(parseRetention(bad)) << bad;
}

TEST_F(StoreTest, TheSameSecondGetsTheNextName) {
  Scan a(roots.root()), b(roots.root()), c(roots.root()), later(roots.root(), yesterday + 1);
  const std::vector<std::string> ids{save(a), save(b), save(c), save(later)};
  const SnapFolder totals{a.b.r.Root->Size, a.b.r.Root->Alloc, a.b.r.Root->Files};
  EXPECT_EQ(ids, (std::vector<std::string>{snapFileName(a.b.r.Started, totals), snapFileName(a.b.r.Started, totals, 2),
                                           snapFileName(a.b.r.Started, totals, 3),
                                           snapFileName(later.b.r.Started, totals)}));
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

// Saved scans of the earlier format, which users have, open and are listed as they were.
TEST_F(StoreTest, TheEarlierFormatStillOpens) {
  const std::string dir = *store.dirOf(olderRoot);
  fs::create_directories(native(dir));
  const std::string id = "20260307-090500.json.gz";
  writeBytes(dir + fixtures::sep + id, olderFormat);
  const std::vector<SnapInfo> listed = store.list(olderRoot);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].ID, id);
  EXPECT_EQ(listed[0].Size, 15601663);
  EXPECT_EQ(listed[0].Files, 17);
  auto loaded = store.load(olderRoot, id);
  ASSERT_TRUE(loaded) << loaded.error().text;
  const snapshot& s = **loaded;
  EXPECT_EQ(s.Root, olderRoot);
  EXPECT_EQ(s.Time, "2026-03-07T09:05:00.25Z");
  EXPECT_EQ(s.started, at(1772874300) + std::chrono::milliseconds(250));
  EXPECT_EQ(s.Dirs, 7);
  EXPECT_EQ(s.Folders.size(), 6u);
  const struct {
    std::string key;
    int64_t size, files;
  } want[] = {{"", 15601663, 17},     {"Ann", 9310208, 11},           {"Ann/Music", 5242880, 7},
              {"Bob", 1048576, 1},    {"caf\xC3\xA9 \"q\"", 2097152, 2}, {"bad\xFFname", 2097152, 2}};
  for (const auto& w : want) {
    const SnapFolder* f = s.find(w.key);
    ASSERT_NE(f, nullptr) << w.key;
    EXPECT_EQ(f->Size, w.size) << w.key;
    EXPECT_EQ(f->Alloc, w.size) << w.key;
    EXPECT_EQ(f->Files, w.files) << w.key;
  }
  EXPECT_EQ(s.find("Tiny"), nullptr);  // that format left out folders under 1 MiB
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
  // The list goes by the names of the root's own folder, where only a copy by hand puts another's.
  EXPECT_EQ(store.list(roots.root()).size(), 1u);
  EXPECT_TRUE(store.load(other.root(), id));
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
  fixtures::Tree t;
  const std::string path = t.path("s.json.gz");
  for (const auto& c : cases) {
    writeBytes(path, gzipOf(std::string("{\"Time\":\"") + c.time + "\",\"Folders\":{}}"));
    auto s = readSnapshot(path);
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

  // Today's names tell what the list shows: the file is not read at all.
  writeBytes(dir + fixtures::sep + "20260102-000000.5-6-7.json.zst", "not read");
  ASSERT_EQ(store.list(roots.root()).size(), 2u);
  EXPECT_EQ(store.list(roots.root())[0].Files, 7);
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

TEST_F(StoreTest, DamagedAndHostileFilesFailToLoadAndStayOutOfTheList) {
  Scan s(roots.root());
  const std::string good = save(s);
  const std::string dir = *store.dirOf(roots.root());
  const std::string& valid = olderFormat;
  const std::string time = "\"Time\":\"2026-03-07T09:05:00+01:00\"";
  auto doc = [&](std::string rest) { return gzipOf("{" + time + rest + "}"); };
  std::string badCRC = valid;
  badCRC[badCRC.size() - 6] ^= 0x55;

  struct Case {
    std::string name, bytes, why;
  };
  const std::vector<Case> cases = {
      {"notjson", "hello, this is not gzip", "not valid JSON"},
      {"empty", "", "the file is empty"},
      {"truncated", valid.substr(0, valid.size() / 2), "the gzip data is cut off"},
      {"badcrc", badCRC, "damaged gzip data"},
      {"trailing", valid + "garbage!", "stray bytes follow the gzip data"},
      {"badjson", gzipOf("{\"Tool\":"), "the JSON ends early"},
      {"twodocs", gzipOf("{\"Time\":\"2026-03-07T09:05:00Z\",\"Folders\":{}} {}"), "stray text"},
      {"array", gzipOf("[1,2,3]"), "metadata"},
      {"text", gzipOf("\"hello\""), "not a scan file"},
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
      {"zeros", zeroBomb(1 << 20, 10240), "not valid JSON"},  // 10 GiB in members of 1 MiB
      // One member of 80 MiB: a record's text of more than 64 MiB is none of ours.
      {"bigmember", gzipOf("{" + time + ",", size_t{80} << 20), "more than 64 MiB"},
      // Today's format: a scan file of folders whose figures cannot add up, and one of no folder.
      {"overflow", "[1,2,{\"ferncove_started\":1},[{\"name\":\"/r\",\"asize\":9223372036854775807},"
                   "[{\"name\":\"a\",\"asize\":1}]]]", "past 64 bits"},
      {"nostart", "[1,2,{},[{\"name\":\"/r\"}]]", "no start time"},
      {"noroot", "[1,2,{\"timestamp\":1}]", "before the root folder"},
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
