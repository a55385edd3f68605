// The Windows cleanup rules: which folders each one takes, and the look-alikes it leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/cleanup.h"
#include "report/result_builder.h"
#include "platform/files.h"
#include "platform/text.h"

namespace fdsa {
namespace {


std::string ruleOf(const std::string& path) {
  // Path and name are lowered, so D:\$RECYCLE.BIN and c:\WINDOWS.OLD match like their lower-case
  // forms.
  const std::string low = lowerText(path);
  const std::string name = lowerText(platform::baseName(path));
  for (const CleanupRule& r : cleanupRules().folders)
    if (r.matches(low, name)) return std::string(r.id);
  return "";
}

TEST(CleanupWin32, FolderRules) {
  struct Case {
    std::string path, rule;
  };
  // SoftwareDistribution counts only through its Download and DeliveryOptimization folders, and
  // the latter goes to delivery, not winupdate. Temp counts only under Windows or AppData\Local.
  // Windows.old counts only at a drive root. The cache folder names count under AppData, not
  // C:\Projects. Downloads counts only directly in a user folder under Users.
  const Case cases[] = {
      {"C:\\$Recycle.Bin", "recycle"},
      {"D:\\$RECYCLE.BIN", "recycle"},
      {"C:\\Windows\\SoftwareDistribution\\Download", "winupdate"},
      {"C:\\Windows\\SoftwareDistribution", ""},
      {"C:\\Windows\\Temp", "temp"},
      {"C:\\Users\\Ann\\AppData\\Local\\Temp", "temp"},
      {"C:\\Users\\Ann\\Temp", ""},
      {"C:\\Windows\\Minidump", "dumps"},
      {"C:\\Windows\\LiveKernelReports", "dumps"},
      {"C:\\ProgramData\\Microsoft\\Windows\\WER", "dumps"},
      {"C:\\Windows\\SoftwareDistribution\\DeliveryOptimization", "delivery"},
      {"C:\\Windows\\ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft\\Windows\\DeliveryOptimization\\Cache",
       "delivery"},
      {"C:\\Windows.old", "windowsold"},
      {"c:\\WINDOWS.OLD", "windowsold"},
      {"D:\\backup\\Windows.old", ""},
      {"C:\\Users\\Ann\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache", "caches"},
      {"C:\\Users\\Ann\\AppData\\Roaming\\Code\\Code Cache", "caches"},
      {"C:\\Users\\Ann\\AppData\\Local\\Mozilla\\Firefox\\Profiles\\x\\cache2", "caches"},
      {"C:\\Users\\Ann\\AppData\\Local\\App\\GPUCache", "caches"},
      {"C:\\Users\\Ann\\AppData\\Local\\App\\CACHE", "caches"},
      {"C:\\Projects\\cache", ""},
      {"C:\\Users\\Ann\\Downloads", "downloads"},
      {"C:\\Users\\Ann\\Desktop\\Downloads", ""},
      {"C:\\Data\\Ann\\Downloads", ""},
      {"C:\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ruleOf(c.path), c.rule) << c.path;
}

TEST(CleanupWin32, RuleOrderAndTexts) {
  std::vector<std::string> ids;
  for (const auto& r : cleanupRules().folders) ids.emplace_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"recycle", "winupdate", "temp", "dumps", "delivery", "windowsold", "caches",
                                           "downloads"}));
  const auto& f = cleanupRules().folders;
  // The expected text holds non-ASCII UTF-8 bytes, so the comparison checks the rule's text byte
  // for byte.
  EXPECT_EQ(f[1].how,
            "Settings \xE2\x80\xBA System \xE2\x80\xBA Storage \xE2\x80\xBA Temporary files \xE2\x80\xBA Windows "
            "Update Cleanup (or Disk Cleanup \xE2\x80\xBA Clean up system files).");
  EXPECT_EQ(f[3].why, "Memory dumps and reports saved after crashes.");
  // Windows has one dump-file name, unlike the empty list on Linux.
  ASSERT_EQ(cleanupRules().dumps.size(), 1u);
}

// Windows and Program Files are managed on any drive, (x86) included, together with everything
// below them. Matching is on whole components from the drive root, so windowsold, a user's windows
// folder, ProgramData and a bare "windows" are not managed.
TEST(CleanupWin32, PackageManagedPlaces) {
  for (std::string_view p : {"c:\\windows", "c:\\windows\\system32", "d:\\program files", "c:\\program files (x86)\\x"})
    EXPECT_TRUE(cleanupRules().managed(p)) << p;
  for (std::string_view p : {"c:\\", "c:\\windowsold", "c:\\users\\ann\\windows", "c:\\programdata", "windows"})
    EXPECT_FALSE(cleanupRules().managed(p)) << p;
}

// Windows.old at the root gives 900 MiB. MEMORY.DMP from Top gives dumps 800 with no dump folder,
// even inside the managed Windows folder. Desktop\Downloads is not a user's Downloads. temp sums
// Windows\Temp 20 + AppData\Local\Temp 30 = 50, with paths listed largest first.
TEST(CleanupWin32, ScanOfADriveRoot) {
  ResultBuilder b("C:\\");
  const size_t win = b.add(ResultBuilder::root, "Windows");
  b.add(win, "Temp", 20 * MiB, 4);
  b.add(ResultBuilder::root, "Windows.old", 900 * MiB, 1000);
  const size_t users = b.add(ResultBuilder::root, "Users");
  const size_t ann = b.add(users, "Ann");
  b.add(ann, "Downloads", 300 * MiB, 20);
  b.add(b.add(ann, "Desktop"), "Downloads", 500 * MiB, 20);
  b.add(b.add(b.add(ann, "AppData"), "Local"), "Temp", 30 * MiB, 9);
  Result& r = b.finish();
  r.Top = {{"C:\\Windows\\MEMORY.DMP", 800 * MiB, 800 * MiB, 0}};
  const auto list = cleanupSuggestions(r);
  std::vector<std::string> got;
  for (const Suggestion& s : list) got.push_back(s.ID + " " + std::to_string(s.Size / MiB));
  EXPECT_EQ(got, (std::vector<std::string>{"windowsold 900", "dumps 800", "downloads 300", "temp 50"}));
  EXPECT_EQ(list[0].Paths, std::vector<std::string>{"C:\\Windows.old"});
  EXPECT_EQ(list[1].Paths, std::vector<std::string>{"C:\\Windows\\MEMORY.DMP"});
  EXPECT_EQ(list[3].Paths, (std::vector<std::string>{"C:\\Users\\Ann\\AppData\\Local\\Temp", "C:\\Windows\\Temp"}));
}

// A scan started at C:\Windows\Temp matches at its root, so the whole 30 MiB goes to temp.
TEST(CleanupWin32, ScanOfWindowsTempItself) {
  ResultBuilder b("C:\\Windows\\Temp");
  b.add(ResultBuilder::root, "x", 30 * MiB, 3);
  const auto list = cleanupSuggestions(b.finish());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ID, "temp");
  EXPECT_EQ(list[0].Size, 30 * MiB);
}

}  // namespace
}  // namespace fdsa
