// Scan files: written and read back in every packing, and every kind of bad input refused with a
// text that says what is wrong.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <stop_token>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/memory.h"
#include "fixtures/os.h"
#include "fixtures/tree.h"
#include "platform/newfile.h"
#include "report/html.h"
#include "scan/scanfile/export.h"
#include "scan/scanfile/import.h"
#include "scan/scanfile/reader.h"
#include "scan/scanfile/sniff.h"
#include "scan/scanfile/writer.h"

#if __has_include(<zstd.h>)
#include <zstd.h>
#endif

namespace fdsa::scanfile {
namespace {

namespace fs = std::filesystem;

using fixtures::statusKiB;

// Every event as one line of text, so trees compare as strings.
class Recorder : public Consumer {
 public:
  // Grows by one newline-ended line per event and is never cleared, so one Recorder serves one
  // read and a whole tree compares as a single string against a text such as sampleLog.
  std::string log;
  // Holds the header last handed over; a read that fails before its header leaves it
  // default-constructed.
  Header head;
  // Keeps a copy of the header and returns a default Status, which every consumer in this file
  // returns to let the reading go on.
  Status header(const Header& h) override {
    head = h;
    return {};
  }
  Status enterFolder(const Entry& e) override { return line("enter", e); }
  Status file(const Entry& e) override { return line("file", e); }
  // The leave line carries no name, so nesting in a log is read only from how the enter and leave
  // lines pair up.
  Status leaveFolder() override {
    log += "leave\n";
    return {};
  }

 private:
  // Name, a, d and dev are always printed; every other field is printed only when its flag or text
  // is set, in a fixed order that the expected logs below follow. ino and nlink depend only on
  // hlnkc, so an entry with an inode number but no hlnkc shows neither. uid and gid depend only on
  // hasMode, and mode is printed in decimal: 0100644 appears as 33188.
  Status line(const char* what, const Entry& e) {
    std::ostringstream o;
    // The name goes between the brackets byte for byte, so newlines, tabs and bytes that are not
    // UTF-8 reach the log unchanged; that is why expected logs hold a raw newline inside a name.
    o << what << " [" << e.name << "] a=" << e.asize << " d=" << e.dsize << " dev=" << e.dev;
    if (e.hlnkc) o << " ino=" << e.ino << " nlink=" << e.nlink;
    if (e.readError) o << " read_error";
    if (!e.excluded.empty()) o << " excluded=" << e.excluded;
    if (e.notreg) o << " notreg";
    if (e.hasMtime) o << " mtime=" << e.mtime;
    if (e.hasMode) o << " mode=" << e.mode << " uid=" << e.uid << " gid=" << e.gid;
    if (!e.skipped.empty()) o << " skipped=" << e.skipped;
    if (!e.link.empty()) o << " link=" << e.link;
    if (!e.owner.empty()) o << " owner=" << e.owner;
    if (e.cloud) o << " cloud";
    log += o.str() + "\n";
    return {};
  }
};

// Each test gets a fresh folder from the Tree fixture, so files written by one case can only meet
// files of the same test.
class ScanFileTest : public ::testing::Test {
 protected:
  // A folder of its own for every run: two runs at once never meet.
  fixtures::Tree tree;
  // dir is declared after tree, and members are initialised in declaration order, so tree.root()
  // already exists when this runs; swapping the two declarations would break that.
  fs::path dir = fixtures::native(tree.root());

  // at("") gives the folder itself, which the tests use as a path that is no readable file.
  std::string at(const std::string& name) const { return fixtures::utf8(dir / name); }

  // The temporary ofstream is flushed and closed at the end of this statement, so the bytes are on
  // disk before the path is returned; an existing file of that name is overwritten.
  std::string put(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return at(name);
  }

