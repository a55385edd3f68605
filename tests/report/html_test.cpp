/*
 * Checks the HTML report that writeHTML produces from a result. Each test builds a folder tree
 * with ResultBuilder, fills the page's statistics with standardStats and writes the page to a
 * temporary file through TempHTML. The tests then cut out one section with section() and count
 * markup with count(). Areas covered: escaping of every inserted text, a page with no outside
 * resources, the header, cards and footer, and row limits (25 folders, 50 files, 25 duplicate
 * groups). Also covered: shares taken against the whole scan, sections shown only when they have
 * content, the clean-up totals and truncation of an existing file.
 */
#include "report/html.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/format.h"
#include "fixtures/os.h"
#include "report/csv.h"
#include "report/result_builder.h"
#include "report/temp_report.h"

namespace fdsa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// Counts non-overlapping matches, because the search resumes after the whole match: "aa" occurs
// once in "aaa".
size_t count(std::string_view hay, std::string_view needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

// The part of the page from a second-level heading up to the next one (or the footer).
std::string section(const std::string& html, std::string_view heading) {
  // Matching is by prefix, so a heading followed by a total in parentheses is still found. An
  // empty return is how the tests tell that a section is absent.
  const size_t at = html.find("<h2>" + std::string(heading));
  if (at == std::string::npos) return {};
  // When neither another heading nor the footer follows, end stays npos and substr takes the rest
  // of the page.
  size_t end = html.find("<h2>", at + 4);
  if (end == std::string::npos) end = html.find("<footer");
  return html.substr(at, end - at);
}

struct TempHTML : test::TempReport {
  TempHTML() : TempReport("html") {}
  std::string write(const Result& r) { return read(writeHTML(path.string(), r)); }
};
// 12'345'678'901 ns is shown as "12.3 s". The Videos row (300 MiB over 3 files, largest 200 MiB)
// gives the average and share checked in FilesTypesAndAge.
void standardStats(Result& r) {
  r.FileSystem = "ext4";
  r.Started = std::chrono::system_clock::time_point(1'709'647'620s);
  r.Elapsed = 12'345'678'901ns;
  r.Categories = {{"Videos", 3, 300 * MiB, 301 * MiB, 200 * MiB}, {"Documents", 3, 10, 4096, 7}};
  r.Age = {{"Under 30 days", 1, 2, 3}, {"30 to 90 days", 0, 0, 0}, {"90 days to 1 year", 0, 0, 0},
           {"1 to 5 years", 0, 0, 0}, {"Over 5 years", 4, 5, 6}};
}

// The same hostile name is placed in every text slot of the page, so one check covers the title,
// header, tables and footer.
TEST(HTMLReport, InsertedTextNeverBecomesMarkup) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      {"a & b", "a &amp; b"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it&apos;s"},
      {"</script><script>alert(1)</script>", "&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"{{R.RootPath}}", "{{R.RootPath}}"},  // data is never read as template
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const Case& c : cases) {
    ResultBuilder b("/data/" + c.name);
    const size_t top = b.add(ResultBuilder::root, c.name, 5 * MiB, 1);
    b.add(top, c.name, MiB, 1);
    Result& r = b.finish();
    standardStats(r);
    r.Top = {{"/data/" + c.name + "/f", MiB, MiB, 1'700'000'000}};
    r.Owners = {{c.name, "S-1-22-1-7", 1, MiB, MiB}};
    r.Categories.push_back({c.name, 1, 1, 1, 1});
    r.Age[0].Label = c.name;
    r.FileSystem = c.name;
    auto d = std::make_shared<DupResult>();
    d->Groups = {{MiB, {"/data/" + c.name + "/1", "/data/" + c.name + "/2"}}};
    d->Wasted = MiB;
    d->Files = 2;
    r.Dupes = d;
    TempHTML out;
    const std::string html = out.write(r);
    // title, header, folder row, subfolder row, largest file, category, age, owner, 2 dupes, footer
    EXPECT_GE(count(html, c.shown), 11u) << c.name;
    // Cases that escaping leaves unchanged would otherwise be counted twice, so the raw text is
    // checked only when it differs.
    if (c.name != c.shown) {
      EXPECT_EQ(count(html, c.name), 0u) << c.name;
    }
    // The page's own markup contains no such tags either, so finding one means data slipped
    // through as markup.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
  }
}

// The page must not load anything: no scripts, styles, images or frames from elsewhere.
TEST(HTMLReport, SelfContained) {
  ResultBuilder b("/data");
  b.add(ResultBuilder::root, "a", MiB, 1);
  Result& r = b.finish();
  standardStats(r);
  TempHTML out;
  const std::string html = out.write(r);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n")) << "no byte-order mark, the document first";
  for (std::string_view banned : {"<script", "<link", "<img", "<iframe", "<object", "<embed", "src=", "url(",
                                  "@import", "@font-face"})
    EXPECT_EQ(html.find(banned), std::string::npos) << banned;
  // The one address is the maker's, in the footer link, which the reader may follow.
  std::regex addr("https?://[^\"' <>]*");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), addr); it != std::sregex_iterator(); ++it)
    found.push_back(it->str());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], std::string(makerSite) + "?utm_source=disk-space-analyzer&amp;utm_medium=report");
  EXPECT_NE(html.find("<a href=\"" + found[0] + "\">Ferncove Disk Space Analyzer</a> 1.1.0, a free disk space analyzer from Ferncove."),
            std::string::npos);
  // The page's content security policy forbids every source by default.
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
}

