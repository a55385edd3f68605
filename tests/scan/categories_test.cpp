/*
 * Checks the extension-to-category table against the complete list kept in this file. extCategory
 * maps one key to its category name, and extCategoryTable lists every (key, category) pair. The
 * first test builds the expected map from the list, checking that each key is listed once and that
 * extCategory agrees. It then requires that the table holds exactly those pairs, with no key
 * repeated. The second test shows that lookups are exact.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scan/stats.h"

namespace fdsa {
namespace {

// The whole table, key by key: a key moved to another category, added or dropped fails here.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> wantCategories = {
      {"Videos",
       {".mp4", ".mkv", ".avi", ".mov", ".wmv", ".m4v", ".mpg", ".mpeg", ".webm", ".flv", ".m2ts", ".mts", ".3gp", ".vob"}},
      {"Images",
       {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tif", ".tiff", ".heic", ".heif", ".webp", ".raw", ".cr2", ".cr3", ".nef", ".arw", ".dng", ".psd", ".svg", ".ico"}},
      {"Audio",
       {".mp3", ".wav", ".flac", ".aac", ".m4a", ".wma", ".ogg", ".opus", ".aiff"}},
      {"Documents",
       {".pdf", ".doc", ".docx", ".xls", ".xlsx", ".xlsm", ".ppt", ".pptx", ".odt", ".ods", ".odp", ".rtf", ".txt", ".csv", ".vsd", ".vsdx", ".one", ".pub", ".dwg", ".dxf"}},
      {"Email",
       {".pst", ".ost", ".msg", ".eml", ".mbox", ".nsf"}},
      {"Archives",
       {".zip", ".rar", ".7z", ".tar", ".gz", ".tgz", ".bz2", ".xz", ".zst", ".cab", ".lz", ".lzma"}},
      {"Disk images (ISO, VHD)",
       {".iso", ".img", ".vhd", ".vhdx", ".avhd", ".avhdx", ".vmdk", ".vdi", ".qcow2", ".wim", ".esd", ".swm", ".dmg"}},
      {"Databases",
       {".mdf", ".ldf", ".ndf", ".sqlite", ".sqlite3", ".db", ".accdb", ".mdb", ".edb", ".frm", ".ibd", ".sdf", ".dbf", ".qbw"}},
      {"Backup files",
       {".bak", ".bkf", ".tib", ".tibx", ".vbk", ".vib", ".vrb", ".spf", ".spi", ".old", ".backup", ".bck", ".gho", ".v2i"}},
      {"Logs",
       {".log", ".etl", ".evtx", ".trc", ".blf"}},
      {"Temporary files",
       {".tmp", ".temp", ".dmp", ".mdmp", ".chk", ".crdownload", ".part", ".partial", ".~tmp"}},
      {"Windows page & hibernation files",
       {"pagefile.sys", "hiberfil.sys", "swapfile.sys"}},
      {"Programs",
       {".exe", ".dll", ".msi", ".msp", ".sys", ".msix", ".appx", ".jar", ".ocx", ".cpl", ".mui", ".pak"}},
      {"Source code",
       {".c", ".h", ".cc", ".cpp", ".cxx", ".hh", ".hpp", ".hxx", ".py", ".js", ".mjs", ".ts", ".go", ".rs", ".java", ".kt",
        ".scala", ".rb", ".php", ".pl", ".pm", ".sh", ".cs", ".swift", ".lua", ".hs", ".ml"}},
      {"Libraries",
       {".so", ".a", ".o", ".ko", ".la", ".lib", ".dylib", ".pyc", ".class", ".rlib"}},
};

TEST(CategoryTable, EveryKeyInItsCategory) {
  std::map<std::string_view, std::string_view> expected;
  for (const auto& [cat, keys] : wantCategories)
    for (std::string_view k : keys) {
      // emplace fails on a key already present, catching a key listed twice in this file.
      EXPECT_TRUE(expected.emplace(k, cat).second) << "listed twice here: " << k;
      // The lookup of each listed key must return the category it is listed under.
      EXPECT_EQ(extCategory(k), cat) << k;
    }
  // The count must equal the number of keys listed above, so adding or removing a key there means
  // changing this number too.
  EXPECT_EQ(expected.size(), 187u);
  std::map<std::string_view, std::string_view> got;
  // A key appearing twice in the table, even under one category, fails here before the maps are
  // compared.
  for (auto [k, c] : extCategoryTable()) EXPECT_TRUE(got.emplace(k, c).second) << "key in two categories: " << k;
  // Equal maps mean the table has no key missing from the list and none extra.
  EXPECT_EQ(got, expected);
}

TEST(CategoryTable, KeysNotInTheTable) {
  // Keys are compared whole and case-sensitively. ".JPG", "jpg" and ".sys." all miss. "pagefile"
  // is not "pagefile.sys", and "other.sys" is not looked up by its ".sys" suffix, so the caller
  // must pass only the key itself.
  for (std::string_view k : {".nope", "", ".JPG", "jpg", ".sys.", "pagefile", "other.sys"})
    EXPECT_EQ(extCategory(k), "") << k;
}

}  // namespace
}  // namespace fdsa
