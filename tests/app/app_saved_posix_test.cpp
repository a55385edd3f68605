// Saved scans where posix names and links matter: a folder name that is not UTF-8 matches its
// saved self, and links in the program's folders are never followed.
#include <filesystem>

#include "app/app_fixture.h"

namespace fdsa::app {
namespace {

namespace fs = std::filesystem;

TEST(AppSavedPosix, AFolderNameThatIsNotUTF8MatchesItsSavedSelf) {
  fixtures::Tree t;
  t.file("bad\xFFname/f.bin", 2 << 20);
  t.file("bad\xFFname/in\xFE/f.bin", 2 << 20);
  AppRig rig(hourApart());
  rig.scan(t.root(), true);
  rig.scan(t.root(), true);
  rig.ok("Compare", json::array({rig.ok("Snapshots")[0]["ID"]}).dump());
  json rows = rig.ok("Children", "[0]");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["HasPrev"], true);
  EXPECT_EQ(rows[0]["PrevSize"], 4 << 20);
  json inner = rig.ok("Children", json::array({rows[0]["ID"]}).dump());
  EXPECT_EQ(inner[0]["HasPrev"], true);
  EXPECT_EQ(inner[0]["PrevSize"], 2 << 20);
}

// The program folder is a link to a folder elsewhere: nothing there is written, read or removed.
TEST(AppSavedPosix, ALinkedProgramFolderIsNeverFollowed) {
  fixtures::Tree t, elsewhere;
  t.file("big/f.bin", 2 << 20);
  elsewhere.file("Scans/keep.txt", 4);
  AppRig rig;
  fs::create_symlink(elsewhere.root(), rig.data.path("Ferncove Disk Space Analyzer"));
  rig.scan(t.root(), true);
  rig.scan(t.root(), true);
  EXPECT_TRUE(rig.ok("Snapshots").is_null());
  const std::string err = rig.failed("ForgetScans");
  EXPECT_NE(err.find("is a link, which saved scans never follow"), std::string::npos) << err;
  EXPECT_TRUE(fs::exists(elsewhere.path("Scans/keep.txt")));
  size_t entries = 0;
  for (const auto& e : fs::directory_iterator(elsewhere.path("Scans"))) (void)e, ++entries;
  EXPECT_EQ(entries, 1u);  // no saved scan was written through the link
}

}  // namespace
}  // namespace fdsa::app
