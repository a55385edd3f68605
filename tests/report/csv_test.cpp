/*
 * Checks the CSV export end to end. The table writer takes a result, a table kind and a path and
 * must produce exact bytes: a byte-order mark, a header, one line per row and only line feeds. It
 * also covers the cell guard and quoting rules, a clean failure on a bad kind, the emptying of an
 * old file, local-time dates and the default file name. Most tests write a real temporary file
 * through TempCSV and compare the text read back. Expected dates come from the C library through
 * cDate, so the checks hold in any time zone.
 */
#include "report/csv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/civil.h"
#include "fixtures/os.h"
#include "fixtures/tz.h"
#include "report/result_builder.h"
#include "report/temp_report.h"

namespace fdsa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every expected text is prefixed with these three bytes, because each table kind begins with them
// even when it has no rows.
const std::string bom = "\xEF\xBB\xBF";

// Writes one table kind to the fixture's temporary path and returns the file's text. The kind is
// passed to read as a prefix so that a failure names the table.
struct TempCSV : test::TempReport {
  TempCSV() : TempReport("csv") {}
  std::string write(const Result& r, std::string_view kind) {
    return read(writeCSV(path.string(), r, kind), std::string(kind) + ": ");
  }
};
// The local date text of Unix seconds, computed with the C library as a second opinion.
std::string cDate(int64_t secs, const char* fmt = "%Y-%m-%d %H:%M") {
  // std::localtime uses the process's current zone, which is the zone isoDate is expected to agree
  // with.
  const std::time_t t = static_cast<std::time_t>(secs);
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, std::localtime(&t));
  return buf;
}

// Owners table of one row whose owner name is `owner`: exercises a text field on its own.
std::string ownerRow(std::string_view owner) {
  // The result is finished before Owners is replaced, so only the header and this single row reach
  // the file.
  ResultBuilder b("/data");
  Result& r = b.finish();
  r.Owners = {{std::string(owner), "S-1-22-1-0", 1, 2, 3}};
  TempCSV out;
  const std::string text = out.write(r, "owners");
  const std::string head = bom + "Owner,SID,Files,Size (bytes),Size on disk (bytes)\n";
  EXPECT_TRUE(text.starts_with(head)) << text;
  // std::min keeps substr from throwing when the file is shorter than the header; the EXPECT above
  // has already reported that case.
  return text.substr(std::min(head.size(), text.size()));
}

// A leading =, +, -, @, tab or carriage return gets an apostrophe in front. The same characters
// later in the text, a leading blank, a leading apostrophe and the empty string all pass
// unchanged.
TEST(CSV, FormulaGuard) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"=1+2", "'=1+2"},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "'\rx"},
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"a=b", "a=b"},
      {"/home/ann/=x", "/home/ann/=x"},
      {"C:\\=x", "C:\\=x"},
      {"'quoted", "'quoted"},
      {" =x", " =x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(csvSafe(c.in), c.want) << c.in;
}

// A field is quoted, with inner quotes doubled, when it holds a comma, a quote or a line break,
// starts with a blank of any listed kind, or is exactly backslash-dot. A trailing blank alone does
// not force quotes. The guard runs before quoting, so "-1,5" first becomes "'-1,5" and is then
// quoted. Invalid UTF-8, including a lone lead byte at the end, turns into the same three
// replacement bytes.
TEST(CSV, FieldQuotingAndGuard) {
  struct Case {
    std::string field, written;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {" leading blank", "\" leading blank\""},
      {"\v vertical tab", "\"\v vertical tab\""},
      {"\xC2\xA0no-break space", "\"\xC2\xA0no-break space\""},
      {"\xE3\x80\x80ideographic space", "\"\xE3\x80\x80ideographic space\""},
      {"\xE2\x80\xA8line separator", "\"\xE2\x80\xA8line separator\""},
      {"trailing blank ", "trailing blank "},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"x\\.", "x\\."},
      {"", ""},
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"-1,5", "\"'-1,5\""},
      {"=\"x\"", "\"'=\"\"x\"\"\""},
      {"\t tab first", "'\t tab first"},  // the guard comes first, so no blank leads any more
      {"\rx", "\"'\rx\""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"\xC3", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ownerRow(c.field), c.written + ",S-1-22-1-0,1,2,3\n") << "field: " << c.field;
}

