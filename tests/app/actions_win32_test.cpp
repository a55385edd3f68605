// System actions on Windows, as far as Wine runs them: the drive list and the file manager's
// command line; elevation and the file manager itself need a desktop session.
#include "platform/actions.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/win32/actions.h"

namespace fdsa::platform {
namespace {

TEST(Drives, LettersInOrderWithSizes) {
  const std::vector<Drive> list = drives();
  ASSERT_FALSE(list.empty());  // Wine maps C: to its prefix
  std::string last;
  for (const Drive& d : list) {
    // Each entry is a drive root of three characters: a capital letter, a colon and a backslash.
    ASSERT_EQ(d.Path.size(), 3u) << d.Path;
    EXPECT_TRUE(d.Path[0] >= 'A' && d.Path[0] <= 'Z') << d.Path;
    EXPECT_EQ(d.Path.substr(1), ":\\");
    // last starts empty and must stay strictly below each path, so the list is ordered and has no
    // letter twice.
    EXPECT_LT(last, d.Path);
    last = d.Path;
    EXPECT_TRUE(d.Type == "Local" || d.Type == "Removable" || d.Type == "Network" || d.Type == "RAM disk") << d.Type;
    EXPECT_GT(d.Total, 0) << d.Path;
    EXPECT_GE(d.Total, d.Free) << d.Path;
  }
  bool haveC = false;
  for (const Drive& d : list) haveC = haveC || d.Path == "C:\\";
  EXPECT_TRUE(haveC);
}

TEST(Actions, ExplorerCommandLine) {
  // Explorer is started from the given Windows folder with the path quoted, and /select, goes
  // before it only for a file.
  EXPECT_EQ(explorerCommandLine("C:\\Windows", "C:\\Temp\\a.txt", true),
            "\"C:\\Windows\\explorer.exe\" /select,\"C:\\Temp\\a.txt\"");
  // A dash-led path stays a quoted argument.
  EXPECT_EQ(explorerCommandLine("C:\\Windows", "D:\\-rf", false), "\"C:\\Windows\\explorer.exe\" \"D:\\-rf\"");
}

TEST(Actions, UnusualPathsAreRefused) {
  // Quote, newline and carriage return each get the path refused as unusual.
  for (std::string_view bad : {std::string_view("C:\\a\"b"), std::string_view("C:\\a\nb"), std::string_view("C:\\a\rb")}) {
    auto st = openInExplorer(bad, true);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, "unusual path");
  }
  EXPECT_EQ(elevationRefusedText(), "Windows did not get permission to run as administrator");
  EXPECT_EQ(platformName(), "windows");
}

TEST(Actions, MissingPathsAreReported) {
  for (bool isFile : {true, false}) {
    // A missing path is named in the error for a file and for a folder alike.
    auto st = openInExplorer("C:\\no such folder here\\x", isFile);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, "C:\\no such folder here\\x is missing");
  }
  // An existing file asked to open as a folder is refused with its own text.
  auto notFolder = openInExplorer("C:\\windows\\win.ini", false);
  ASSERT_FALSE(notFolder);
  EXPECT_EQ(notFolder.error().text, "C:\\windows\\win.ini is not a folder");
}

}  // namespace
}  // namespace fdsa::platform
