// Scan files: how fast the writer makes JSON (plain, gzip, zstd) and how fast the reader and the
// import take it back, on a synthetic scan of N entries (default 1,000,000) in folders of 100.
// Then a scan file is written from a result's kept files: the synthetic scan opened, and, when a
// TREE is given, a walk of it (with the walk and the opening of its file timed beside it).
// Usage: scanfile_bench [ENTRIES] [FOLDER-FOR-FILES] [TREE]; prints one line per measure.
#include <charconv>
#include <ctime>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scan/scan.h"
#include "scan/scanfile/export.h"
#include "scan/scanfile/import.h"
#include "scan/scanfile/input.h"
#include "scan/scanfile/reader.h"
#include "scan/scanfile/writer.h"

using namespace fdsa;
using namespace fdsa::scanfile;

namespace {
// Seconds of this process's CPU time: on a loaded machine wall time overstates, CPU time does not.
double cpuNow() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
double since(double t0) { return cpuNow() - t0; }

struct Counter : Consumer {
  long n = 0;
  Status header(const Header&) override { return {}; }
  Status enterFolder(const Entry&) override { return ++n, Status{}; }
  Status file(const Entry&) override { return ++n, Status{}; }
  Status leaveFolder() override { return {}; }
};

// Writes `r` from its kept files as `path`: CPU seconds and JSON megabytes per CPU second.
bool timeExport(const Result& r, const std::string& path, const char* what) {
  const double t0 = cpuNow();
  if (auto st = exportScan(r, path); !st) return std::fprintf(stderr, "%s\n", st.error().text.c_str()), false;
  const double s = since(t0);
  // The JSON's size: the plain file's, or the reader's count of a packed one.
  auto in = Input::open(path);
  uint64_t json = std::filesystem::file_size(path);
  if (in) {
    std::vector<char> buf(1 << 20);
    json = 0;
    for (;;) {
      auto n = in->read(buf);
      if (!n || *n == 0) break;
      json += *n;
    }
  }
  std::printf("export %-8s %s: %.3f CPU s, %.0f MB/s of JSON (%.1f MB)\n", path.substr(path.find('.')).c_str(), what,
              s, static_cast<double>(json) / s / 1e6, static_cast<double>(json) / 1e6);
  return true;
}

Options keeping() {
  Options o;
  o.KeepFiles = true;
  return o;
}
}  // namespace

int main(int argc, char** argv) {
  const long entries = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const std::string dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
  for (const char* ext : {".json", ".json.gz", ".json.zst"}) {
    const std::string path = dir + "/fdsa_scanfile_bench" + ext;
    double t0 = cpuNow();
    auto out = Output::create(path);
    if (!out) return std::fprintf(stderr, "%s\n", out.error().text.c_str()), 1;
    Writer w(*out);
    Header h;
    h.progname = "bench";
    w.begin(h);
    Entry root;
    root.name = "/srv/bench";
    w.enterFolder(root);
    // Names made before the clock matters: the measure is of the writer, not of snprintf.
    std::vector<std::string> files(99);
    for (int i = 0; i < 99; ++i) files[i] = "IMG_" + std::to_string(10000 + i) + ".jpg";
    char name[64];
    long written = 1;
    for (long d = 0; written < entries; ++d) {
      Entry f;
      f.name = std::string_view(name, static_cast<size_t>(std::to_chars(name, name + sizeof name, d).ptr - name));
      w.enterFolder(f);
      ++written;
      for (int i = 0; i < 99 && written < entries; ++i, ++written) {
        Entry e;
        e.name = files[static_cast<size_t>(i)];
        e.asize = 1000 + i * 12345 + d;
        e.dsize = (e.asize + 4095) / 4096 * 4096;
        e.hasMtime = true;
        e.mtime = 1600000000 + d * 60 + i;
        w.file(e);
      }
      w.leaveFolder();
    }
    w.leaveFolder();
    const uint64_t json = out->bytesIn();
    if (auto st = w.finish(); !st) return std::fprintf(stderr, "%s\n", st.error().text.c_str()), 1;
    const double ws = since(t0);
    const auto packed = std::filesystem::file_size(path);
    std::printf("write %-9s %ld entries: %.3f CPU s, %.0f MB/s of JSON (%.1f MB, %.1f MB on disk)\n", ext, entries, ws,
                static_cast<double>(json) / ws / 1e6, static_cast<double>(json) / 1e6,
                static_cast<double>(packed) / 1e6);
    t0 = cpuNow();
    Counter c;
    if (auto st = readFile(path, c); !st) return std::fprintf(stderr, "%s\n", st.error().text.c_str()), 1;
    const double rs = since(t0);
    std::printf("read  %-9s %ld entries: %.3f CPU s, %.0f MB/s of JSON\n", ext, c.n, rs, static_cast<double>(json) / rs / 1e6);
    t0 = cpuNow();
    auto r = importScan({}, path, {});
    if (!r) return std::fprintf(stderr, "%s\n", r.error().text.c_str()), 1;
    std::printf("import %-8s %ld files, %ld folders: %.3f CPU s\n", ext, static_cast<long>(r->Root->Files),
                static_cast<long>(r->Root->Dirs), since(t0));
    t0 = cpuNow();
    auto kept = importScan({}, path, keeping());
    if (!kept) return std::fprintf(stderr, "%s\n", kept.error().text.c_str()), 1;
    std::printf("import %-8s with its files kept: %.3f CPU s\n", ext, since(t0));
    if (!timeExport(*kept, dir + "/fdsa_scanfile_bench_again" + ext, "of the opened scan")) return 1;
  }
  if (argc > 3) {
    const std::string tree = argv[3];
    double t0 = cpuNow();
    auto walked = Scan({}, tree, keeping());
    if (!walked) return std::fprintf(stderr, "%s\n", walked.error().text.c_str()), 1;
    std::printf("scan   %s with its files kept: %ld files, %ld folders: %.3f CPU s\n", tree.c_str(),
                static_cast<long>(walked->Root->Files), static_cast<long>(walked->Root->Dirs), since(t0));
    for (const char* ext : {".json", ".json.zst"}) {
      const std::string path = dir + "/fdsa_scanfile_bench_tree" + ext;
      if (!timeExport(*walked, path, "of the walk")) return 1;
      t0 = cpuNow();
      auto back = importScan({}, path, {});
      if (!back) return std::fprintf(stderr, "%s\n", back.error().text.c_str()), 1;
      std::printf("import %-8s of the walk: %.3f CPU s\n", ext, since(t0));
    }
  }
}
