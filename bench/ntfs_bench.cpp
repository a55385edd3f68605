// ntfs_bench: times one scan method on a folder, for bench/ntfs.sh.
//
//   ntfs_bench fast|walk|idle PATH [REPS]
//
// fast: the scan forced to read the NTFS file table, REPS times, then once more through the
// engine's own timing (open and map, reading and parsing, building). walk: the folder walk,
// REPS times. idle: nothing, to learn what the process costs by itself. Prints one line of
// key=value pairs; peak_rss_kib is the process's peak resident size after all runs.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scan/ntfs/fastscan.h"
#include "scan/scan.h"
#include "scan/sink.h"

using namespace fdsa;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

long peakRSS() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ntfs_bench fast|walk|idle PATH [REPS]\n");
    return 2;
  }
  const std::string mode = argv[1], path = argv[2];
  const int reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  if (mode == "idle") {
    std::printf("mode=idle peak_rss_kib=%ld\n", peakRSS());
    return 0;
  }
  if (mode != "fast" && mode != "walk") {
    std::fprintf(stderr, "ntfs_bench: unknown mode %s\n", mode.c_str());
    return 2;
  }

  Options o;
  o.method = mode == "fast" ? MethodMFT : MethodWalk;
  std::vector<double> times;
  int64_t files = 0, dirs = 0, bytes = 0;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    auto r = Scan({}, path, o);
    times.push_back(seconds(Clock::now() - t0));
    if (!r) {
      std::fprintf(stderr, "ntfs_bench: %s\n", r.error().text.c_str());
      return 1;
    }
    if (r->FastScan != (mode == "fast")) {
      std::fprintf(stderr, "ntfs_bench: the scan did not use the method asked for\n");
      return 1;
    }
    files = r->Root->Files, dirs = r->Root->Dirs + 1, bytes = r->Root->Size;
  }
  std::sort(times.begin(), times.end());
  std::printf("mode=%s reps=%d median_s=%.4f best_s=%.4f files=%lld dirs=%lld bytes=%lld", mode.c_str(), reps,
              times[times.size() / 2], times.front(), static_cast<long long>(files), static_cast<long long>(dirs),
              static_cast<long long>(bytes));

  if (mode == "fast") {
    // Once more through the engine's own timing.
    Result r;
    r.Started = std::chrono::system_clock::now();
    auto normalized = normalizeRoot(path);
    Arena arena;
    Node* root = arena.make<Node>();
    root->Name = arena.copy(normalized ? *normalized : path);
    Options fo;
    fo.TopN = 100;
    fo.DupMinSize = 1 << 20;
    ScanSink s({}, fo, r, root);
    ntfs::FastScanTimes t;
    Status st = ntfs::scanMFT(s, &t);
    if (!st) {
      std::fprintf(stderr, "\nntfs_bench: %s\n", st.error().text.c_str());
      return 1;
    }
    const double read = seconds(t.read);
    const double busy = seconds(t.parsing);
    std::printf(" table_records=%lld parsed_records=%lld open_s=%.4f read_parse_s=%.4f build_s=%.4f"
                " read_parse_rate=%.0f parser_busy_s=%.4f per_parser_rate=%.0f name_bytes=%lld",
                static_cast<long long>(t.tableRecords), static_cast<long long>(t.records), seconds(t.open), read,
                seconds(t.build), read > 0 ? static_cast<double>(t.records) / read : 0.0, busy,
                busy > 0 ? static_cast<double>(t.records) / busy : 0.0, static_cast<long long>(t.nameBytes));
  }
  std::printf(" peak_rss_kib=%ld\n", peakRSS());
  return 0;
}