// A scan of /data: docs (with a subfolder) and an empty folder "e", stopped early in "late".
struct Scan {
  // b must be declared before r: r is bound in the constructor from build(), which uses b, and
  // members are initialised in declaration order.
  ResultBuilder b{"/data"};
  Result& r;
  Scan() : r(build()) {}
  Result& build() {
    // Expected folder totals: root 7 own + 300 + 50 = 357 bytes, 1 + 2 + 1 = 4 files and 4
    // folders; docs 350 bytes, 3 files, 1 subfolder.
    const size_t docs = b.add(ResultBuilder::root, "docs", 300, 2, 1'700'000'000);
    b.add(docs, "old, \"quoted\"", 50, 1, 1'600'000'000);
    b.add(ResultBuilder::root, "e");
    const size_t late = b.add(ResultBuilder::root, "late");
    // The Cancelled state is what puts "cancelled" in the Note column of the folders table.
    b.node(late).State = FolderState::Cancelled;
    b.node(ResultBuilder::root).OwnSize = 7;
    b.node(ResultBuilder::root).OwnAlloc = 7;
    b.node(ResultBuilder::root).OwnFiles = 1;
    Result& res = b.finish();
    res.Cancelled = true;
    res.Started = std::chrono::system_clock::time_point(1'709'647'620s);
    // The second file's time of 0 gives an empty Modified cell, because isoDate returns "" for
    // zero.
    res.Top = {{"/data/docs/a.pdf", 200, 4096, 1'700'000'000}, {"/data/docs/b,c.txt", 100, 4096, 0}};
    // An empty extension writes an empty first cell, so the row starts with a comma.
    res.Exts = {{".pdf", "Documents", 1, 200, 4096, 200, {}}, {"", "No extension", 3, 157, 8192, 100, {}}};
    // The Average column is computed by integer division: 10 bytes over 3 files gives 3. The
    // zero-file row gives 0 and does not fail.
    res.Categories = {{"Documents", 3, 10, 12288, 7}, {"Other", 0, 0, 0, 0}};
    res.Age = {{"Under 30 days", 1, 2, 3}, {"30 to 90 days", 0, 0, 0}, {"90 days to 1 year", 0, 0, 0},
               {"1 to 5 years", 0, 0, 0}, {"Over 5 years", 4, 5, 6}};
    return res;
  }
};

TEST(CSV, EveryTableExactly) {
  Scan s;
  auto dupes = std::make_shared<DupResult>();
  // Groups are numbered from 1 in order. Each file row repeats its group's size and number of
  // copies.
  dupes->Groups = {{10, {"/data/a", "/data/b", "/data/c"}}, {5, {"/data/x", "/data/y"}}};
  dupes->Wasted = 25;
  dupes->Files = 5;
  s.r.Dupes = dupes;
  s.r.Owners = {{"@admin", "S-1-22-1-0", 2, 20, 30}, {"ann", "S-1-22-1-1000", 1, 1, 1}};
  const std::string d1 = cDate(1'700'000'000), d2 = cDate(1'600'000'000);

  struct Case {
    std::string kind, want;
  };
  const Case cases[] = {
      {"folders",
       "Path,Size (bytes),Size on disk (bytes),Files,Folders,Newest file,Note\n"
       "/data,357,357,4,4," + d1 + ",\n"
       "/data" + S + "docs,350,350,3,1," + d1 + ",\n"
       "\"/data" + S + "docs" + S + "old, \"\"quoted\"\"\",50,50,1,0," + d2 + ",\n"
       "/data" + S + "e,0,0,0,0,,\n"
       "/data" + S + "late,0,0,0,0,,cancelled\n"},
      {"files",
       "Path,Size (bytes),Size on disk (bytes),Modified\n"
       "/data/docs/a.pdf,200,4096," + d1 + "\n"
       "\"/data/docs/b,c.txt\",100,4096,\n"},
      {"types",
       "Extension,Category,Files,Size (bytes),Size on disk (bytes),Largest file (bytes)\n"
       ".pdf,Documents,1,200,4096,200\n"
       ",No extension,3,157,8192,100\n"},
      {"categories",
       "Category,Files,Size (bytes),Size on disk (bytes),Average (bytes),Largest file (bytes)\n"
       "Documents,3,10,12288,3,7\n"
       "Other,0,0,0,0,0\n"},
      {"age",
       "Last modified,Files,Size (bytes),Size on disk (bytes)\n"
       "Under 30 days,1,2,3\n30 to 90 days,0,0,0\n90 days to 1 year,0,0,0\n1 to 5 years,0,0,0\n"
       "Over 5 years,4,5,6\n"},
      {"owners",
       "Owner,SID,Files,Size (bytes),Size on disk (bytes)\n"
       "'@admin,S-1-22-1-0,2,20,30\n"
       "ann,S-1-22-1-1000,1,1,1\n"},
      {"duplicates",
       "Group,File,Size (bytes),Copies in group\n"
       "1,/data/a,10,3\n1,/data/b,10,3\n1,/data/c,10,3\n"
       "2,/data/x,5,2\n2,/data/y,5,2\n"},
  };
  // One case per kind in csvKinds, so adding a table kind without an expected text fails here.
  ASSERT_EQ(std::size(cases), csvKinds.size());
  for (const Case& c : cases) {
    TempCSV out;
    EXPECT_EQ(out.write(s.r, c.kind), bom + c.want) << c.kind;
  }
}

// Dupes is set so that the duplicates kind writes its header instead of failing. The folders table
// still has the root's row, which makes 2 lines; every other kind has only its header.
TEST(CSV, ByteOrderMarkAndLineFeedsEvenWithoutRows) {
  ResultBuilder b("/empty");
  Result& r = b.finish();
  r.Dupes = std::make_shared<DupResult>();
  for (std::string_view kind : csvKinds) {
    TempCSV out;
    const std::string text = out.write(r, kind);
    ASSERT_TRUE(text.starts_with(bom)) << kind;
    EXPECT_EQ(text.find('\r'), std::string::npos) << kind;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << kind;
    const size_t rows = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(rows, kind == "folders" ? 2u : 1u) << kind << ": " << text;
  }
}

// Missing owners give a table with just its header, whereas missing duplicates are an error (see
// ErrorsLeaveTheFileAsItWas).
TEST(CSV, OwnersOfAScanWithoutOwnersIsTheHeaderAlone) {
  Scan s;
  TempCSV out;
  EXPECT_EQ(out.write(s.r, "owners"), bom + "Owner,SID,Files,Size (bytes),Size on disk (bytes)\n");
}

TEST(CSV, FolderNamedLikeAFormulaIsGuarded) {
  // A root given as a relative name is the one way a folder's name begins a path field.
  ResultBuilder b("=cmd|' /C calc'!A0");
  // "-x" follows a separator, so only the root's leading "=" is guarded; both rows carry the
  // single apostrophe.
  b.add(ResultBuilder::root, "-x");
  Result& r = b.finish();
  TempCSV out;
  const std::string text = out.write(r, "folders");
  EXPECT_NE(text.find("\n'=cmd|' /C calc'!A0,0,0,0,1,,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n'=cmd|' /C calc'!A0" + S + "-x,0,0,0,0,,\n"), std::string::npos) << text;
}

// Kind names are case-sensitive ("Folders" fails). A quote or newline in the rejected name is
// shown escaped in the message. Duplicates fail when the scan carries no duplicate search.
TEST(CSV, ErrorsLeaveTheFileAsItWas) {
  Scan s;
  struct Case {
    std::string kind, err;
  };
  const Case cases[] = {
      {"nope", "unknown table \"nope\""},
      {"", "unknown table \"\""},
      {"Folders", "unknown table \"Folders\""},
      {"a\"b\n", "unknown table \"a\\\"b\\n\""},
      {"duplicates", "duplicates were not searched in this scan"},
  };
  for (const Case& c : cases) {
    TempCSV out;
    std::ofstream(out.path, std::ios::binary) << "old contents";
    const Status st = writeCSV(out.path.string(), s.r, c.kind);
    ASSERT_FALSE(st.has_value()) << c.kind;
    EXPECT_EQ(st.error().text, c.err);
    // Checked before the file is touched: it keeps what it held.
    std::ifstream in(out.path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old contents") << c.kind;
  }
}

TEST(CSV, ExistingFileIsEmptiedFirst) {
  Scan s;
  TempCSV out;
  // The old contents are far longer than the age table, so leftover bytes would show if the file
  // were not truncated.
  std::ofstream(out.path, std::ios::binary) << std::string(10000, 'x');
  const std::string text = out.write(s.r, "age");
  EXPECT_EQ(text.find('x'), std::string::npos);
  EXPECT_TRUE(text.ends_with("Over 5 years,4,5,6\n"));
}

TEST(CSV, IsoDateOfZeroOrLessOrPastTheKnownDatesIsEmpty) {
  // Zero, negative times and anything past lastKnownTime (for example 2^55) all give an empty
  // date.
  for (int64_t t : {int64_t{0}, int64_t{-1}, INT64_MIN, lastKnownTime + 1, int64_t{1} << 55, INT64_MAX})
    EXPECT_EQ(isoDate(t), "") << t;
}

TEST(CSV, IsoDateIsLocalTime) {
  // The times run from the first second after the epoch to the last second of 2099 and are
  // compared with strftime in the process's zone.
  for (int64_t t : {int64_t{1}, int64_t{951'782'400}, int64_t{1'709'647'620}, int64_t{1'797'400'862},
                    int64_t{4'102'444'799}})
    EXPECT_EQ(isoDate(t), cDate(t)) << t;
}

#ifndef _WIN32
using fixtures::TZGuard;

// POSIX TZ strings give offsets west of UTC, so IST-5:30 is UTC+5:30 and 14:07 becomes 19:37.
// NST3:30 takes 02:00 UTC on 5 March back to 22:30 on the 4th. In July the EST5EDT rule applies
// UTC-4, turning 09:46 UTC into 05:46.
TEST(CSV, IsoDateInSeveralZones) {
  struct Case {
    const char* tz;
    int64_t t;
    const char* want;
  };
  const Case cases[] = {
      {"UTC0", 1'709'647'620, "2024-03-05 14:07"},
      {"UTC0", 1, "1970-01-01 00:00"},
      {"UTC0", 951'825'599, "2000-02-29 11:59"},  // leap day
      {"UTC0", 253'402'300'799, "9999-12-31 23:59"},
      {"IST-5:30", 1'709'647'620, "2024-03-05 19:37"},
      {"NST3:30", 1'709'604'000, "2024-03-04 22:30"},  // the day before, in the zone
      {"EST5EDT,M3.2.0,M11.1.0", 1'720'000'000, "2024-07-03 05:46"},  // summer time
  };
  for (const Case& c : cases) {
    TZGuard g(c.tz);
    EXPECT_EQ(isoDate(c.t), c.want) << c.tz << " " << c.t;
  }
}
#endif

TEST(CSV, DefaultName) {
  const auto started = std::chrono::system_clock::time_point(1'709'647'620s);
  const std::string day = cDate(1'709'647'620, "%Y-%m-%d");
  struct Case {
    std::string root, kind, ext, middle;
  };
  // 1 + 35 + 1 + 34 = 71 bytes. With the leading slash dropped and the inner one turned into a
  // blank, the name keeps its last 60 bytes: 25 a's, a blank and 34 b's.
  const std::string long70 = "/" + std::string(35, 'a') + "/" + std::string(34, 'b');  // 71 bytes
  // Drive colons and separators become single blanks, a colon inside a name is dropped, a newline
  // becomes a blank, and the root "/" leaves an empty middle part.
  const Case cases[] = {
      {"C:\\", "folders", "csv", "C"},
      {"C:\\Users\\Ann", "report", "html", "C Users Ann"},
      {"\\\\server\\share\\", "files", "csv", "server share"},
      {"D:\\a/b:c", "types", "csv", "D a bc"},
      {"/home/ann", "folders", "csv", "home ann"},
      {"/", "age", "csv", ""},
      {"/tmp/line\nbreak", "files", "csv", "tmp line break"},
      {long70, "folders", "csv", std::string(25, 'a') + " " + std::string(34, 'b')},
      // 3-byte characters: the last 60 bytes would begin inside the first, so the cut moves on
      // to the next whole character.
      {"/" + std::string(21, 'x') + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC" + std::string(52, 'y'), "folders", "csv",
       "\xE2\x82\xAC\xE2\x82\xAC" + std::string(52, 'y')},
  };
  // The name's date is the scan's Started day in local time, not the day the test runs.
  for (const Case& c : cases) {
    ResultBuilder b(c.root);
    Result& r = b.finish();
    r.Started = started;
    EXPECT_EQ(defaultName(r, c.kind, c.ext),
              "Ferncove Disk Space Analyzer - " + c.middle + " - " + c.kind + " - " + day + "." + c.ext)
        << c.root;
  }
}

TEST(CSV, CancelledScanMarksUnreadFolders) {
  Scan s;
  TempCSV out;
  const std::string text = out.write(s.r, "folders");
  EXPECT_NE(text.find("\n/data" + S + "late,0,0,0,0,,cancelled\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace fdsa