  // A file that cannot be opened yields an empty string, because the failed stream gives no
  // characters.
  std::string slurp(const std::string& path) const {
    std::ifstream in(fixtures::native(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Writes `bytes` through Output, packed as `name` asks.
  std::string pack(const std::string& name, const std::string& bytes) const {
    // The packing is chosen by Output::create from the name's ending, as
    // UnwrittenPackingsAreRefused shows; EXPECT rather than ASSERT is used because an ASSERT
    // cannot return from a function that returns a string.
    auto out = Output::create(at(name));
    EXPECT_TRUE(out.has_value());
    EXPECT_TRUE(out->write(bytes).has_value());
    EXPECT_TRUE(out->finish().has_value());
    return at(name);
  }

  // Turns the result into one string, so cases can look for a phrase with find. Callers compare
  // the success text exactly, so changing it means changing them as well.
  static std::string readError(const std::string& path, const Limits& limits = {}) {
    Recorder r;
    // The empty third argument is a default std::stop_token, which has no stop state and so never
    // asks the reading to stop.
    auto st = readFile(path, r, {}, limits);
    return st ? std::string("(read without error)") : st.error().text;
  }
};

// Used for files as well as folders: it sets dsize equal to asize and leaves every other field at
// its default, so dev shows up in a log as whatever the nearest folder above set.
Entry folder(std::string_view name, int64_t asize = 0) {
  Entry e;
  e.name = name;
  e.asize = asize;
  e.dsize = asize;
  return e;
}

// A tree with every field the writer knows, written by the writer.
void writeSample(Writer& w) {
  // Every header field the writer knows is set except fastScan, so the round trip can check that
  // fastScan comes back false.
  Header h;
  h.progname = "Ferncove Disk Space Analyzer";
  h.progver = "1.1.0";
  h.timestamp = 1700000000;
  h.rootKind = "volume";
  h.fileSystem = "ext4";
  h.startedMs = 1699999999123;
  h.elapsedMs = 4567;
  h.hardLinkCheck = true;
  w.begin(h);
  // The root's name holds a quote and a backslash to test escaping. Its dev of 2049 is inherited
  // by every entry below it until other-fs sets 77, as sampleLog shows.
  Entry root = folder("/srv/da\"ta\\x", 4096);
  root.dev = 2049;
  root.hasDev = true;
  w.enterFolder(root);
  // dsize differs from asize here, so a reader that copied one size into the other would fail the
  // comparison.
  Entry f = folder("plain.txt", 12345);
  f.dsize = 16384;
  f.hasMtime = true;
  f.mtime = 1690000000;
  f.owner = "S-1-22-1-1000";
  w.file(f);
  // A name with bytes that are not UTF-8 and with control characters: the writer must carry the
  // raw bytes and escape only the controls.
  Entry raw = folder("bad\xff\xfe name\n\t\x01", 7);
  w.file(raw);
  // hlnkc is set, so ino and nlink are both written and both show up in the log.
  Entry hl = folder("linked", 100);
  hl.hlnkc = true;
  hl.ino = 987654321;
  hl.nlink = 3;
  w.file(hl);
  // A folder on another device, with a read error and a skip reason. Its three children log
  // dev=77; after it is left, "empty" logs dev=2049 again.
  Entry sub = folder("other-fs");
  sub.dev = 77;
  sub.hasDev = true;
  sub.readError = true;
  sub.skipped = "access denied";
  w.enterFolder(sub);
  Entry ex = folder("cache");
  ex.excluded = "pattern";
  w.file(ex);
  Entry ln = folder("shortcut");
  ln.notreg = true;
  ln.link = "symlink";
  w.file(ln);
  // An entry with an apparent size of 5000 and a disk size of 0, with mode, uid and gid all set,
  // so every one of these flags and fields is covered.
  Entry cl = folder("online-only.docx", 5000);
  cl.dsize = 0;
  cl.cloud = true;
  cl.hasMode = cl.hasUid = cl.hasGid = true;
  cl.mode = 0100644;
  cl.uid = 1000;
  cl.gid = 100;
  w.file(cl);
  // This leaves other-fs. Then "empty" is entered and left, and the root is left last, giving the
  // three leave lines at the end of sampleLog.
  w.leaveFolder();
  w.enterFolder(folder("empty"));
  w.leaveFolder();
  w.leaveFolder();
}

// The log every packing must read back. The name's raw newline ends a physical line of the log
// inside the name, and mode 0100644 appears as 33188.
const char* const sampleLog =
    "enter [/srv/da\"ta\\x] a=4096 d=4096 dev=2049\n"
    "file [plain.txt] a=12345 d=16384 dev=2049 mtime=1690000000 owner=S-1-22-1-1000\n"
    "file [bad\xff\xfe name\n\t\x01] a=7 d=7 dev=2049\n"
    "file [linked] a=100 d=100 dev=2049 ino=987654321 nlink=3\n"
    "enter [other-fs] a=0 d=0 dev=77 read_error skipped=access denied\n"
    "file [cache] a=0 d=0 dev=77 excluded=pattern\n"
    "file [shortcut] a=0 d=0 dev=77 notreg link=symlink\n"
    "file [online-only.docx] a=5000 d=0 dev=77 mode=33188 uid=1000 gid=100 cloud\n"
    "leave\n"
    "enter [empty] a=0 d=0 dev=2049\n"
    "leave\n"
    "leave\n";

TEST_F(ScanFileTest, RoundTripInEveryPacking) {
  // Plain and gzip are always tested; zstd is added only when the build has it. The expected codec
  // is checked both on writing, from the name, and on reading, from the content.
  std::vector<std::pair<std::string, Codec>> cases = {{"scan.json", Codec::Plain}, {"scan.json.gz", Codec::Gzip}};
  if (zstdAvailable()) cases.push_back({"scan.json.zst", Codec::Zstd});
  std::string plainBytes;
  for (const auto& [name, codec] : cases) {
    SCOPED_TRACE(name);
    {
      auto out = Output::create(at(name));
      ASSERT_TRUE(out.has_value()) << out.error().text;
      EXPECT_EQ(out->codec(), codec);
      Writer w(*out);
      writeSample(w);
      ASSERT_TRUE(w.finish().has_value());
    }
    // After finish, nothing with the .partial suffix may be left beside the finished file.
    EXPECT_FALSE(fs::exists(dir / (name + ".partial")));
    auto in = Input::open(at(name));
    ASSERT_TRUE(in.has_value()) << in.error().text;
    EXPECT_EQ(in->codec(), codec);  // recognised by content
    Recorder r;
    // read works on an opened Input, while readFile elsewhere opens the path itself; both feed a
    // Consumer in the same order of events.
    auto st = read(*in, r);
    ASSERT_TRUE(st.has_value()) << st.error().text;
    EXPECT_EQ(r.log, sampleLog);
    EXPECT_EQ(r.head.progname, "Ferncove Disk Space Analyzer");
    EXPECT_EQ(r.head.timestamp, 1700000000);
    EXPECT_EQ(r.head.rootKind, "volume");
    EXPECT_EQ(r.head.fileSystem, "ext4");
    EXPECT_EQ(r.head.startedMs, 1699999999123);
    EXPECT_EQ(r.head.elapsedMs, 4567);
    EXPECT_TRUE(r.head.hardLinkCheck);
    EXPECT_FALSE(r.head.fastScan);
    // Only the plain file's bytes are kept, because the checks below look at raw JSON text.
    if (codec == Codec::Plain) plainBytes = slurp(at(name));
  }
  // The disk's bytes of a name go out as they are; only quote, backslash and controls are escaped.
  EXPECT_NE(plainBytes.find("\"name\":\"bad\xff\xfe name\\n\\t\\u0001\""), std::string::npos) << plainBytes;
  // A quote and a backslash in a name are written as backslash escapes.
  EXPECT_NE(plainBytes.find("\"name\":\"/srv/da\\\"ta\\\\x\""), std::string::npos);
  // The file opens with major version 1, then minor version 2, then the metadata object, which is
  // also the layout every hand-written input below uses.
  EXPECT_TRUE(plainBytes.starts_with("[1,2,{"));
}

// Every field the format and the other tools write, their order free, unknown ones ignored.
TEST_F(ScanFileTest, ReadsTheOtherToolsFields) {
  // Unknown keys are skipped whole, even nested ones such as extra and future; keys come in any
  // order; a null size counts as no size; a negative mtime is kept; the elements after the root
  // folder and the blank lines after the closing bracket are ignored.
  const std::string text =
      "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1797459983,\"extra\":{\"a\":[1,{\"b\":2}]}},\n"
      "[{\"name\":\"/tmp/t\",\"asize\":4096,\"dsize\":4096,\"dev\":65024},\n"
      "{\"asize\":5,\"name\":\"hl\",\"dsize\":4096,\"ino\":10953494,\"hlnkc\":true,\"nlink\":2,\"future\":[[{}]]},\n"
      "{\"name\":\"fifo\",\"notreg\":true,\"uid\":0,\"gid\":0,\"mode\":4516,\"mtime\":-5},\n"
      "{\"name\":\"e\",\"excluded\":\"otherfs\",\"unknown\":null,\"asize\":null},\n"
      "[{\"name\":\"sub\",\"dev\":7,\"read_error\":true}],\n"
      "{\"name\":\"q\\\"b\\\\c\\tx\\u0001\\u00e9\"}], \"later elements\", {\"x\":1}]\n  \n";
  Recorder r;
  auto st = readFile(put("ncdu.json", text), r);
  ASSERT_TRUE(st.has_value()) << st.error().text;
  EXPECT_EQ(r.log,
            "enter [/tmp/t] a=4096 d=4096 dev=65024\n"
            "file [hl] a=5 d=4096 dev=65024 ino=10953494 nlink=2\n"
            "file [fifo] a=0 d=0 dev=65024 notreg mtime=-5 mode=4516 uid=0 gid=0\n"
            "file [e] a=0 d=0 dev=65024 excluded=otherfs\n"
            "enter [sub] a=0 d=0 dev=7 read_error\n"
            "leave\n"
            "file [q\"b\\c\tx\x01\xc3\xa9] a=0 d=0 dev=65024\n"
            "leave\n");
  EXPECT_EQ(r.head.progname, "ncdu");
  EXPECT_EQ(r.head.progver, "1.18");
  // This header has no elapsed time, and the reader reports that as -1, not 0.
  EXPECT_EQ(r.head.elapsedMs, -1);
}

// Window bits of 15+16 ask zlib for a gzip wrapper rather than a zlib one. The output buffer is
// compressBound plus 64 bytes for the gzip header and trailer, so one call with Z_FINISH takes all
// the input, and the result is cut to total_out.
std::string gzipOf(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size())) + 64;
  std::string out(size, '\0');
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The smallest full scan, 47 bytes long: a root "/r" and one file "f" of size 1. Its first 30
// bytes stop right after the quote that closes the second entry's "name" key.
const std::string tiny = "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":1}]]";

TEST_F(ScanFileTest, BadInputIsRefusedWithItsReason) {
  // A million folders opened and never closed, about 14 MB of text; the depth bound of 65536 must
  // stop the reading long before it reaches the end.
  std::string deep = "[1,2,{},";
  for (int i = 0; i < 1'000'000; ++i) deep += "[{\"name\":\"d\"},";
  // Each case gives a phrase the error must contain, not its whole text. Byte offsets in errors
  // count from 0: in the trailing-comma case, byte 22 is the ']' that follows the comma.
  const struct {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty file", "", "the file is empty"},
      {"only spaces", "  \n", "cut off"},
      {"cut off in an entry", tiny.substr(0, 30), "at byte 30: the file is cut off"},
      {"cut off after an entry", tiny.substr(0, tiny.size() - 2), "cut off"},
      {"not JSON", "hello", "not valid JSON"},
      {"a JSON object", "{\"name\":\"/\"}", "not a scan file"},
      {"wrong major version", "[2,0,{},[{\"name\":\"/\"}]]", "major version 2: only version 1"},
      {"version out of range", "[1,10001,{},[{\"name\":\"/\"}]]", "the version: 10001 is out of range"},
      {"version as text", "[\"1\",2,{},[{\"name\":\"/\"}]]", "first element must be the major version"},
      {"no metadata", "[1,2,[{\"name\":\"/\"}]]", "third element must be the metadata"},
      {"no root folder", "[1,2,{}]", "before the root folder"},
      {"root is a file", "[1,2,{},{\"name\":\"/\"}]", "the root is not a folder"},
      {"root without a name", "[1,2,{},[{\"asize\":1}]]", "at byte 19: an info block without a name"},
      {"file without a name", "[1,2,{},[{\"name\":\"/\"},{\"asize\":3}]]", "an info block without a name"},
      {"folder without an info block", "[1,2,{},[{\"name\":\"/\"},[]]]", "a folder without its info block"},
      {"folder opening with a folder", "[1,2,{},[[{\"name\":\"/\"}]]]", "first element must be its info block"},
      {"number in a folder", "[1,2,{},[{\"name\":\"/\"},5]]", "a number in a folder's array"},
      {"name with a slash", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"a/b\"}]]", "a name holding \"/\""},
      {"name ..", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"..\"}]]", "the name \".\" or \"..\""},
      {"name .", "[1,2,{},[{\"name\":\"/\"},[{\"name\":\".\"}]]]", "the name \".\" or \"..\""},
      {"second root", tiny.substr(0, tiny.size() - 1) + ",[{\"name\":\"/s\"}]]", "a second root folder"},
      {"broken byte-order mark", "\xef\xbb[1,2,{},[{\"name\":\"/\"}]]", "at byte 2: not valid JSON"},
      {"empty name", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"\"}]]", "an empty name"},
      {"NUL in a name", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"a\\u0000b\"}]]", "NUL"},
      {"lone surrogate", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"a\\udc80\"}]]", "at byte"},
      {"invalid UTF-8 outside a string", "[1,2,{},[{\"name\":\"/\"},\xff]]", "not valid JSON"},
      {"negative size", "[1,2,{},[{\"name\":\"/\",\"asize\":-1}]]", "asize: -1 is out of range"},
      {"size past int64", "[1,2,{},[{\"name\":\"/\",\"dsize\":9223372036854775808}]]",
       "dsize: 9223372036854775808 is out of range (0 to 9223372036854775807)"},
      {"size past uint64", "[1,2,{},[{\"name\":\"/\",\"asize\":99999999999999999999999}]]", "asize: out of range"},
      {"fractional size", "[1,2,{},[{\"name\":\"/\",\"asize\":1.5}]]", "asize: out of range"},
      {"nlink past 32 bits", "[1,2,{},[{\"name\":\"/\",\"nlink\":4294967296}]]", "nlink: 4294967296 is out of range"},
      {"mode past 16 bits", "[1,2,{},[{\"name\":\"/\",\"mode\":65536}]]", "mode: 65536 is out of range"},
      {"size as text", "[1,2,{},[{\"name\":\"/\",\"asize\":\"12\"}]]", "asize: a string where"},
      {"name as a number", "[1,2,{},[{\"name\":12}]]", "name: a number where"},
      {"flag as a number", "[1,2,{},[{\"name\":\"/\",\"hlnkc\":1}]]", "hlnkc: a number where"},
      {"name too long", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"" + std::string(40000, 'n') + "\"}]]",
       "name longer than 32768 bytes"},
      {"stray text after the end", tiny + " x", "stray text after the scan's end"},
      {"a leading zero", "[01,2,{},[{\"name\":\"/\"}]]", "at byte 3: not valid JSON (a malformed number)"},
      {"a bare point", "[1.,2,{},[{\"name\":\"/\"}]]", "not valid JSON (a malformed number)"},
      {"a broken word", "[1,2,{},[{\"name\":\"/\",\"hlnkc\":tru}]]", "not valid JSON (an unknown word)"},
      {"a trailing comma", "[1,2,{},[{\"name\":\"/\"},]]", "at byte 22: not valid JSON (an unexpected character)"},
      {"no colon", "[1,2,{},[{\"name\" \"/\"}]]", "not valid JSON (a ':' must follow"},
      {"brackets crossed", "[1,2,{},[{\"name\":\"/\"}}]", "not valid JSON (a stray '}')"},
      {"unknown escape", "[1,2,{},[{\"name\":\"\\x\"}]]", "not valid JSON (an unknown escape"},
      {"control character in a string", "[1,2,{},[{\"name\":\"a\tb\"}]]", "not valid JSON (a control character"},
      {"short \\u escape", "[1,2,{},[{\"name\":\"\\u12x4\"}]]", "not valid JSON (a \\u escape without"},
      {"high surrogate alone", "[1,2,{},[{\"name\":\"\\ud83dx\"}]]", "lone surrogate"},
      {"nesting a million deep", deep, "too large: folders nested deeper than 65536 levels"},
      {"xz file", std::string("\xfd" "7zXZ\0rest", 10), "xz-compressed"},
      {"gzip cut off", gzipOf(tiny).substr(0, 20), "the gzip data is cut off"},
      {"gzip damaged", gzipOf(tiny).substr(0, 12) + std::string(40, 'x'), "damaged gzip data"},
      {"gzip with stray bytes", gzipOf(tiny) + "xx", "stray bytes follow the gzip data"},
  };
  // Each case rewrites the same bad.json, so no file of an earlier case can leak into a later one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string err = readError(put("bad.json", c.text));
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

// The split at byte 20 falls inside the root's name "/r", so the reader must join a string across
// the end of one gzip member and the start of the next.
TEST_F(ScanFileTest, ConcatenatedGzipMembersAreOneFile) {
  const std::string a = tiny.substr(0, 20), b = tiny.substr(20);
  Recorder r;
  auto st = readFile(put("two.json.gz", gzipOf(a) + gzipOf(b)), r);
  ASSERT_TRUE(st.has_value()) << st.error().text;
  // Missing sizes and dev read as 0.
  EXPECT_EQ(r.log, "enter [/r] a=0 d=0 dev=0\nfile [f] a=1 d=0 dev=0\nleave\n");
}

// Each added entry is 23 bytes, so the text is about 4.6 MB. It packs to less than a fiftieth of
// that, yet passes a cap of 1 MiB once unpacked.
TEST_F(ScanFileTest, PackedFilesCutOffOrBombedAreRefused) {
  // A valid scan whose entries repeat: it packs to almost nothing and unpacks past a small cap.
  std::string big = "[1,2,{},[{\"name\":\"/r\"}";
  for (int i = 0; i < 200'000; ++i) big += ",{\"name\":\"f\",\"asize\":1}";
  big += "]]";
  std::vector<std::string> names = {"bomb.json.gz"};
  if (zstdAvailable()) names.push_back("bomb.json.zst");
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const std::string path = pack(name, big);
    const std::string packed = slurp(path);
    EXPECT_LT(packed.size(), big.size() / 50);
    // With default limits the same file reads, so the refusal below comes from the lower cap
    // alone.
    EXPECT_EQ(readError(path), "(read without error)");
    // The Limits field unpacked caps the unpacked bytes; 1 << 20 is 1 MiB, the amount the message
    // names.
    EXPECT_NE(readError(path, {.unpacked = 1 << 20}).find("unpacks to more than 1 MiB"), std::string::npos);
    // Half of the packed bytes must be reported as an incomplete file, not as damaged data.
    const std::string cut = put("cut-" + name, packed.substr(0, packed.size() / 2));
    const std::string err = readError(cut);
    EXPECT_NE(err.find("is cut off (the file is incomplete)"), std::string::npos) << err;
  }
}

TEST_F(ScanFileTest, ThingsThatAreNoScanFile) {
  // The folder itself and a missing file must both fail with some text.
  EXPECT_FALSE(readError(at("")).empty());  // the folder itself
  EXPECT_NE(readError(at("")), "(read without error)");
  EXPECT_NE(readError(at("missing.json")), "(read without error)");
}

TEST_F(ScanFileTest, FailedExportLeavesTheOldFile) {
  const std::string path = put("old.json", "old contents");
  {
    auto out = Output::create(path);
    ASSERT_TRUE(out.has_value());
    ASSERT_TRUE(out->write("new, never finished").has_value());
  }
  // The old file is still whole, and the folder holds one entry, so no temporary file was left
  // behind.
  EXPECT_EQ(slurp(path), "old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file left";
  // A folder in the way: the error names it.
  fs::create_directories(dir / "taken.json");
  // A folder stands where the file should go, yet create succeeds; the failure only shows at
  // finish, and its text names the target.
  auto out = Output::create(at("taken.json"));
  ASSERT_TRUE(out.has_value());
  Writer w(*out);
  w.begin({});
  w.enterFolder(folder("/"));
  w.leaveFolder();
  auto st = w.finish();
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().text.find("taken.json"), std::string::npos) << st.error().text;
}

// Two exports to one name at once each write a file of their own: the last one finished is whole.
TEST_F(ScanFileTest, ExportsAtOnceNeverShareAFile) {
  const std::string path = at("same.json");
  // Two Outputs to one name at once: each writes its own bytes, and each finish puts a whole file
  // in place of what was there.
  auto a = Output::create(path);
  auto b = Output::create(path);
  ASSERT_TRUE(a.has_value() && b.has_value());
  ASSERT_TRUE(a->write(std::string(1000, 'a')).has_value());
  ASSERT_TRUE(b->write(std::string(10, 'b')).has_value());
  // a finishes first, so the file holds its 1000 bytes; b's finish then replaces them with b's 10
  // bytes.
  ASSERT_TRUE(a->finish().has_value());
  EXPECT_EQ(slurp(path), std::string(1000, 'a'));
  ASSERT_TRUE(b->finish().has_value());
  EXPECT_EQ(slurp(path), std::string(10, 'b'));
  // Without replacing, the later one finds the name taken and says so; the file stays.
  {
    // With false as the second argument, finish fails when the name already exists, and
    // platform::taken recognises the error; the 10 bytes of b stay in place.
    auto c = Output::create(path, false);
    ASSERT_TRUE(c.has_value());
    ASSERT_TRUE(c->write("c").has_value());
    auto st = c->finish();
    ASSERT_FALSE(st.has_value());
    EXPECT_TRUE(platform::taken(st.error())) << st.error().text;
  }
  EXPECT_EQ(slurp(path), std::string(10, 'b'));
  // No temporary file is left after the failed finish either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file left";
}

// A name asking for a packing that is not written is refused, not given plain JSON.
TEST_F(ScanFileTest, UnwrittenPackingsAreRefused) {
  // Upper case X.JSON.XZ is refused like lower case, and x.lz4, which lacks .json, is refused with
  // the same advice.
  for (const char* name : {"x.json.xz", "x.json.bz2", "X.JSON.XZ", "x.lz4"}) {
    auto out = Output::create(at(name));
    ASSERT_FALSE(out.has_value()) << name;
    EXPECT_NE(out.error().text.find("name it .json, .json.gz or .json.zst"), std::string::npos) << out.error().text;
  }
  // Nothing was created on disk, so the refusal happens in create, before any file exists.
  EXPECT_TRUE(fs::is_empty(dir));
  // checkOutputName can be called on a name without making an Output.
  EXPECT_TRUE(checkOutputName("x.json").has_value());
  EXPECT_TRUE(checkOutputName("x.json.zst").has_value());
}

// Tokens cut by the reader's pieces anywhere (an escape, a number, a word) read as when whole.
TEST_F(ScanFileTest, TokensAcrossPieces) {
  // The first piece of a plain file is its first 8 bytes, then pieces of 256 KiB follow.
  constexpr size_t boundary = 8 + (size_t{1} << 18);
  const std::string entry = "{\"name\":\"\\u00e9\\ud83d\\ude00\\n\",\"asize\":1234567,\"hlnkc\":false,\"x\":null}";
  for (size_t shift = 0; shift < entry.size(); ++shift) {
    SCOPED_TRACE(shift);
    std::string text = "[1,2,{},[{\"name\":\"/r\"},";
    // The padding is boundary minus the prefix, minus the entry, plus shift, so the entry ends
    // exactly at the boundary when shift is 0; with shift 5, its last 5 bytes fall into the next
    // piece.
    text += std::string(boundary - text.size() - entry.size() + shift, ' ') + entry + "]]";
    Recorder r;
    auto st = readFile(put("cut.json", text), r);
    ASSERT_TRUE(st.has_value()) << st.error().text;
    // The surrogate pair joins into one four-byte UTF-8 character; hlnkc false and the unknown
    // null key leave no trace in the log.
    ASSERT_EQ(r.log, "enter [/r] a=0 d=0 dev=0\nfile [\xc3\xa9\xf0\x9f\x98\x80\n] a=1234567 d=0 dev=0\nleave\n");
  }
}

// Wrappings the standard tools read (gzip, zstd, editors) and numbers written another way: the
// same tree as the plain file.
TEST_F(ScanFileTest, ReadsWhatTheStandardToolsRead) {
  const std::string body = "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"f\",\"asize\":1000}]]";
  // Replaces the first "1000", which occurs only as the file's asize.
  auto sized = [&](const std::string& size) {
    std::string t = body;
    return t.replace(t.find("1000"), 4, size);
  };
  // A zstd skippable frame: its magic, the length of what it holds, and that.
  const std::string skippable = std::string("\x50\x2a\x4d\x18\x03\x00\x00\x00" "abc", 11);
  // 1e3, 1000.0, 10000E-1 and 0.1e+4 are all exactly 1000, so each must read the same as the plain
  // number.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", body},
      {"byte-order mark", "\xef\xbb\xbf" + body},
      {"size with an exponent", sized("1e3")},
      {"size with a zero fraction", sized("1000.0")},
      {"size as a fraction times ten", sized("10000E-1")},
      {"size with a signed exponent", sized("0.1e+4")},
      {"gzip with zeros after it", gzipOf(body) + std::string(2000, '\0')},
  };
  // The skippable frame is placed in front of a real zstd file, and the result is saved under a
  // .json name, so the packing must be recognised from the content, not the name.
  if (zstdAvailable()) cases.push_back({"zstd after a skippable frame", skippable + slurp(pack("p.json.zst", body))});
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    Recorder r;
    // Every case is stored as in.json, however it is packed.
    auto st = readFile(put("in.json", text), r);
    ASSERT_TRUE(st.has_value()) << st.error().text;
    EXPECT_EQ(r.log, "enter [/r] a=0 d=0 dev=0\nfile [f] a=1000 d=0 dev=0\nleave\n");
  }
  // Sizes that are no whole number stay refused; so do zeros and then other bytes after gzip.
  EXPECT_NE(readError(put("f.json", sized("1000.5"))).find("asize: out of range"), std::string::npos);
  EXPECT_NE(readError(put("g.json", sized("1e-3"))).find("asize: out of range"), std::string::npos);
  // Zeros followed by any other byte are stray data, not padding.
  EXPECT_NE(readError(put("z.json", gzipOf(body) + std::string(5, '\0') + "x")).find("stray bytes follow the gzip"),
            std::string::npos);
#if __has_include(<zstd.h>)
  // Packed as `zstd --long=30` does: a window of 1 GiB is named as what it is, not as damage.
  ZSTD_CCtx* cc = ZSTD_createCCtx();
  // windowLog 30 is a 1 GiB window, above the reader's 128 MiB limit.
  ZSTD_CCtx_setParameter(cc, ZSTD_c_windowLog, 30);
  ZSTD_CCtx_setParameter(cc, ZSTD_c_enableLongDistanceMatching, 1);
  std::string packed(ZSTD_compressBound(body.size()) + 64, '\0');
  ZSTD_outBuffer ob{packed.data(), packed.size(), 0};
  ZSTD_inBuffer ib{body.data(), body.size(), 0};
  ZSTD_compressStream2(cc, &ob, &ib, ZSTD_e_continue);  // the size stays unknown: the window is as asked
  ZSTD_inBuffer none{nullptr, 0, 0};
  // Ending the frame with empty input writes the rest of the data and closes the frame.
  ZSTD_compressStream2(cc, &ob, &none, ZSTD_e_end);
  ZSTD_freeCCtx(cc);
  // The output is cut to the bytes actually written.
  packed.resize(ob.pos);
  const std::string err = readError(put("long.json.zst", packed));
  // The error must name the window size, not call the data damaged.
  EXPECT_NE(err.find("packed with a window larger than 128 MiB"), std::string::npos) << err;
#endif
}

