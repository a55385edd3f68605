// Opening scan files in App: the background job, its events, every view on the opened result, the
// open dialog and dropped scan files.
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_fixture.h"
#include "base/civil.h"
#include "platform/process.h"
#include "scan/scan.h"
#include "scan/scanfile/codec.h"
#include "scan/scanfile/export.h"
#include "scan/scanfile/output.h"

namespace fdsa::app {
namespace {

namespace fs = std::filesystem;

// Writes `text` to `path`, packed as its name asks (".gz", ".zst" or plain).
void writeScanText(const std::string& path, std::string_view text) {
  // Output::create picks the packing from the name. ASSERT returns from this void helper on
  // failure. The written text is complete only after finish.
  auto out = scanfile::Output::create(path);
  ASSERT_TRUE(out) << out.error().text;
  ASSERT_TRUE(out->write(text));
  ASSERT_TRUE(out->finish());
}

// A scan file as the other tools write it: folders carry their own entry size, the second name
// of a hard-linked file is marked, a symbolic link is not regular, and one folder was unreadable.
constexpr std::string_view otherTool =
    R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},
[{"name":"/srv","asize":4096,"dsize":4096,"dev":7},
 {"name":"a.iso","asize":1000,"dsize":4096,"mtime":1600000000},
 [{"name":"d","asize":4096,"dsize":4096},
  {"name":"b","asize":50,"dsize":4096,"ino":5,"nlink":2,"hlnkc":true},
  {"name":"c","asize":50,"dsize":4096,"ino":5,"nlink":2,"hlnkc":true},
  {"name":"l","asize":9,"notreg":true}],
 [{"name":"locked","read_error":true}]]])";

// OpenScanFile answers with the path it was given. The job then ends like a scan, so open shares
// the scans counter with scan() and the two can be mixed in one rig.
struct OpenRig : AppRig {
  // Opens `path` through the page's call and waits for the job's end event.
  RecordingHost::Event open(const std::string& path) {
    EXPECT_EQ(ok("OpenScanFile", json::array({path}).dump()), path);
    return host.waitEnd(++scans);
  }
};

}  // namespace

// The tree is scanned once directly, with files kept, to be exported, and once through a live rig,
// to give the answers every opened copy must match.
TEST(AppOpen, AnExportOpensAsTheCurrentResultAndEveryViewAnswers) {
  fixtures::Tree t, files;
  t.file("a.bin", 3000);
  t.file("docs/b.txt", 70000);
  t.file("docs/deep/c.dat", 5);
  Options keep;
  keep.KeepFiles = true;
  Expected<Result> scanned = Scan({}, t.root(), keep);
  ASSERT_TRUE(scanned) << scanned.error().text;
  AppRig live;  // the same views on a scan of the disk
  ASSERT_EQ(live.scan(t.root()).name, "done");

  // Each packing is exported and opened in a fresh rig, so nothing is carried over from the file
  // opened before.
  for (const char* name : {"scan.json", "scan.json.gz", "scan.json.zst"}) {
    SCOPED_TRACE(name);
    const std::string file = files.path(name);
    ASSERT_TRUE(scanfile::exportScan(*scanned, file));
    OpenRig rig;
    auto end = rig.open(file);
    ASSERT_EQ(end.name, "done") << end.json;
    auto ev = rig.host.events();
    EXPECT_EQ(ev.front().name, "progress") << "progress comes before the end";

    json sum = rig.ok("Summary");
    EXPECT_EQ(sum["ScanFile"], file);
    EXPECT_EQ(sum["RootPath"], t.root());
    EXPECT_EQ(sum["Root"]["Size"], scanned->Root->Size);
    // Three files, and two folders: docs and docs/deep.
    EXPECT_EQ(sum["Root"]["Files"], 3);
    EXPECT_EQ(sum["Root"]["Dirs"], 2);
    EXPECT_EQ(sum["HasDupes"], false) << "a scan file holds no duplicates";
    // Finished must stay the same from one call to the next.
    EXPECT_EQ(sum["Finished"], rig.ok("Summary")["Finished"]);

    json kids = rig.ok("Children", "[0]");
    ASSERT_FALSE(kids.empty());
    // docs, with 70005 bytes, comes before a.bin's 3000.
    EXPECT_EQ(kids[0]["Name"], "docs");
    EXPECT_FALSE(rig.ok("Treemap", "[0, 2, false]").is_null());
    json top = rig.ok("TopFiles");
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0]["Path"], t.path("docs/b.txt"));
    for (const char* op : {"TopFiles", "Categories", "Extensions", "Age", "CatAge", "Cleanup"})
      EXPECT_EQ(rig.ok(op), live.ok(op)) << op;
    EXPECT_EQ(rig.ok("Children", "[0]"), live.ok("Children", "[0]"));
    // Files are kept as a scan of the disk keeps them.
    EXPECT_EQ(rig.ok("LargestFiles", "[0]"), live.ok("LargestFiles", "[0]"));
    EXPECT_EQ(rig.ok("Files", "[0, 0]"), live.ok("Files", "[0, 0]"));
    EXPECT_TRUE(rig.ok("Duplicates").is_null());
    EXPECT_TRUE(rig.ok("Snapshots").is_null()) << "saved scans of this computer are not offered";
    EXPECT_TRUE(rig.ok("Compare", R"(["x"])").is_null());

    // Exports write the opened scan.
    const std::string csv = files.path(std::string(name) + ".folders.csv");
    // The host answers the save dialog with this path, so ExportCSV writes there and returns it.
    rig.host.saveAnswer = csv;
    EXPECT_EQ(rig.ok("ExportCSV", R"(["folders"])"), csv);
    std::ifstream in(fixtures::native(csv));
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("deep"), std::string::npos);
  }
}

