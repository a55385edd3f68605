/*
 * Tests the JSON report writer and its text helpers by writing a fixed in-memory scan to a temp
 * file and checking the bytes it holds. TempJSON runs writeJSON on a file named after the running
 * test and returns the file's contents, failing the test if the writer reports an error. SmallScan
 * builds a root with one child folder, plus one top file, one age row and cloud-only counts. The
 * tests check the exact text, key order, null versus empty arrays, clamping of out-of-range times,
 * string escaping and UTF-8 repair. They also test durationText and rfc3339Local on their own, and
 * the time-zone test runs only off Windows.
 */
#include "report/json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/civil.h"
#include "platform/process.h"
#include "report/jsontext.h"
#include "report/temp_report.h"
#include "fixtures/tz.h"

namespace fdsa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::system_clock;

struct TempJSON : test::TempReport {
  TempJSON() : TempReport("json") {}
  // Passes the path and result to writeJSON, then read expects a success status and returns the
  // whole file as bytes.
  std::string write(const Result& r) { return read(writeJSON(path.string(), r)); }
};

// A scan of /data with one subfolder "docs" and nothing else.
struct SmallScan {
  Node root, docs;
  // root.Children is a span over this array, so a copy of a SmallScan would still point at the
  // original's array and its docs node.
  Node* kids[1] = {&docs};
  Result r;
  SmallScan() {
    docs.Name = "docs";
    docs.Parent = &root;
    // The root's totals (300 bytes, 3 files) are set by hand rather than summed from docs; the
    // report shows exactly these numbers.
    docs.Size = 200, docs.Alloc = 4096, docs.Files = 2;
    root.Name = "/data";
    root.Children = std::span<Node*>(kids);
    root.Size = 300, root.Alloc = 8192, root.Files = 3, root.Dirs = 1;
    r.Root = &root;
    r.RootPath = "/data";
    r.FileSystem = "ext4";
    // The extra half second gives rfc3339Local a fraction to write. The expected Scanned text
    // comes from the same call, so the test passes in any local zone.
    r.Started = system_clock::time_point(1'781'593'262s + 500ms);
    // Written as "1.5s" in the report.
    r.Elapsed = 1500ms;
    r.Top = {{"/data/docs/a.pdf", 150, 4096, 1'700'000'000}};
    r.Age = {{"< 1 month", 3, 300, 8192}};
    // Written as the CloudOnly object, with 1 as Files and 10 as Size.
    r.CloudOnly = {1, 10};
  }
};

// Compares the whole file byte for byte: two-space indentation, fixed key order, null for
// Categories and Errors, a zeroed HardLinks object, and no newline after the closing brace.
TEST(JSONReport, SmallReportExactText) {
  SmallScan s;
  TempJSON out;
  // The file is emptied first: a longer old file leaves nothing behind.
  std::ofstream(out.path, std::ios::binary) << std::string(5000, 'x');
  // Owners and Dupes are absent here: they are left out when there are no owners and no duplicate
  // search. Categories and Errors still appear, as null.
  const std::string want = R"({
  "Tool": "Ferncove Disk Space Analyzer",
  "Version": "1.1.0",
  "RootPath": "/data",
  "Scanned": ")" + rfc3339Local(s.r.Started, platform::utcOffsetSeconds) + R"(",
  "Size": 300,
  "Alloc": 8192,
  "Files": 3,
  "Folders": 1,
  "Elapsed": "1.5s",
  "FileSystem": "ext4",
  "FastScan": false,
  "TopFolders": [
    {
      "Name": "docs",
      "Size": 200,
      "Alloc": 4096,
      "Files": 2
    }
  ],
  "Top": [
    {
      "Path": "/data/docs/a.pdf",
      "Size": 150,
      "Alloc": 4096,
      "Modified": 1700000000
    }
  ],
  "Categories": null,
  "Age": [
    {
      "Label": "\u003c 1 month",
      "Files": 3,
      "Size": 300,
      "Alloc": 8192
    }
  ],
  "CloudOnly": {
    "Files": 1,
    "Size": 10
  },
  "HardLinks": {
    "Files": 0,
    "Size": 0
  },
  "ErrorCount": 0,
  "Errors": null
})";
  // Any of the 5000 x's left past the closing brace would make this comparison fail.
  EXPECT_EQ(out.write(s.r), want);
}

// A time outside the known dates is written as an unknown one.
TEST(JSONReport, TimesPastTheKnownDatesAreZero) {
  SmallScan s;
  // Boundary pairs: each known limit is kept as it is, while one step past it and the integer
  // extreme are both written as 0.
  const int64_t times[] = {lastKnownTime, lastKnownTime + 1, INT64_MAX, firstKnownTime, firstKnownTime - 1, INT64_MIN};
  s.r.Top.clear();
  for (int64_t t : times) s.r.Top.push_back({"/data/f", 1, 1, t});
  TempJSON out;
  // Parsing reads the Modified numbers whatever the layout, unlike the exact-text test.
  const auto j = nlohmann::json::parse(out.write(s.r));
  std::vector<int64_t> got;
  for (const auto& f : j.at("Top")) got.push_back(f.at("Modified").get<int64_t>());
  EXPECT_EQ(got, (std::vector<int64_t>{lastKnownTime, 0, 0, firstKnownTime, 0, 0}));
}

// A stopped scan says so after the last key; a complete one has no such key (the exact text above).
TEST(JSONReport, StoppedScanSaysSoLast) {
  SmallScan s;
  s.r.Cancelled = true;
  TempJSON out;
  const std::string text = out.write(s.r);
  // The comma after "Errors": null and the final "Cancelled": true, with no newline after the
  // brace, show that the key is appended after the last key of a complete report.
  EXPECT_TRUE(text.ends_with("  \"Errors\": null,\n  \"Cancelled\": true\n}")) << text;
}

TEST(JSONReport, AllKeysInOrderAndParses) {
  SmallScan s;
  // With no subfolders, TopFolders is written as null.
  s.root.Children = {};  // a root without subfolders
  // The second field of an owner row is written under the key SID.
  s.r.Owners = {{"alice", "1000", 3, 300, 8192}};
  // An empty DupResult is enough to make the Dupes key appear, with zero counters.
  s.r.Dupes = std::make_shared<DupResult>();
  s.r.Errors = {{"/data/x", "permission denied"}};
  s.r.ErrorCount = 1;
  TempJSON out;
  const std::string text = out.write(s.r);

  // Unlike Categories and Errors, an empty Groups list is written as [] rather than null.
  EXPECT_NE(text.find("\"Groups\": [],"), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');
  // ordered_json keeps the keys in file order, so the list built below checks order as well as
  // presence.
  const auto doc = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  const std::vector<std::string> want = {
      "Tool",     "Version",    "RootPath",  "Scanned",   "Size",       "Alloc",
      "Files",    "Folders",    "Elapsed",   "FileSystem", "FastScan",  "TopFolders",
      "Top",      "Categories", "Age",       "Owners",    "Dupes",      "CloudOnly",
      "HardLinks", "ErrorCount", "Errors"};
  EXPECT_EQ(keys, want);
  EXPECT_TRUE(doc["TopFolders"].is_null());
  EXPECT_EQ(doc["Owners"][0]["SID"], "1000");
  EXPECT_EQ(doc["Dupes"].dump(), R"({"Groups":[],"Wasted":0,"Files":0,"Checked":0,"Skipped":0})");
  EXPECT_EQ(doc["Errors"][0]["Err"], "permission denied");
}

TEST(JSONReport, DupeGroups) {
  SmallScan s;
  auto d = std::make_shared<DupResult>();
  // A group is written as {Size, Files}. Wasted is set by hand and copied as given: 100 is one
  // extra copy of 100 bytes.
  d->Groups = {{100, {"/data/a", "/data/b"}}};
  d->Wasted = 100, d->Files = 2, d->Checked = 5, d->Skipped = 1;
  s.r.Dupes = d;
  TempJSON out;
  const auto doc = nlohmann::ordered_json::parse(out.write(s.r));
  EXPECT_EQ(doc["Dupes"].dump(),
            R"({"Groups":[{"Size":100,"Files":["/data/a","/data/b"]}],"Wasted":100,"Files":2,)"
            R"("Checked":5,"Skipped":1})");
}

TEST(JSONReport, StringEscapesAndInvalidUTF8) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, want;  // want: the JSON string literal without its quotes
  };
  const Case cases[] = {
      {"a<b>&c", "a\\u003cb\\u003e\\u0026c"},
      {"x\xE2\x80\xA8y\xE2\x80\xA9z", "x\\u2028y\\u2029z"},
      {"q\"b\\s\x01", "q\\\"b\\\\s\\u0001"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},  // valid stays
      {"\xFF", fffd},
      {"a\xC3", "a" + fffd},                          // cut short at the end
      {"\xE2\x82z", fffd + "z"},                      // one maximal subpart
      {"\xF0\x9F\x98", fffd},                         // cut short four-byte form
      {"\xC0\xAF", fffd + fffd},                      // overlong lead bytes
      {"\xE0\x80\x80", fffd + fffd + fffd},           // overlong three-byte form
      {"\xED\xA0\x80", fffd + fffd + fffd},           // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
       "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
  };
  // One scan and one file serve every case; each write replaces the file's contents.
  SmallScan s;
  TempJSON out;
  for (const Case& c : cases) {
    s.r.RootPath = c.in;
    const std::string text = out.write(s.r);
    EXPECT_NE(text.find("\"RootPath\": \"" + c.want + "\",\n"), std::string::npos)
        << "input: " << testing::PrintToString(c.in);
    // The whole text must still be accepted as JSON after replacement and escaping.
    EXPECT_TRUE(nlohmann::json::accept(text));
  }
}