// Times as the tools write them: ncdu -e writes one before 1970 as its unsigned 64 bits; the
// extremes of 64 bits are no date. Nothing of a time refuses a file.
TEST_F(ScanFileTest, TimesOutOfRangeAreUnknown) {
  // A value counts as a time only when it fits. The 64-bit unsigned value 18446744073709551615
  // reads as -1, and 18446744073709549616, which is 2^64 minus 2000, reads as -2000; other values
  // leave the time unknown without refusing the file.
  const struct {
    const char* mtime;
    const char* logged;  // what the entry says, "" for an unknown time
  } cases[] = {
      {"1690000000", " mtime=1690000000"},
      {"-1", " mtime=-1"},
      {"18446744073709551615", " mtime=-1"},
      {"18446744073709549616", " mtime=-2000"},
      {"-9223372036854775808", ""},
      {"9223372036854775807", ""},
      {"9223372036854775808", ""},
      {"-99999999999999999999", ""},
      {"253402300800", ""},
      {"1.5", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mtime);
    Recorder r;
    // The same value goes both into the header's timestamp and into the file's mtime, so both are
    // read by one rule.
    const std::string text = std::string("[1,2,{\"timestamp\":") + c.mtime + "},[{\"name\":\"/r\"},{\"name\":\"f\",\"mtime\":" +
                             c.mtime + "}]]";
    auto st = readFile(put("t.json", text), r);
    ASSERT_TRUE(st.has_value()) << st.error().text;
    EXPECT_EQ(r.log, std::string("enter [/r] a=0 d=0 dev=0\nfile [f] a=0 d=0 dev=0") + c.logged + "\nleave\n");
    // logged + 7 skips " mtime=", which is seven characters, leaving the number; an unknown header
    // timestamp reads as 0.
    EXPECT_EQ(r.head.timestamp, *c.logged ? std::stoll(c.logged + 7) : 0);
  }
}