// Of the other tool's sizes, a.iso (1000) and b (50) count. c shares b's inode and is counted
// once. The folders' 4096-byte entries and the non-regular l are not added. That gives 1050.
TEST(AppOpen, AnOtherToolsFileCountsEachFilesOwnSizeOnceWithItsTime) {
  fixtures::Tree files;
  const std::string file = files.path("srv.json.gz");
  writeScanText(file, otherTool);
  OpenRig rig;
  ASSERT_EQ(rig.open(file).name, "done");
  json sum = rig.ok("Summary");
  EXPECT_EQ(sum["RootPath"], "/srv");
  EXPECT_EQ(sum["Root"]["Size"], 1050) << "folders' own entry sizes are not counted, b and c once";
  EXPECT_EQ(sum["Root"]["Files"], 2);
  EXPECT_EQ(sum["HardLinks"]["Files"], 1);
  EXPECT_EQ(sum["Links"], 1);
  EXPECT_EQ(sum["ErrorCount"], 1);
  EXPECT_EQ(sum["ElapsedMs"], 0);
  // Finished comes from the file's timestamp, shown in local time.
  EXPECT_EQ(sum["Finished"], shortTime(localTime(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)),
                                                    platform::utcOffsetSeconds)));
  EXPECT_EQ(sum["HasOwners"], false);
  EXPECT_EQ(sum["HasDupes"], false);
}

