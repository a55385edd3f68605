// Export, open, export again: the second file holds the very tree of the first, written from the
// kept files alone (hard links by device and inode, excluded and unreadable folders, links, fields
// of our own), whether the first came from a walk of the disk or from another tool's file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "fixtures/tree.h"
#include "scan/scan.h"
#include "scan/scanfile/export.h"
#include "scan/scanfile/import.h"
#include "scan/scanfile/input.h"
#include "scan/scanfile/reader.h"

namespace fdsa::scanfile {
namespace {

namespace fs = std::filesystem;

Options keepingFiles() {
  Options o;
  o.Owners = true;
  o.KeepFiles = true;
  return o;
}

// Every entry as one line, every field the reader gives.
struct Lines : Consumer {
  std::string log;
  Status header(const Header&) override { return {}; }
  Status enterFolder(const Entry& e) override { return line("enter", e); }
  Status file(const Entry& e) override { return line("file", e); }
  Status leaveFolder() override { return log += "leave\n", Status{}; }
  Status line(const char* what, const Entry& e) {
    std::ostringstream o;
    o << what << " " << e.name << " a=" << e.asize << " d=" << e.dsize << " dev=" << e.dev;
    if (e.hlnkc) o << " ino=" << e.ino << " nlink=" << e.nlink;
    if (e.readError) o << " read_error";
    if (!e.excluded.empty()) o << " excluded=" << e.excluded;
    if (e.notreg) o << " notreg";
    if (e.hasMtime) o << " mtime=" << e.mtime;
    if (e.hasUid) o << " uid=" << e.uid;
    if (!e.skipped.empty()) o << " skipped=" << e.skipped;
    if (!e.owner.empty()) o << " owner=" << e.owner;
    if (e.cloud) o << " cloud";
    if (e.furtherName) o << " further";
    log += o.str() + "\n";
    return {};
  }
};

class RoundTrip : public ::testing::Test {
 protected:
  fixtures::Tree tmp;  // a folder of its own for every run
  fs::path dir = tmp.root();

  std::string at(const std::string& name) const { return (dir / name).string(); }

  // The file's JSON, unpacked.
  static std::string unpacked(const std::string& path) {
    auto in = Input::open(path);
    EXPECT_TRUE(in.has_value()) << path;
    std::string text;
    char buf[4096];
    while (in) {
      auto n = in->read(buf);
      EXPECT_TRUE(n.has_value()) << path;
      if (!n || *n == 0) break;
      text.append(buf, *n);
    }
    return text;
  }
  // The file's text without the time it was written, the one field that differs by design.
  static std::string withoutTimestamp(const std::string& path) {
    return std::regex_replace(unpacked(path), std::regex(R"("timestamp":\d+)"), R"("timestamp":T)");
  }
  static std::string lines(const std::string& path) {
    Lines l;
    auto st = readFile(path, l);
    EXPECT_TRUE(st.has_value()) << path << ": " << st.error().text;
    return l.log;
  }

  static Result open(const std::string& path) {
    auto r = importScan({}, path, keepingFiles());
    EXPECT_TRUE(r.has_value()) << path << ": " << r.error().text;
    return r ? std::move(*r) : Result{};
  }

  // Exports `r` as `name`, opens that and exports it again as `again`: both files the same.
  void exportTwice(const Result& r, const std::string& name, const std::string& again) {
    ASSERT_TRUE(exportScan(r, at(name)).has_value());
    Result back = open(at(name));
    ASSERT_NE(back.Root, nullptr);
    EXPECT_EQ(back.Root->Files, r.Root->Files);
    EXPECT_EQ(back.Root->Size, r.Root->Size);
    EXPECT_EQ(back.Root->Alloc, r.Root->Alloc);
    EXPECT_EQ(back.Root->Dirs, r.Root->Dirs);
    EXPECT_EQ(back.HardLinks.Files, r.HardLinks.Files);
    EXPECT_EQ(back.Links, r.Links);
    ASSERT_TRUE(exportScan(back, at(again)).has_value());
    EXPECT_EQ(withoutTimestamp(at(again)), withoutTimestamp(at(name)));
  }
};

TEST_F(RoundTrip, AnotherToolsFileKeepsEveryFactTheResultHolds) {
  const std::string input = at("ncdu.json");
  std::ofstream(input) << R"([1,2,{"progname":"ncdu","progver":"1.18","timestamp":1700000000},
[{"name":"/srv","dev":5},
 {"name":"a","asize":100,"dsize":4096,"ino":10,"hlnkc":true,"nlink":2,"mtime":1600000000,"uid":1000},
 {"name":"fifo","notreg":true},
 {"name":"skip.o","asize":9,"excluded":"pattern"},
 [{"name":"sub","asize":4096},
   {"name":"a-again","asize":100,"dsize":4096,"ino":10,"hlnkc":true,"nlink":2},
   {"name":"w","asize":5,"ferncove_cloud":true,"ferncove_owner":"S-1-5-21-1-2-3-1001"},
   {"name":"x","asize":7,"ferncove_hardlink":true}],
 [{"name":"locked","read_error":true}],
 [{"name":"gone","read_error":true,"ferncove_skipped":"permission denied"}],
 [{"name":"mnt","excluded":"otherfs"}],
 [{"name":"proc","excluded":"kernfs"}],
 [{"name":"node_modules","excluded":"pattern"}]
]])";
  Result r = open(input);
  ASSERT_NE(r.Root, nullptr);
  EXPECT_EQ(r.Root->Files, 2);  // a once, w; x is another name of a file counted elsewhere
  EXPECT_EQ(r.HardLinks.Files, 2);
  ASSERT_EQ(r.LinkedFiles.size(), 2u);
  exportTwice(r, "first.json", "second.json.zst");