// Our own export of a tree far deeper than a path can name opens again, and the reader's
// stack does not grow with the depth (this runs under the address sanitizer's larger frames).
TEST_F(ScanFileTest, ADeepTreeWeWriteWeRead) {
  // A depth of 20,000 is far below the reader's default limit of 65536 but deeper than a path can
  // name.
  constexpr int depth = 20'000;
  const std::string path = at("deep.json.gz");
  {
    auto out = Output::create(path);
    ASSERT_TRUE(out.has_value());
    Writer w(*out);
    w.begin({});
    w.enterFolder(folder("/deep"));
    for (int i = 0; i < depth; ++i) w.enterFolder(folder("d"));
    Entry f = folder("f", 5);
    w.file(f);
    // The loop runs depth+1 times, to leave the 20,000 d folders and then /deep.
    for (int i = 0; i <= depth; ++i) w.leaveFolder();
    ASSERT_TRUE(w.finish().has_value());
  }
  Options keep;
  keep.KeepFiles = true;
  // importScan builds the tree in memory; KeepFiles keeps single files in it as well as the
  // totals.
  auto r = importScan({}, path, keep);
  ASSERT_TRUE(r.has_value()) << r.error().text;
  // Dirs counts the 20,000 nested folders below the root, and Size is the one file's 5 bytes.
  EXPECT_EQ(r->Root->Dirs, depth);
  EXPECT_EQ(r->Root->Size, 5);
  // Exporting the imported tree and reading it back checks the writer on the same depth.
  ASSERT_TRUE(exportScan(*r, at("again.json")).has_value());
  Recorder again;
  ASSERT_TRUE(readFile(at("again.json"), again).has_value());
}