// The scan file written from the window (save dialog) and for a browser (download), of a scan of
// the disk and of an opened scan: each opens with the same views.
TEST(AppOpen, AScanFileIsSavedAndDownloadedFromTheWindowAndOpensAgain) {
  fixtures::Tree t, files;
  t.file("a.bin", 3000);
  t.file("docs/b.txt", 70000);
  OpenRig rig;
  ASSERT_EQ(rig.scan(t.root()).name, "done");
  const json files0 = rig.ok("Files", "[0, 0]");
  const json kids0 = rig.ok("Children", "[0]");
  // The packing offered depends on whether zstd is available; otherwise gzip is used.
  const std::string ext = scanfile::zstdAvailable() ? ".json.zst" : ".json.gz";

  // With no answer set, the dialog counts as cancelled and the call returns "", yet the dialog's
  // title, filter and default name were still asked for.
  EXPECT_EQ(rig.ok("ExportScanFile"), "") << "cancelled";
  ASSERT_EQ(rig.host.saves.size(), 1u);
  EXPECT_EQ(rig.host.saves[0].title, "Save scan file");
  EXPECT_EQ(rig.host.saves[0].filter.pattern, "*" + ext);
  EXPECT_NE(rig.host.saves[0].defaultName.find(" - scan - "), std::string::npos);
  EXPECT_TRUE(rig.host.saves[0].defaultName.ends_with(ext)) << rig.host.saves[0].defaultName;

  const std::string saved = files.path("saved" + ext);
  rig.host.saveAnswer = saved;
  EXPECT_EQ(rig.ok("ExportScanFile"), saved);
  // A path inside a folder that does not exist makes the export fail with a reason.
  rig.host.saveAnswer = files.path("no such folder/x" + ext);
  EXPECT_FALSE(rig.failed("ExportScanFile").empty());

  json d = rig.ok("Download", R"(["scanfile"])");
  EXPECT_TRUE(d["Name"].get<std::string>().ends_with(ext));
  // takeDownload hands over the file that Download prepared under its ID. The file is renamed into
  // the test folder so that it ends in the packing's extension when it is opened.
  auto got = rig.app->takeDownload(d["ID"].get<std::string>());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->type, ext == ".json.zst" ? "application/zstd" : "application/gzip");
  const std::string downloaded = files.path("downloaded" + ext);
  fs::rename(fixtures::native(got->path), fixtures::native(downloaded));

  for (const std::string& file : {saved, downloaded}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(rig.open(file).name, "done");
    EXPECT_EQ(rig.ok("Files", "[0, 0]"), files0);
    EXPECT_EQ(rig.ok("Children", "[0]"), kids0);
  }
  // The opened scan is saved again.
  const std::string again = files.path("again" + ext);
  rig.host.saveAnswer = again;
  EXPECT_EQ(rig.ok("ExportScanFile"), again);
  ASSERT_EQ(rig.open(again).name, "done");
  EXPECT_EQ(rig.ok("Files", "[0, 0]"), files0);
}

TEST(AppOpen, BadFilesFailWithTheirReasonAndKeepTheResultBefore) {
  fixtures::Tree files;
  const std::string good = files.path("good.json");
  // The good file is written first and opened before the bad ones, so every failure can be checked
  // against the result that was kept.
  writeScanText(good, otherTool);
  files.dir("a folder");
  writeScanText(files.path("not.json"), "{\"this is\": \"a report\"}");
  writeScanText(files.path("v2.json"), "[2,0,{}]");
  // The first 120 bytes of the text, packed, give a stream that ends partway.
  writeScanText(files.path("cut.json.zst"), std::string(otherTool.substr(0, 120)));
  const struct {
    const char* name;
    const char* says;
  } cases[] = {
      {"missing.json", "missing.json"},
      {"a folder", "folder"},
      {"not.json", "not a scan file"},
      {"v2.json", "version"},
      {"cut.json.zst", "cut off"},
  };
  OpenRig rig;
  ASSERT_EQ(rig.open(good).name, "done");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto end = rig.open(files.path(c.name));
    ASSERT_EQ(end.name, "failed");
    const std::string text = json::parse(end.json);
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_EQ(rig.ok("Summary")["ScanFile"], good);
  }
}

TEST(AppOpen, StoppingKeepsTheResultBefore) {
  fixtures::Tree files;
  const std::string good = files.path("good.json");
  writeScanText(good, otherTool);
  // Blanks between the header and the root keep the reader busy long after the stop.
  const std::string slow = files.path("slow.json");
  {
    std::ofstream out(fixtures::native(slow), std::ios::binary);
    out << R"([1,2,{"progname":"x"},)";
    const std::string blanks(1 << 20, ' ');
    for (int i = 0; i < 256; ++i) out << blanks;
    out << R"([{"name":"/r"}]])";
  }
  OpenRig rig;
  ASSERT_EQ(rig.open(good).name, "done");
  EXPECT_EQ(rig.ok("OpenScanFile", json::array({slow}).dump()), slow);
  // While one job runs, another open is refused at once.
  EXPECT_EQ(rig.failed("OpenScanFile", json::array({good}).dump()), "a scan is already running");
  rig.ok("CancelScan");
  // stopBound sets how long the rig waits for the stopped job to end.
  auto end = rig.host.waitEnd(2, RecordingHost::stopBound);
  EXPECT_EQ(end.name, "failed");
  EXPECT_EQ(json::parse(end.json), "stopped: the scan file was not opened");
  EXPECT_EQ(rig.ok("Summary")["ScanFile"], good);
}