TEST(HTMLReport, HeaderCardsAndFooter) {
  ResultBuilder b("/data/my files");
  // 1536 bytes shows as "1.5 KB" and 3 MiB on disk as "3.0 MB", so the units are powers of 1024.
  // The file count 1234 gets a thousands comma.
  b.add(ResultBuilder::root, "a", 1536, 1234);
  b.add(ResultBuilder::root, "b", 0, 0);
  Result& r = b.finish();
  standardStats(r);
  r.Root->Alloc = 3 * MiB;
  r.HardLinkCheck = true;
  TempHTML out;
  // The written time is read between two clock samples, so a minute boundary crossed during the
  // write still matches one of them.
  const auto before = std::chrono::system_clock::now();
  const std::string html = out.write(r);
  const auto after = std::chrono::system_clock::now();
  EXPECT_NE(html.find("<title>Disk space report: /data/my files</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Disk space report</h1>"), std::string::npos);
  // The header gives the scan's time, then when the report was written.
  const std::string head = "/data/my files · scanned " + reportTime(r.Started) + " · report written ";
  const size_t at = html.find(head);
  ASSERT_NE(at, std::string::npos) << html.substr(0, 3000);
  // The shown time runs from the end of the known prefix to the next tag.
  const std::string shown = html.substr(at + head.size(), html.find('<', at) - at - head.size());
  EXPECT_TRUE(shown == reportTime(before) || shown == reportTime(after)) << shown;
  EXPECT_NE(html.find("<div class=\"product\">Ferncove Disk Space Analyzer</div>"), std::string::npos);
  for (std::string_view card : {"<div class=\"value\">1.5 KB</div><div class=\"label\">total size</div>",
                                "<div class=\"value\">3.0 MB</div><div class=\"label\">size on disk</div>",
                                "<div class=\"value\">1,234</div><div class=\"label\">files</div>",
                                "<div class=\"value\">2</div><div class=\"label\">folders</div>"})
    EXPECT_NE(html.find(card), std::string::npos) << card;
  EXPECT_NE(html.find("<p>Ferncove Disk Space Analyzer is read-only: it did not change or delete any file.</p>"),
            std::string::npos);
  EXPECT_NE(html.find("<p>File system ext4; hard-linked files counted once; scan took 12.3 s.</p>"),
            std::string::npos);
  EXPECT_EQ(html.find("stopped early"), std::string::npos);
  EXPECT_EQ(html.find("could not be read"), std::string::npos);

  // The same file is written again with the opposite flags. An empty file system name leaves "File
  // system ;", and 50 ms rounds to "0.1 s".
  r.HardLinkCheck = false;
  r.FastScan = true;
  r.Cancelled = true;
  r.ErrorCount = 1234;
  r.FileSystem = "";
  r.Elapsed = 50ms;
  r.StartedKnown = false;  // a scan file that does not say when it was made
  const std::string again = out.write(r);
  EXPECT_NE(again.find("/data/my files · scan time unknown · report written "), std::string::npos);
  EXPECT_NE(again.find("<p>File system ; read from the drive's file table; scan took 0.1 s.</p>"),
            std::string::npos)
      << "the apostrophe is the template's own text and stays literal";
  EXPECT_NE(again.find("<b>The scan was stopped early, so these totals are incomplete.</b>"), std::string::npos);
  // The count of folders that could not be read also gets a thousands comma.
  EXPECT_NE(again.find(">1,234 folders could not be read (no permission) and are not included.</p>"),
            std::string::npos);
}