// A small packed file that holds more than any scan: refused once it passes a bound, with the
// bound's name, before it costs what it asks for.
TEST_F(ScanFileTest, ABombStopsAtTheFirstBoundItPasses) {
  // 100,000 sibling folders, each opened and closed.
  std::string wide = "[1,2,{},[{\"name\":\"/r\"}";
  for (int i = 0; i < 100'000; ++i) wide += ",[{\"name\":\"d\"}]";
  wide += "]]";
  // 2000 folders nested one in another, each with an 11-byte path step, so the deepest path runs
  // to about 22,000 bytes.
  std::string deep = "[1,2,{},[{\"name\":\"/r\"}";
  for (int i = 0; i < 2'000; ++i) deep += ",[{\"name\":\"dddddddddd\"}";
  // The 2001 closing brackets close the 2000 folders and the root, and the last one closes the
  // outer array.
  deep += std::string(2'001, ']') + "]";
  const std::string w = pack("wide.json.gz", wide), d = pack("deep.json.gz", deep);
  // With default limits both files read, so each refusal below comes from the one bound its case
  // lowers.
  EXPECT_EQ(readError(w), "(read without error)");
  EXPECT_EQ(readError(d), "(read without error)");
  const struct {
    std::string path;
    Limits limits;
    const char* error;
  } cases[] = {
      {w, {.entries = 500}, "too large: more than 500 entries"},
      {w, {.folders = 1000}, "too large: more than 1000 folders"},
      {d, {.depth = 100}, "too large: folders nested deeper than 100 levels"},
      {d, {.pathBytes = 1000}, "too large: a folder's path longer than 1000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string err = readError(c.path, c.limits);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
  Options o;
  // importScan takes Limits as its fourth argument and passes on the reader's error text.
  auto r = importScan({}, w, o, {.folders = 1000});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text.find("too large: more than 1000 folders"), std::string::npos) << r.error().text;

  // A stop asked for ends the reading within the piece being read.
  struct Stopper : Consumer {
    std::stop_source stop;
    int64_t seen = 0;
    Status header(const Header&) override { return {}; }
    // Asks for a stop on the tenth folder; the reading must end with the error text "cancelled".
    Status enterFolder(const Entry&) override {
      if (++seen == 10) stop.request_stop();
      return {};
    }
    Status file(const Entry&) override { return {}; }
    Status leaveFolder() override { return {}; }
  } s;
  // The token comes from the consumer's own stop_source, so the stop is requested from inside a
  // callback, in the middle of a read.
  auto st = readFile(w, s, s.stop.get_token());
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().text, "cancelled");
  EXPECT_LT(s.seen, 30'000);  // one piece of 256 KiB holds about 17,500 of these folders
}

// What a file says of its files and of its scan, kept by the import: hard links counted once by
// their identity, whoever wrote them; a stopped scan stays stopped.
TEST_F(ScanFileTest, ImportCountsEachFileOnceAndKeepsTheScansState) {
  // Each case lists the root's contents, with the total size, the files counted and the names
  // counted beyond each file's first.
  const struct {
    const char* what;
    std::string entries;  // the root's contents
    int64_t size, files, furtherNames;
  } cases[] = {
      {"link count without the flag",
       R"({"name":"a","asize":1000000,"ino":7,"nlink":2},[{"name":"s"},{"name":"b","asize":1000000,"ino":7,"nlink":2}])",
       1'000'000, 1, 1},
      {"no device: inode numbers whole",
       R"({"name":"a","asize":3000000,"ino":1,"hlnkc":true,"nlink":2},)"
       R"({"name":"b","asize":17000000,"ino":281474976710657,"hlnkc":true,"nlink":2})",
       20'000'000, 2, 0},
      {"no device: two names of one file",
       R"({"name":"a","asize":5,"ino":9,"hlnkc":true},{"name":"b","asize":5,"ino":9,"hlnkc":true})", 5, 1, 1},
      {"one name each", R"({"name":"a","asize":5,"ino":9,"nlink":1},{"name":"b","asize":5,"ino":9})", 10, 2, 0},
  };
  Options keep;
  keep.KeepFiles = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases whose text starts with "no device" leave dev out of the root; all the others put the
    // root on device 5.
    const std::string dev = std::string(c.what).starts_with("no device") ? "" : R"(,"dev":5)";
    const std::string text = R"([1,2,{"progname":"ncdu"},[{"name":"/r")" + dev + "}," + c.entries + "]]";
    auto r = importScan({}, put("in.json", text), keep);
    ASSERT_TRUE(r.has_value()) << r.error().text;
    EXPECT_EQ(r->Root->Size, c.size);
    EXPECT_EQ(r->Root->Files, c.files);
    EXPECT_EQ(r->HardLinks.Files, c.furtherNames);
  }

  // Ours, of a scan that did not check hard links (a volume without file IDs): every name counts,
  // as it did in that scan.
  {
    // A header naming this program but without ferncove_hardlinkcheck means hard links were not
    // checked: both names count as files, and no further names are recorded.
    auto each = importScan({}, put("each.json", R"([1,2,{"progname":"Ferncove Disk Space Analyzer"},[{"name":"/r","dev":5},)"
                                                 R"({"name":"a","asize":5,"ino":9,"hlnkc":true,"nlink":2},)"
                                                 R"({"name":"b","asize":5,"ino":9,"hlnkc":true,"nlink":2}]])"),
                           keep);
    ASSERT_TRUE(each.has_value()) << each.error().text;
    EXPECT_FALSE(each->HardLinkCheck);
    EXPECT_EQ(each->Root->Files, 2);
    EXPECT_EQ(each->HardLinks.Files, 0);
  }

  // The other tools mark every name of a linked file: the import says hard links were counted
  // once, as the report's line and the next export show.
  auto r = importScan({}, put("ncdu.json", R"([1,2,{"progname":"ncdu"},[{"name":"/r","dev":5},{"name":"a","asize":1}]])"),
                      keep);
  // Under another program's header, HardLinkCheck is true and Cancelled is false, and both the
  // HTML report and a fresh export state it.
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_TRUE(r->HardLinkCheck);
  EXPECT_FALSE(r->Cancelled);
  ASSERT_TRUE(writeHTML(at("r.html"), *r).has_value());
  EXPECT_NE(slurp(at("r.html")).find("hard-linked files counted once"), std::string::npos);
  ASSERT_TRUE(exportScan(*r, at("again.json")).has_value());
  EXPECT_NE(slurp(at("again.json")).find("\"ferncove_hardlinkcheck\":true"), std::string::npos);

  // A file of a stopped scan opens as one.
  auto stopped = importScan(
      {}, put("stopped.json", R"([1,2,{"progname":"Ferncove Disk Space Analyzer","ferncove_cancelled":true},)"
                              R"([{"name":"/r"},{"name":"a","asize":1}]])"),
      keep);
  // ferncove_cancelled in the header sets Cancelled, which the report shows as a stopped scan and
  // a new export writes again.
  ASSERT_TRUE(stopped.has_value()) << stopped.error().text;
  EXPECT_TRUE(stopped->Cancelled);
  ASSERT_TRUE(writeHTML(at("s.html"), *stopped).has_value());
  EXPECT_NE(slurp(at("s.html")).find("stopped early"), std::string::npos);
  ASSERT_TRUE(exportScan(*stopped, at("stopped-again.json")).has_value());
  EXPECT_NE(slurp(at("stopped-again.json")).find("\"ferncove_cancelled\":true"), std::string::npos);
}

// A file dropped on the window is taken for a scan file by its first bytes, behind any blanks.
TEST_F(ScanFileTest, ADroppedScanFileIsKnownByItsStart) {
  // Leading blanks and a byte-order mark are skipped and gzip is unpacked; what follows must be an
  // opening bracket and then, after any blanks, a number. An object, a string element, text and an
  // empty file are refused.
  const struct {
    const char* what;
    std::string bytes;
    bool scanFile;
  } cases[] = {
      {"plain", tiny, true},
      {"blanks first", " \t " + tiny, true},
      {"a newline first", "\n\r\n" + tiny, true},
      {"blanks inside", "[ \n 1,2,{}]", true},
      {"byte-order mark", "\xef\xbb\xbf" + tiny, true},
      {"gzip, a newline first", gzipOf("\n" + tiny), true},
      {"a JSON object", "{\"a\":[1]}", false},
      {"an array of text", "[\"1\"]", false},
      {"text", "hello [1", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(looksLikeScanFile(put("dropped", c.bytes)), c.scanFile);
  }
  // A folder is not taken for a scan file.
  EXPECT_FALSE(looksLikeScanFile(at("")));  // a folder
}

// Ten million entries go through writer and reader in memory that does not grow with them.
TEST_F(ScanFileTest, TenMillionEntriesInBoundedMemory) {
  // zstd when it is built in, gzip otherwise; on disk the file stays much smaller than the 10
  // million entries it holds.
  const std::string path = at(zstdAvailable() ? "big.json.zst" : "big.json.gz");
  // Under Wine a tenth: the emulator is slow and its memory is not this program's to measure.
  const int folders = fixtures::onWindows ? 1'000 : 10'000;
  // 10,000 folders of 999 files each, plus the root, make 1 + 10,000 × 1000 = 10,000,001 entries.
  constexpr int perFolder = 999;
  {
    auto out = Output::create(path);
    ASSERT_TRUE(out.has_value());
    Writer w(*out);
    w.begin({});
    w.enterFolder(folder("/big"));
    // 32 bytes is room enough for "folder-%05d" and "file-%03d.dat" with their terminating NUL.
    char name[32];
    for (int d = 0; d < folders; ++d) {
      std::snprintf(name, sizeof name, "folder-%05d", d);
      w.enterFolder(folder(name));
      for (int f = 0; f < perFolder; ++f) {
        std::snprintf(name, sizeof name, "file-%03d.dat", f);
        // The file's size is its index, so the sizes of one folder add up to 0 + 1 + ... + 998.
        Entry e = folder(name, f);
        w.file(e);
      }
      w.leaveFolder();
    }
    w.leaveFolder();
    ASSERT_TRUE(w.finish().has_value());
  }
  struct Counter : Consumer {
    int64_t entries = 0, bytes = 0, depth = 0, maxDepth = 0;
    Status header(const Header&) override { return {}; }
    Status enterFolder(const Entry&) override {
      ++entries;
      maxDepth = std::max(maxDepth, ++depth);
      return {};
    }
    Status file(const Entry& e) override {
      ++entries;
      bytes += e.asize;
      return {};
    }
    Status leaveFolder() override {
      --depth;
      return {};
    }
  } c;
  // The resident size is read before the reading, and the peak is reset, so VmHWM afterwards
  // measures only this read.
  const long before = statusKiB("VmRSS");
  fixtures::resetPeak();
  auto st = readFile(path, c);
  const long peak = statusKiB("VmHWM");
  ASSERT_TRUE(st.has_value()) << st.error().text;
  EXPECT_EQ(c.entries, 1 + folders * (1 + perFolder));
  // Each folder adds 999 × 998 / 2 = 498,501 bytes; over 10,000 folders that is 4,985,010,000,
  // which needs int64.
  EXPECT_EQ(c.bytes, int64_t{folders} * (perFolder * (perFolder - 1) / 2));
  // Depth 2 is the root plus one folder; the depth must be back to 0 once every folder has been
  // left.
  EXPECT_EQ(c.maxDepth, 2);
  EXPECT_EQ(c.depth, 0);
  // Under Wine /proc describes the emulator, not this program.
  if (!fixtures::onWindows && before > 0 && peak > 0) {
    // The peak may rise by less than 32 MiB; the bound is skipped when either reading of /proc
    // gives nothing.
    EXPECT_LT(peak - before, 32 * 1024) << "KiB";
  }
}

// A file may hold no more than three quarters of the memory can keep; bounds set lower stay.
TEST(ScanFileLimits, MemoryBoundsWhatAFileMayHold) {
  // Three quarters of 2 GiB is 1,610,612,736 bytes. Dividing by 4 before multiplying by 3 keeps
  // UINT64_MAX from overflowing below.
  const uint64_t twoGiB = uint64_t{2} << 30;
  const Limits small = fitting({}, twoGiB);
  EXPECT_EQ(small.folders, static_cast<int64_t>(twoGiB / 4 * 3 / bytesPerFolder));
  EXPECT_EQ(small.entries, static_cast<int64_t>(twoGiB / 4 * 3 / bytesPerEntry));
  const Limits defaults;
  // With unlimited memory, the computed bounds pass the defaults, and the defaults are kept as the
  // cap.
  const Limits huge = fitting({}, UINT64_MAX);
  EXPECT_EQ(huge.folders, defaults.folders);
  EXPECT_EQ(huge.entries, defaults.entries);
  Limits lower;
  lower.folders = 10;
  // A bound the caller set below the one computed from memory stays as it was.
  EXPECT_EQ(fitting(lower, twoGiB).folders, 10);
}

}  // namespace
}  // namespace fdsa::scanfile