  // Files largest first, folders in the tree's order; an excluded file is not kept, so not written.
  EXPECT_EQ(lines(at("first.json")),
            "enter /srv a=0 d=0 dev=0\n"
            "file a a=100 d=4096 dev=5 ino=10 nlink=2 mtime=1600000000 uid=1000\n"
            "file fifo a=0 d=0 dev=0 notreg\n"
            "enter sub a=0 d=0 dev=0\n"
            "file a-again a=100 d=4096 dev=5 ino=10 nlink=2\n"
            "file x a=7 d=0 dev=0 further\n"
            "file w a=5 d=0 dev=0 owner=S-1-5-21-1-2-3-1001 cloud\n"
            "leave\n"
            "enter gone a=0 d=0 dev=0 read_error skipped=permission denied\n"
            "leave\n"
            "enter locked a=0 d=0 dev=0 read_error skipped=unreadable\n"
            "leave\n"
            "enter mnt a=0 d=0 dev=0 excluded=otherfs skipped=link\n"
            "leave\n"
            "enter node_modules a=0 d=0 dev=0 excluded=pattern skipped=excluded\n"
            "leave\n"
            "enter proc a=0 d=0 dev=0 excluded=kernfs skipped=excluded: kernfs\n"
            "leave\n"
            "leave\n");
  EXPECT_EQ(lines(at("second.json.zst")), lines(at("first.json")));
}

TEST_F(RoundTrip, AWalkOfTheDiskKeepsItsHardLinksAndLinks) {
  const fs::path root = dir / "tree";
  fs::create_directories(root / "sub" / "deeper");
  auto make = [&](const fs::path& rel, size_t size) {
    std::ofstream(root / rel, std::ios::binary) << std::string(size, 'x');
  };
  make("a.bin", 10000);
  make("sub/b.bin", 5000);
  make("sub/deeper/c.bin", 123);
  make("bad\xff" "name", 7);
  fs::create_hard_link(root / "a.bin", root / "sub" / "hl");
  fs::create_hard_link(root / "a.bin", root / "sub" / "deeper" / "hl2");
  fs::create_symlink("a.bin", root / "file-link");
  fs::create_directory_symlink("sub", root / "folder-link");

  auto walked = Scan({}, root.string(), keepingFiles());
  ASSERT_TRUE(walked.has_value()) << walked.error().text;
  EXPECT_EQ(walked->HardLinks.Files, 2);
  walked->Elapsed = std::chrono::microseconds(400);  // a small tree's scan: under a millisecond
  exportTwice(*walked, "walk.json.gz", "again.json");
  EXPECT_NE(unpacked(at("again.json")).find("\"ferncove_elapsed\":1,"), std::string::npos);

  // Every name of the linked file carries its identity and link count; links are not regular.
  const std::string text = lines(at("walk.json.gz"));
  struct stat st {};
  ASSERT_EQ(::stat((root / "a.bin").c_str(), &st), 0);
  const std::string id = " ino=" + std::to_string(st.st_ino) + " nlink=3";
  for (const char* name : {"file a.bin a=10000", "file hl a=10000", "file hl2 a=10000"}) {
    const size_t at = text.find(std::string(name) + " ");
    ASSERT_NE(at, std::string::npos) << name << "\n" << text;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find(id), std::string::npos) << line;
    EXPECT_NE(line.find(" dev=" + std::to_string(st.st_dev)), std::string::npos) << line;
  }
  EXPECT_NE(text.find("file file-link a=0 d=0 dev=0 notreg"), std::string::npos) << text;
  EXPECT_NE(text.find("file folder-link a=0 d=0 dev=0 notreg"), std::string::npos) << text;
  EXPECT_EQ(text.find("further"), std::string::npos) << "every name's identity is known on this system";
  EXPECT_NE(text.find(" uid=" + std::to_string(st.st_uid)), std::string::npos) << text;
}