TEST(AppOpen, AnEmptyPathAsksTheOpenDialog) {
  fixtures::Tree files;
  const std::string good = files.path("good.json");
  writeScanText(good, otherTool);
  OpenRig rig;
  // An empty path asks the host's open dialog. With no answer set it counts as cancelled: the call
  // returns "" and starts nothing.
  EXPECT_EQ(rig.ok("OpenScanFile", R"([""])"), "") << "cancelled";
  ASSERT_EQ(rig.host.opens.size(), 1u);
  EXPECT_EQ(rig.host.opens[0].title, "Open a scan file");
  EXPECT_NE(rig.host.opens[0].filter.pattern.find("*.json.zst"), std::string::npos);
  EXPECT_TRUE(rig.host.events().empty()) << "nothing started";

  rig.host.openAnswer = good;
  EXPECT_EQ(rig.ok("OpenScanFile", R"([""])"), good);
  // This open did not go through open(), so the end event is waited for by hand as the first one.
  EXPECT_EQ(rig.host.waitEnd(1).name, "done");
  EXPECT_EQ(rig.ok("Summary")["ScanFile"], good);

  // A failing dialog passes its reason through as the call's failure.
  rig.host.openAnswer = fail("the window is closed");
  EXPECT_EQ(rig.failed("OpenScanFile", R"([""])"), "the window is closed");
  const CallResult none = rig.app->call("OpenScanFile", "[]");
  EXPECT_EQ(none.kind, CallResult::badArgs);
  EXPECT_EQ(none.body, "OpenScanFile takes 1 argument, not 0");
}

TEST(AppOpen, AScanOfTheDiskAfterAnOpenedFileIsNoLongerFromAFile) {
  fixtures::Tree t, files;
  t.file("x.bin", 10);
  const std::string good = files.path("good.json");
  writeScanText(good, otherTool);
  OpenRig rig;
  ASSERT_EQ(rig.open(good).name, "done");
  ASSERT_EQ(rig.scan(t.root()).name, "done");
  EXPECT_EQ(rig.ok("Summary")["ScanFile"], "");
}

// Each dropped file gives one event, in drop order. A file that holds a scan, whatever its
// extension, gives droppedScanFile with its path. Any other file gives dropped with the folder
// that holds it.
TEST(AppDrop, ADroppedScanFileIsOpenedAndOtherFilesNameTheirFolder) {
  fixtures::Tree files;
  writeScanText(files.path("plain.json"), otherTool);
  writeScanText(files.path("packed.json.zst"), otherTool);
  writeScanText(files.path("packed.gz"), otherTool);
  // Valid JSON that is not a scan, whether an object or an array of other values, counts as an
  // ordinary file.
  writeScanText(files.path("report.json"), "{\"Root\": []}");
  writeScanText(files.path("list.json"), "[\"a\", 1]");
  files.file("sub/empty", 0);
  AppRig rig;
  ASSERT_TRUE(rig.host.drop);
  for (const char* name : {"plain.json", "packed.json.zst", "packed.gz", "report.json", "list.json", "sub/empty"})
    rig.host.drop(0, 0, {files.path(name)});
  auto ev = rig.host.events();
  ASSERT_EQ(ev.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ev[i].name, "droppedScanFile");
    EXPECT_EQ(json::parse(ev[i].json), files.path(i == 0 ? "plain.json" : i == 1 ? "packed.json.zst" : "packed.gz"));
  }
  for (int i = 3; i < 6; ++i) EXPECT_EQ(ev[i].name, "dropped");
  EXPECT_EQ(json::parse(ev[3].json), files.root());
  EXPECT_EQ(json::parse(ev[5].json), files.path("sub"));
}

}  // namespace fdsa::app