TEST(HTMLReport, ReportTimeFormat) {
  // The expected text is built from localtime with an unpadded day, the full month name, and a
  // padded hour and minute.
  for (int64_t t : {int64_t{1'709'647'620}, int64_t{1'700'000'000}, int64_t{951'782'400}}) {
    const std::time_t tt = static_cast<std::time_t>(t);
    const std::tm* tm = std::localtime(&tt);
    static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    char want[64];
    std::snprintf(want, sizeof want, "%d %s %d, %02d:%02d", tm->tm_mday, months[tm->tm_mon], tm->tm_year + 1900,
                  tm->tm_hour, tm->tm_min);
    EXPECT_EQ(reportTime(std::chrono::system_clock::time_point(std::chrono::seconds(t))), want);
  }
}

#ifndef _WIN32
TEST(HTMLReport, ReportTimeInUTC) {
  // TZ is saved and restored, with tzset after each change, so that later tests see the zone the
  // process started with.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(reportTime(std::chrono::system_clock::time_point(1'709'647'620s)), "5 March 2024, 14:07");
  // 1'704'067'140 is the last minute of 2023 in UTC.
  EXPECT_EQ(reportTime(std::chrono::system_clock::time_point(1'704'067'140s)), "31 December 2023, 23:59");
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
#endif

// Rows of the largest-folders table: indented ones have the class "sub".
struct FolderRows {
  // top counts rows opened with "<tr><td>" (header rows use th and are not counted); sub counts
  // indented rows.
  size_t top = 0, sub = 0;
  std::vector<std::string> shares;
};
FolderRows folderRows(const std::string& html) {
  const std::string t = section(html, "Largest folders");
  FolderRows rows;
  rows.sub = count(t, "<tr class=\"sub\">");
  rows.top = count(t, "<tr><td>");
  std::regex pct("<span class=\"pct\">([^<]*)</span>");
  for (auto it = std::sregex_iterator(t.begin(), t.end(), pct); it != std::sregex_iterator(); ++it)
    rows.shares.push_back((*it)[1]);
  return rows;
}

TEST(HTMLReport, LargestFolders) {
  struct Case {
    const char* name;
    size_t firstLevel;      // folders under the root
    size_t subfolders;      // non-empty subfolders of the largest one
    size_t emptyFrom;       // its subfolders from this index on are empty
    size_t wantTop, wantSub;
  };
  // At most 25 first-level folders are listed. Up to 5 subfolders are shown, and only under the
  // largest one. Listing stops at the first empty subfolder, and the table header stays even with
  // no folders.
  const Case cases[] = {
      {"40 first-level folders list 25", 40, 0, 0, 25, 0},
      {"8 non-empty subfolders show 5", 1, 8, 8, 1, 5},
      {"second subfolder empty shows 1", 1, 8, 1, 1, 1},
      {"only empty subfolders show none", 2, 3, 0, 2, 0},
      {"no subfolders", 3, 0, 0, 3, 0},
      {"no folders at all: the table is still there", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ResultBuilder b("/data");
    for (size_t i = 0; i < c.firstLevel; ++i) {
      const size_t top = b.add(ResultBuilder::root, "top" + std::to_string(i), static_cast<int64_t>(1000 + i), 1);
      // Sizes grow with i (1000 + i), so only the last folder made gets subfolders. The subfolders
      // shrink with k (100 - k).
      if (i + 1 != c.firstLevel) continue;  // the last one made is the largest
      for (size_t k = 0; k < c.subfolders; ++k)
        b.add(top, "sub" + std::to_string(k), k >= c.emptyFrom ? 0 : static_cast<int64_t>(100 - k), 1);
    }
    Result& r = b.finish();
    standardStats(r);
    TempHTML out;
    const std::string html = out.write(r);
    const FolderRows rows = folderRows(html);
    EXPECT_EQ(rows.top, c.wantTop) << c.name;
    EXPECT_EQ(rows.sub, c.wantSub) << c.name;
    EXPECT_NE(section(html, "Largest folders")
                  .find("<tr><th>Folder</th><th class=\"num\">Size</th><th>Share</th><th class=\"num\">Files</th></tr>"),
              std::string::npos)
        << c.name;
  }
}

TEST(HTMLReport, SharesAreOfTheWholeScan) {
  ResultBuilder b("/data");
  const size_t a = b.add(ResultBuilder::root, "a", 600, 1);
  b.add(a, "a1", 150, 1);
  b.add(ResultBuilder::root, "zero");
  b.add(ResultBuilder::root, "note");
  // The whole scan is 250 own + 600 + 150 = 1000 bytes.
  b.node(ResultBuilder::root).OwnSize = 250;
  // Index 4 is "note", the fourth folder added after the root; its cancelled state adds a muted
  // marker to its name.
  b.node(4).State = FolderState::Cancelled;
  Result& r = b.finish();
  standardStats(r);
  TempHTML out;
  const std::string html = out.write(r);
  const FolderRows rows = folderRows(html);
  // a is 750 of 1000 bytes, a1 150 of them (a share of the scan, not of a), the empty ones 0.
  EXPECT_EQ(rows.shares, (std::vector<std::string>{"75.0%", "15.0%", "0.0%", "0.0%"}));
  const std::string t = section(html, "Largest folders");
  EXPECT_NE(t.find("style=\"width:75.0%\""), std::string::npos);
  EXPECT_NE(t.find("<tr class=\"sub\"><td>a1</td>"), std::string::npos);
  EXPECT_NE(t.find("<td>note <span class=\"muted small\">(cancelled)</span></td>"), std::string::npos);
  EXPECT_NE(t.find("<td>zero</td>"), std::string::npos);
}

// With a total of 0 every share is 0.0% instead of a division result. The three 0.0% spans are the
// folder row, the age row and the category row.
TEST(HTMLReport, EmptyScanSharesAreZero) {
  ResultBuilder b("/empty");
  b.add(ResultBuilder::root, "e");
  Result& r = b.finish();
  r.Age = {{"Under 30 days", 0, 0, 0}};
  r.Categories = {{"Other", 0, 0, 0, 0}};
  TempHTML out;
  const std::string html = out.write(r);
  EXPECT_EQ(folderRows(html).shares, std::vector<std::string>{"0.0%"});
  EXPECT_EQ(count(html, "<span class=\"pct\">0.0%</span>"), 3u);
  EXPECT_EQ(html.find("nan"), std::string::npos);
}

TEST(HTMLReport, FilesTypesAndAge) {
  ResultBuilder b("/data");
  b.add(ResultBuilder::root, "v", 310 * MiB, 4);
  Result& r = b.finish();
  standardStats(r);
  // 60 files from 60 MiB down to 1 MiB; only the first 50 are listed. file0 has time 0, so its
  // date cell is empty.
  for (int i = 0; i < 60; ++i)
    r.Top.push_back({"/data/v/file" + std::to_string(i) + ".mp4", (60 - i) * MiB, (60 - i) * MiB, i == 0 ? 0 : 1'700'000'000});
  TempHTML out;
  const std::string html = out.write(r);
  const std::string files = section(html, "Largest files");
  EXPECT_EQ(count(files, "<td class=\"path\">"), 50u);
  EXPECT_NE(files.find("<tr><td class=\"path\">/data/v/file0.mp4</td><td class=\"num\">60.0 MB</td><td class=\"num\"></td></tr>"),
            std::string::npos);
  EXPECT_NE(files.find("<td class=\"path\">/data/v/file1.mp4</td><td class=\"num\">59.0 MB</td><td class=\"num\">" +
                       isoDate(1'700'000'000) + "</td>"),
            std::string::npos);
  EXPECT_EQ(files.find("file50.mp4"), std::string::npos);

  const std::string types = section(html, "File types");
  ASSERT_FALSE(types.empty());
  // 300 MiB of 310 MiB is 96.8 %; the average is 100 MiB, the largest file 200 MiB.
  EXPECT_NE(types.find("<tr><td>Videos</td><td class=\"num\">300.0 MB</td><td class=\"share\"><span class=\"bar\" "
                       "style=\"width:96.8%\"></span><span class=\"pct\">96.8%</span></td><td class=\"num\">3</td>"
                       "<td class=\"num\">100.0 MB</td><td class=\"num\">200.0 MB</td></tr>"),
            std::string::npos)
      << types;
  EXPECT_NE(types.find("<tr><td>Documents</td><td class=\"num\">10 B</td>"), std::string::npos);
  EXPECT_NE(types.find("<td class=\"num\">3 B</td><td class=\"num\">7 B</td></tr>"), std::string::npos)
      << "average of 10 bytes over 3 files is 3";

  // Every one of the five age buckets gets a row, including the empty ones.
  const std::string age = section(html, "Age (last modified)");
  EXPECT_EQ(count(age, "<tr><td>"), 5u);
  EXPECT_NE(age.find("<tr><td>Over 5 years</td><td class=\"num\">5 B</td>"), std::string::npos);
}

TEST(HTMLReport, OptionalSectionsAppearOnlyWithContent) {
  ResultBuilder b("/data");
  b.add(ResultBuilder::root, "a", MiB, 1);
  Result& r = b.finish();
  standardStats(r);
  TempHTML out;
  std::string html = out.write(r);
  for (std::string_view h : {"Largest folders", "Largest files", "File types", "Age (last modified)"})
    EXPECT_FALSE(section(html, h).empty()) << h;
  // These sections appear only when the result holds cleanup candidates, owners or non-empty
  // duplicate groups.
  for (std::string_view h : {"Where space could be freed", "Space by owner", "Duplicate files"})
    EXPECT_TRUE(section(html, h).empty()) << h;
  EXPECT_EQ(html.find("Suggestions only."), std::string::npos);

  // A duplicate search that found nothing still shows no section.
  r.Dupes = std::make_shared<DupResult>();
  html = out.write(r);
  EXPECT_TRUE(section(html, "Duplicate files").empty());

  // "@root" is shown unchanged here; the apostrophe guard belongs to CSV cells only.
  r.Owners = {{"ann", "S-1-22-1-1000", 2, 3 * MiB, 3 * MiB}, {"@root", "S-1-22-1-0", 1, MiB, MiB}};
  html = out.write(r);
  const std::string owners = section(html, "Space by owner");
  EXPECT_EQ(count(owners, "<tr><td>"), 2u);
  EXPECT_NE(owners.find("<tr><td>@root</td><td class=\"num\">1.0 MB</td>"), std::string::npos) << owners;
}

TEST(HTMLReport, CleanupSection) {
  ResultBuilder b("/data");
  b.add(ResultBuilder::root, "a", MiB, 1);
  Result& r = b.finish();
  standardStats(r);
  // Old archives: 30 MiB in "1 to 5 years", 20 MiB "Over 5 years".
  CatAge old{"Archives", {}};
  // Only the buckets of one year and older count: 30 + 20 = 50 MiB. Adding 12 MiB of duplicate
  // copies gives the heading's 62.0 MB.
  old.Age[3] = {"1 to 5 years", 3, 30 * MiB, 30 * MiB};
  old.Age[4] = {"Over 5 years", 2, 20 * MiB, 20 * MiB};
  r.CatAges = {old};
  auto d = std::make_shared<DupResult>();
  d->Groups = {{12 * MiB, {"/data/a/x.bin", "/data/a/y.bin"}}};
  d->Wasted = 12 * MiB;
  d->Files = 2;
  r.Dupes = d;
  TempHTML out;
  const std::string html = out.write(r);
  const std::string c = section(html, "Where space could be freed");
  EXPECT_TRUE(c.starts_with("<h2>Where space could be freed (up to 62.0 MB)</h2>")) << c;
  EXPECT_NE(c.find("<tr><th>What</th><th class=\"num\">Size</th><th>How to free it</th></tr>"), std::string::npos);
  const size_t old1 = c.find("<tr><td><b>Old disk images, archives and backups</b><br><span class=\"muted small\">"
                             "ISO, VHD, ZIP and backup files not changed for over a year.</span></td>"
                             "<td class=\"num\">50.0 MB</td><td>Move them to archive storage, or delete the ones you "
                             "no longer need.</td></tr>");
  const size_t dup1 = c.find("<tr><td><b>Duplicate files</b>");
  EXPECT_NE(old1, std::string::npos) << c;
  EXPECT_NE(dup1, std::string::npos) << c;
  // Rows are ordered by size, so the 50 MB archive row comes before the 12 MB duplicate row.
  EXPECT_LT(old1, dup1) << "largest first";
  EXPECT_NE(c.find("<p class=\"muted small\">Suggestions only. Ferncove Disk Space Analyzer did not delete anything.</p>"),
            std::string::npos);
}

TEST(HTMLReport, DuplicatesShowTheFirst25Groups) {
  ResultBuilder b("/data");
  b.add(ResultBuilder::root, "a", 100 * MiB, 1);
  Result& r = b.finish();
  standardStats(r);
  auto d = std::make_shared<DupResult>();
  // Each group holds three 1 MiB copies, of which two are extra: 30 × 2 MiB = 60 MiB in the
  // heading. Only groups 0 to 24 are listed.
  for (int g = 0; g < 30; ++g) {
    d->Groups.push_back({MiB, {"/data/g" + std::to_string(g) + "/1", "/data/g" + std::to_string(g) + "/2",
                               "/data/g" + std::to_string(g) + "/3"}});
    d->Wasted += 2 * MiB;
    d->Files += 3;
  }
  r.Dupes = d;
  TempHTML out;
  const std::string html = out.write(r);
  const std::string t = section(html, "Duplicate files");
  EXPECT_TRUE(t.starts_with("<h2>Duplicate files (60.0 MB in extra copies)</h2>")) << t;
  EXPECT_NE(t.find("<tr><th>Files with the same contents</th><th class=\"num\">Each</th><th class=\"num\">Copies</th></tr>"),
            std::string::npos);
  EXPECT_EQ(count(t, "<td class=\"path files\">"), 25u);
  EXPECT_NE(t.find("<td class=\"path files\"><div>/data/g0/1</div><div>/data/g0/2</div><div>/data/g0/3</div></td>"
                   "<td class=\"num\">1.0 MB</td><td class=\"num\">3</td>"),
            std::string::npos);
  EXPECT_EQ(t.find("/data/g25/"), std::string::npos);
}

TEST(HTMLReport, CopiesArePlainNumbers) {
  ResultBuilder b("/data");
  Result& r = b.finish();
  auto d = std::make_shared<DupResult>();
  DupGroup g{MiB, {}};
  // The copies column shows 1200 without the thousands comma used by the cards.
  for (int i = 0; i < 1200; ++i) g.Files.push_back("/d/" + std::to_string(i));
  d->Groups = {g};
  d->Wasted = g.Wasted();
  d->Files = 1200;
  r.Dupes = d;
  TempHTML out;
  const std::string html = out.write(r);
  EXPECT_NE(html.find("<td class=\"num\">1.0 MB</td><td class=\"num\">1200</td>"), std::string::npos);
}

TEST(HTMLReport, ExistingFileIsEmptiedFirst) {
  ResultBuilder b("/data");
  Result& r = b.finish();
  TempHTML out;
  // 100000 bytes of old contents, longer than the page, would leave a run of x's if the file were
  // not truncated.
  std::ofstream(out.path, std::ios::binary) << std::string(100000, 'x');
  const std::string html = out.write(r);
  EXPECT_EQ(html.find("xxxx"), std::string::npos);
  EXPECT_TRUE(html.ends_with("</html>\n"));
}

}  // namespace
}  // namespace fdsa