// Two entries of one name in one folder (a scan file may hold them) each keep their own identity.
TEST_F(RoundTrip, SameNamedEntriesKeepTheirOwnIdentity) {
  const std::string input = at("twins.json");
  std::ofstream(input) << R"([1,2,{"progname":"ncdu","progver":"1.18"},
[{"name":"/srv","dev":5},
 {"name":"twin","asize":100,"ino":10,"hlnkc":true,"nlink":2},
 {"name":"twin","asize":100,"ino":20,"hlnkc":true,"nlink":2}]])";
  Result r = open(input);
  ASSERT_NE(r.Root, nullptr);
  ASSERT_TRUE(exportScan(r, at("out.json")).has_value());
  const std::string text = lines(at("out.json"));
  EXPECT_NE(text.find("file twin a=100 d=0 dev=5 ino=10 nlink=2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("file twin a=100 d=0 dev=5 ino=20 nlink=2\n"), std::string::npos) << text;
}

// A stopped scan says so again when exported, and its folders not read are no read errors. An
// export stopped itself ends at once with a whole file that lists what it did not write the same way.
TEST_F(RoundTrip, AStoppedScanOrExportSaysSo) {
  const std::string input = at("stopped.json");
  std::ofstream(input) << R"([1,2,{"progname":"Ferncove Disk Space Analyzer","progver":"1.1.0"},
[{"name":"/srv"},
 {"name":"f","asize":1},
 [{"name":"later","ferncove_skipped":"cancelled"}],
 [{"name":"done"},{"name":"g","asize":2},[{"name":"deeper"}]]]])";
  Result r = open(input);
  ASSERT_NE(r.Root, nullptr);
  r.Cancelled = true;  // as a stopped scan leaves it
  ASSERT_TRUE(exportScan(r, at("out.json")).has_value());
  EXPECT_NE(unpacked(at("out.json")).find("\"ferncove_cancelled\":true"), std::string::npos);
  EXPECT_EQ(lines(at("out.json")),
            "enter /srv a=0 d=0 dev=0\n"
            "file f a=1 d=0 dev=0\n"
            "enter done a=0 d=0 dev=0\n"
            "file g a=2 d=0 dev=0\n"
            "enter deeper a=0 d=0 dev=0\n"
            "leave\n"
            "leave\n"
            "enter later a=0 d=0 dev=0 skipped=cancelled\n"
            "leave\n"
            "leave\n");

  std::stop_source stop;
  stop.request_stop();
  ASSERT_TRUE(exportScan(r, at("cut.json"), stop.get_token()).has_value());
  EXPECT_EQ(lines(at("cut.json")),
            "enter /srv a=0 d=0 dev=0\n"
            "file f a=1 d=0 dev=0\n"
            "enter done a=0 d=0 dev=0 skipped=cancelled\n"
            "leave\n"
            "enter later a=0 d=0 dev=0 skipped=cancelled\n"
            "leave\n"
            "leave\n");
}

// A fifo is counted as the walk counts it, and written as the terminal tools write it: not regular.
TEST_F(RoundTrip, AFifoIsNotRegular) {
  const fs::path root = dir / "tree";
  fs::create_directories(root);
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0644), 0);
  std::ofstream(root / "plain", std::ios::binary) << "x";
  auto walked = Scan({}, root.string(), keepingFiles());
  ASSERT_TRUE(walked.has_value()) << walked.error().text;
  ASSERT_TRUE(exportScan(*walked, at("fifo.json")).has_value());
  const std::string text = lines(at("fifo.json"));
  EXPECT_NE(text.find("file pipe a=0 d=0 dev=0 notreg"), std::string::npos) << text;
  const size_t plain = text.find("file plain a=1 ");
  ASSERT_NE(plain, std::string::npos) << text;
  EXPECT_EQ(text.substr(plain, text.find('\n', plain) - plain).find("notreg"), std::string::npos) << text;
  // Read back, the fifo is a file of its folder as the walk counted it, not a link.
  auto back = importScan({}, at("fifo.json"), keepingFiles());
  ASSERT_TRUE(back.has_value()) << back.error().text;
  EXPECT_EQ(back->Root->Files, walked->Root->Files);
  EXPECT_EQ(back->Links, walked->Links);
  // ncdu -e writes the type in the mode: a fifo there is a file too, a symbolic link a link.
  const std::string theirs = "[1,2,{\"progname\":\"ncdu\"},[{\"name\":\"/r\"},"
                             "{\"name\":\"p\",\"notreg\":true,\"mode\":4516},"
                             "{\"name\":\"l\",\"notreg\":true,\"mode\":41471},{\"name\":\"n\",\"notreg\":true}]]";
  std::ofstream(dir / "ncdu.json", std::ios::binary) << theirs;
  auto other = importScan({}, at("ncdu.json"), keepingFiles());
  ASSERT_TRUE(other.has_value()) << other.error().text;
  EXPECT_EQ(other->Root->Files, 1);
  EXPECT_EQ(other->Links, 2);
}

TEST_F(RoundTrip, AScanWithoutItsFilesIsNotExported) {
  const fs::path root = dir / "tree";
  fs::create_directories(root);
  auto walked = Scan({}, root.string(), {});
  ASSERT_TRUE(walked.has_value()) << walked.error().text;
  auto st = exportScan(*walked, at("x.json"));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().text, "the scan kept no files, and a scan file holds every file");
  EXPECT_FALSE(fs::exists(at("x.json")));
}

}  // namespace
}  // namespace fdsa::scanfile
