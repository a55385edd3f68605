// The window's exports through the host's save dialog, and queries and exports that race a scan
// publishing its result.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "app/app_fixture.h"
#include "fixtures/os.h"

namespace fdsa::app {
namespace {

namespace fs = std::filesystem;

using fixtures::readBytes;

TEST(AppExport, CSVThroughTheSaveDialog) {
  fixtures::Tree t;
  t.file("a,b/f.bin", 10);
  fixtures::Tree out;
  AppRig rig;
  rig.scan(t.root());

  // Cancelled: an empty path and no error.
  EXPECT_EQ(rig.ok("ExportCSV", R"(["folders"])"), "");
  ASSERT_EQ(rig.host.saves.size(), 1u);
  const auto& call = rig.host.saves[0];
  EXPECT_EQ(call.title, "Save folders as CSV");
  EXPECT_EQ(call.filter.name, "CSV (*.csv)");
  EXPECT_EQ(call.filter.pattern, "*.csv");
  EXPECT_TRUE(std::regex_match(call.defaultName,
                               std::regex(R"(Ferncove Disk Space Analyzer - .+ - folders - \d{4}-\d\d-\d\d\.csv)")))
      << call.defaultName;

  const std::string path = out.path("folders.csv");
  rig.host.saveAnswer = path;
  EXPECT_EQ(rig.ok("ExportCSV", R"(["folders"])"), path);
  const std::string text = readBytes(path);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBFPath,", 0), 0u);
  EXPECT_NE(text.find("\"" + t.path("a,b") + "\""), std::string::npos);

  rig.host.saveAnswer = out.path("dupes.csv");
  EXPECT_EQ(rig.failed("ExportCSV", R"(["duplicates"])"), "duplicates were not searched in this scan");
  rig.host.saveAnswer = out.path("no such folder/x.csv");
  EXPECT_FALSE(rig.failed("ExportCSV", R"(["files"])").empty());
  rig.host.saveAnswer = std::unexpected(Error("the dialog broke"));
  EXPECT_EQ(rig.failed("ExportCSV", R"(["files"])"), "the dialog broke");
}

TEST(AppExport, HTMLThroughTheSaveDialog) {
  fixtures::Tree t;
  t.file("x&y'z/f.bin", 10);  // a name Windows allows too
  fixtures::Tree out;
  AppRig rig;
  rig.scan(t.root());
  EXPECT_EQ(rig.ok("ExportHTML"), "");
  ASSERT_EQ(rig.host.saves.size(), 1u);
  EXPECT_EQ(rig.host.saves[0].title, "Save report");
  EXPECT_EQ(rig.host.saves[0].filter.name, "Web page (*.html)");
  EXPECT_EQ(rig.host.saves[0].filter.pattern, "*.html");
  EXPECT_NE(rig.host.saves[0].defaultName.find(" - report - "), std::string::npos);
  EXPECT_TRUE(rig.host.saves[0].defaultName.ends_with(".html"));

  const std::string path = out.path("r.html");
  rig.host.saveAnswer = path;
  EXPECT_EQ(rig.ok("ExportHTML"), path);
  const std::string html = readBytes(path);
  EXPECT_NE(html.find("Disk space report"), std::string::npos);
  EXPECT_NE(html.find("x&amp;y"), std::string::npos);
  EXPECT_EQ(html.find("x&y"), std::string::npos);  // escaped, never markup
}

// A kind that cannot be written is refused before the dialog: nothing is asked, nothing is made.
TEST(AppExport, ARefusedExportAsksNothingAndMakesNothing) {
  fixtures::Tree t, out;
  t.file("a/f.bin", 10);
  AppRig rig;
  rig.scan(t.root());
  rig.host.saveAnswer = out.path("x.csv");
  const std::string longKind(300, 'k');
  const struct {
    json kind;
    std::string error;
  } cases[] = {
      {"duplicates", "duplicates were not searched in this scan"},
      {"nonsense", "unknown table \"nonsense\""},
      {std::string("/notes.desktop\0", 15), "unknown table \"/notes.desktop\\x00\""},
      {longKind, "unknown table \"" + longKind + "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(rig.failed("ExportCSV", json::array({c.kind}).dump()), c.error);
  EXPECT_TRUE(rig.host.saves.empty());
  EXPECT_TRUE(fs::is_empty(fixtures::native(out.root())));
}

// A failed write leaves nothing behind and names the path; a browser's free name is never
// replaced, while a name the user confirmed in a dialog is (the link itself, not its target).
TEST(AppExport, AFailedWriteLeavesNothingAndExistingFilesAreKept) {
  fixtures::Tree t, out;
  t.file("a/f.bin", 10);
  AppRig rig;
  rig.scan(t.root());

  const std::string missing = out.path("no such folder") + fixtures::sep + "x.csv";
  rig.host.saveAnswer = missing;
  const std::string err = rig.failed("ExportCSV", R"(["folders"])");
  EXPECT_EQ(err.rfind("cannot write " + missing + ": ", 0), 0u) << err;
  EXPECT_EQ(err.find("No such"), std::string::npos) << err;  // the system's text, lower case
  EXPECT_TRUE(fs::is_empty(fixtures::native(out.root())));

  // Replaced when the user chose the name in a dialog.
  out.file("chosen.csv", 3);
  rig.host.saveAnswer = out.path("chosen.csv");
  EXPECT_EQ(rig.ok("ExportCSV", R"(["folders"])"), out.path("chosen.csv"));
  EXPECT_EQ(readBytes(out.path("chosen.csv")).rfind("\xEF\xBB\xBFPath,", 0), 0u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fixtures::native(out.root()))) names.push_back(fixtures::utf8(e.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{"chosen.csv"});  // no temporary file left
}

// The dialog stays open while another scan publishes: the file is still the old result's.
TEST(AppExport, AnExportFinishesOnTheResultItStartedWith) {
  fixtures::Tree first, second, out;
  first.file("old-folder/f", 1);
  second.file("new-folder/f", 1);
  AppRig rig;
  rig.scan(first.root());
  const std::string path = out.path("t.csv");
  rig.host.onSave = [&]() -> Expected<std::string> {
    EXPECT_TRUE(rig.app->StartScan(second.root(), {}));
    rig.host.waitEnd(2);
    return path;
  };
  EXPECT_EQ(rig.ok("ExportCSV", R"(["folders"])"), path);
  const std::string text = readBytes(path);
  EXPECT_NE(text.find("old-folder"), std::string::npos);
  EXPECT_EQ(text.find("new-folder"), std::string::npos);
  EXPECT_EQ(rig.ok("Summary")["RootPath"], second.root());
}

// Queries and exports run while scans keep publishing new results (meant for ThreadSanitizer).
TEST(AppExport, QueriesAndExportsRaceScansThatPublish) {
  fixtures::Tree a, b, out;
  for (int i = 0; i < 30; ++i) a.file("d" + std::to_string(i) + "/sub/f", 100 + i);
  b.file("x/f", 5);
  AppRig rig;
  rig.host.saveAnswer = out.path("race.csv");
  rig.scan(a.root());
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      for (const char* op : {"Summary", "TopFiles", "Cleanup", "Categories"}) {
        CallResult r = rig.app->call(op, "[]");
        EXPECT_EQ(r.kind, CallResult::ok) << op << ": " << r.body;
      }
      for (const char* args : {"[0]", "[1]", "[2]"}) {
        CallResult r = rig.app->call("Children", args);
        // Folder 2 does not exist in the small result.
        EXPECT_TRUE(r.kind == CallResult::ok || r.body == "unknown folder") << r.body;
      }
      EXPECT_EQ(rig.app->call("Treemap", "[0,3,false]").kind, CallResult::ok);
      EXPECT_EQ(rig.app->call("ExportCSV", R"(["folders"])").kind, CallResult::ok);
    }
  });
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rig.scan(i % 2 ? a.root() : b.root()).name, "done");
  stop = true;
  reader.join();
}

}  // namespace
}  // namespace fdsa::app
