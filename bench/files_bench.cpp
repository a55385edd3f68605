// The walk of one folder with every file kept and without: time (median of alternating runs) and
// what keeping costs per file. Usage: files_bench FOLDER [RUNS]
// or, one walk for a script to time: files_bench --once kept|bare FOLDER
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan.h"

namespace {

using namespace fdsa;

// arenaBytes sums bytes() over the result's arenas. kept counts file records found in the tree,
// and nameBytes sums their nameLen values.
struct Run {
  double ms;
  double cpuMs;  // the process's processor time over every thread: steadier than wall time under load
  size_t arenaBytes;
  int64_t files, kept, nameBytes;
};

// Only the Scan call sits between the clock readings, so the walk over the tree afterwards is not
// timed. A failed scan prints its error and exits the process.
Run once(const char* root, bool keep) {
  Options o;
  o.KeepFiles = keep;
  const auto t0 = std::chrono::steady_clock::now();
  const std::clock_t c0 = std::clock();
  auto r = Scan({}, root, o);
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().text.c_str());
    std::exit(1);
  }
  Run out{ms, cpuMs, 0, r->Root->Files, 0, 0};
  for (const auto& a : r->arenas) out.arenaBytes += a->bytes();
  // The tree is walked with an explicit stack in no particular order, since only sums are taken.
  std::vector<const Node*> stack{r->Root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    for (const Node* c : n->Children) stack.push_back(c);
    out.kept += static_cast<int64_t>(n->FileRecs.size());
    for (const File& f : n->FileRecs) out.nameBytes += f.nameLen;
  }
  return out;
}

// v is taken by copy so sorting leaves the caller's list unchanged. An even count gives the upper
// middle value, and v must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: files_bench FOLDER [RUNS]\n       files_bench --once kept|bare FOLDER\n");
    return 2;
  }
  // --once does a single walk and prints key=value fields on one line, so a script can time the
  // process itself.
  if (std::string_view(argv[1]) == "--once") {
    if (argc != 4 || (std::string_view(argv[2]) != "kept" && std::string_view(argv[2]) != "bare")) {
      std::fprintf(stderr, "usage: files_bench --once kept|bare FOLDER\n");
      return 2;
    }
    const Run r = once(argv[3], std::string_view(argv[2]) == "kept");
    std::printf("files=%lld kept=%lld arena_bytes=%zu name_bytes=%lld ms=%.1f cpu_ms=%.1f\n",
                static_cast<long long>(r.files), static_cast<long long>(r.kept), r.arenaBytes,
                static_cast<long long>(r.nameBytes), r.ms, r.cpuMs);
    return 0;
  }
  // A missing or non-numeric RUNS becomes 5 or 1 respectively, because atoi yields 0 and max
  // raises it to 1.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  once(argv[1], false);  // warm the caches
  std::vector<double> without, with, cpuWithout, cpuWith;
  Run a{}, b{};
  // Bare and kept walks alternate, so changes in machine load fall on both lists alike.
  for (int i = 0; i < runs; ++i) {
    a = once(argv[1], false);
    b = once(argv[1], true);
    without.push_back(a.ms);
    with.push_back(b.ms);
    cpuWithout.push_back(a.cpuMs);
    cpuWith.push_back(b.cpuMs);
  }
  // Arena sizes come from the last pair of runs only. max(kept, 1) keeps the division defined for
  // a folder with no files.
  const double perFile = static_cast<double>(b.arenaBytes - a.arenaBytes) / static_cast<double>(std::max<int64_t>(b.kept, 1));
  const double names = static_cast<double>(b.nameBytes) / static_cast<double>(std::max<int64_t>(b.kept, 1));
  std::printf("%s: %lld files counted, %lld kept (links and further hard links included)\n", argv[1],
              static_cast<long long>(b.files), static_cast<long long>(b.kept));
  std::printf("walk without files: median %.1f ms; with files kept: median %.1f ms; ratio %.3f (target <= 1.1)\n",
              median(without), median(with), median(with) / median(without));
  std::printf("processor time without files: median %.1f ms; with files kept: median %.1f ms; ratio %.3f\n",
              median(cpuWithout), median(cpuWith), median(cpuWith) / median(cpuWithout));
  std::printf("arenas %.1f MB without, %.1f MB with: %.1f B per kept file, of which names %.1f B "
              "(target <= 40 plus the name)\n",
              static_cast<double>(a.arenaBytes) / 1e6, static_cast<double>(b.arenaBytes) / 1e6, perFile, names);
  return 0;
}