// durationText rounds to milliseconds, so 400 µs gives "0s" and 999.5 ms gives "1s". Below a
// second it shows whole milliseconds, as in "850ms". Larger values drop trailing zeros of the
// fraction, as in "1h0m2.1s", but keep zero minutes and seconds after an hour. A negative value
// keeps its sign.
TEST(JSONText, DurationText) {
  using std::chrono::nanoseconds;
  const std::pair<nanoseconds, const char*> cases[] = {
      {0ns, "0s"},
      {400us, "0s"},
      {850ms, "850ms"},
      {999ms + 500us, "1s"},
      {1500ms, "1.5s"},
      {61s + 500us, "1m1.001s"},
      {123045ms, "2m3.045s"},
      {1h, "1h0m0s"},
      {1h + 2s + 100ms, "1h0m2.1s"},
      {-1500ms, "-1.5s"},
  };
  // On failure the input is printed as a nanosecond count.
  for (const auto& [d, want] : cases) EXPECT_EQ(durationText(d), want) << d.count() << "ns";
}

#ifndef _WIN32
using fixtures::TZGuard;

// One fixed instant is checked under three POSIX TZ strings. In these the sign is the reverse of
// the offset: "IST-5:30" yields +05:30, "NST3:30" yields -03:30, and UTC is written as Z. The half
// second appears as ".5".
TEST(JSONText, RFC3339Local) {
  const system_clock::time_point t{1'797'400'862s + 500ms};
  struct Case {
    const char* tz;
    const char* want;
  };
  const Case cases[] = {
      {"UTC0", "2026-12-16T06:01:02.5Z"},
      {"IST-5:30", "2026-12-16T11:31:02.5+05:30"},
      {"NST3:30", "2026-12-16T02:31:02.5-03:30"},
  };
  for (const Case& c : cases) {
    // Each guard sets the zone for one loop pass only.
    TZGuard g(c.tz);
    EXPECT_EQ(rfc3339Local(t, platform::utcOffsetSeconds), c.want) << c.tz;
  }
  // The named zone is checked only where the zone database file for it is present.
  if (fs::exists("/usr/share/zoneinfo/Asia/Kolkata")) {
    TZGuard g("Asia/Kolkata");
    EXPECT_EQ(rfc3339Local(t, platform::utcOffsetSeconds), "2026-12-16T11:31:02.5+05:30");
  }
}
#endif

}  // namespace
}  // namespace fdsa
