/*
 * Checks the text that cliSummary writes for a scan Result on POSIX. The tests cover the advice
 * about unreadable folders, which depends on whether the scan was elevated, the singular or plural
 * noun after each count, and the escaping of names that hold control characters. summaryOf
 * captures the output through a temporary file. Each test builds a Result with ResultBuilder,
 * changes its fields after finish, and searches the text for substrings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/cli.h"
#include "report/result_builder.h"

namespace fdsa {
namespace {

std::string summaryOf(const Result& r) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  cliSummary(f, r);
  // After writing, ftell gives the number of bytes written, which sizes the buffer before the
  // rewind reads them back.
  std::string text(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), f), text.size());
  std::fclose(f);
  return text;
}

// Linux names root in the advice, and gives none when the scan ran as root.
TEST(CliSummary, UnreadableFoldersAdviceByElevation) {
  for (bool elevated : {false, true}) {
    ResultBuilder b("/data");
    b.add(ResultBuilder::root, "docs", 100, 1);
    Result& r = b.finish();
    // 1234 checks the thousands separator, since the expected text reads "1,234".
    r.ErrorCount = 1234;
    r.Elevated = elevated;
    const std::string want = elevated ? "\n1,234 folders could not be read\n\n"
                                      : "\n1,234 folders could not be read (run as root to include them)\n\n";
    EXPECT_NE(summaryOf(r).find(want), std::string::npos) << summaryOf(r);
  }
}

// One of a thing reads "1 file", never "1 files".
TEST(CliSummary, CountsTakeTheirNounInTheRightNumber) {
  struct Case {
    int64_t n;
    std::string files, folders, unreadable, groups;
  };
  for (const Case& c : {Case{1, "1 file", "1 folder", "\n1 folder could not be read", "in 1 group\n"},
                        Case{2, "2 files", "2 folders", "\n2 folders could not be read", "in 2 groups\n"}}) {
    ResultBuilder b("/data");
    Result& r = b.finish();
    // The counts are set directly on the root node, so one number n drives every noun.
    r.Root->Files = c.n;
    r.Root->Dirs = c.n;
    r.ErrorCount = c.n;
    r.Elevated = true;
    r.Dupes = std::make_shared<DupResult>();
    // Resizing to n empty groups makes the duplicate group count n.
    r.Dupes->Groups.resize(static_cast<size_t>(c.n));
    const std::string text = summaryOf(r);
    EXPECT_NE(text.find(", " + c.files + ", " + c.folders + " ("), std::string::npos) << text;
    for (const std::string& want : {c.unreadable, c.groups}) EXPECT_NE(text.find(want), std::string::npos) << text;
  }
}

TEST(CliSummary, NoAdviceWithoutUnreadableFolders) {
  ResultBuilder b("/data");
  Result& r = b.finish();
  // With ErrorCount left at its default, the advice line must be missing altogether.
  EXPECT_EQ(summaryOf(r).find("could not be read"), std::string::npos);
}

// Folder names and file paths reach the terminal escaped.
TEST(CliSummary, NamesAreEscaped) {
  ResultBuilder b("/data");
  b.add(ResultBuilder::root, "x\x1b]0;t\x07\ny", 100, 1);
  Result& r = b.finish();
  r.Top = {{"/data/x\x1b]0;t\x07\ny/f\x1b[2J", 100, 100, 0}};
  const std::string text = summaryOf(r);
  EXPECT_NE(text.find("  x\\x1b]0;t\\a\\ny\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  /data/x\\x1b]0;t\\a\\ny/f\\x1b[2J\n"), std::string::npos) << text;
  // No raw escape byte may survive anywhere in the output.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace fdsa
