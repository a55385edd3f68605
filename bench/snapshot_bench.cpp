// Saving and loading a saved scan of a result of about a million folders, built in memory.
// Build (after the unit-test build in build/snap):
//   c++ -std=c++23 -O2 -Isrc -Itests bench/snapshot_bench.cpp build/snap/libfdsa_app.a \
//     build/snap/libfdsa_report.a build/snap/libfdsa_scan.a build/snap/libfdsa_platform.a \
//     build/snap/libfdsa_base.a -lcrypto -lz -pthread -o /tmp/snapshot_bench
// Run: /tmp/snapshot_bench [folders per level, default 100]  (levels: 3, so 100 gives 1,010,101)
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/snapshot.h"
#include "report/result_builder.h"

using namespace fdsa;
using Clock = std::chrono::steady_clock;

static double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int main(int argc, char** argv) {
  const size_t fan = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::string dataDir = (std::filesystem::temp_directory_path() / "fdsa-snapshot-bench").string();
  ResultBuilder b("/bench/root");
  std::mt19937_64 rng(42);
  // Sizes from 0 to 4 MiB per leaf folder: most folders above the leaves pass the 1 MiB rule,
  // so the 50,000 cut works on about a million candidates.
  std::uniform_int_distribution<int64_t> size(0, 4 << 20);
  for (size_t i = 0; i < fan; ++i) {
    size_t a = b.add(ResultBuilder::root, "dir" + std::to_string(i));
    for (size_t j = 0; j < fan; ++j) {
      size_t c = b.add(a, "sub" + std::to_string(j), size(rng), 3);
      for (size_t k = 0; k < fan; ++k) b.add(c, "folder number " + std::to_string(k), size(rng), 5);
    }
  }
  Result& r = b.finish();
  r.Started = std::chrono::system_clock::now();
  std::printf("folders: %zu\n", b.count());

  // Wall time suffers on a busy machine; the process's CPU time beside it tells the work itself.
  const std::clock_t c0 = std::clock();
  auto t0 = Clock::now();
  app::snapshot s = app::makeSnapshot(r);
  auto t1 = Clock::now();
  std::string json = app::snapshotJSON(s);
  auto t2 = Clock::now();
  const std::clock_t c2 = std::clock();
  app::SnapStore store(dataDir);
  auto id = store.save(r);
  auto t3 = Clock::now();
  const std::clock_t c3 = std::clock();
  if (!id) {
    std::fprintf(stderr, "save failed: %s\n", id.error().text.c_str());
    return 1;
  }
  auto loaded = store.load(r.RootPath, *id);
  auto t4 = Clock::now();
  if (!loaded) {
    std::fprintf(stderr, "load failed: %s\n", loaded.error().text.c_str());
    return 1;
  }
  std::printf("entries: %zu, JSON %.1f MiB\n", s.Folders.size(), static_cast<double>(json.size()) / (1 << 20));
  std::printf("makeSnapshot %.0f ms, JSON text %.0f ms\n", ms(t1 - t0), ms(t2 - t1));
  std::printf("makeSnapshot + JSON text: %.0f ms CPU\n", 1000.0 * static_cast<double>(c2 - c0) / CLOCKS_PER_SEC);
  std::printf("saveSnapshot (all: record, JSON, gzip, write, rename, prune) %.0f ms wall, %.0f ms CPU\n",
              ms(t3 - t2), 1000.0 * static_cast<double>(c3 - c2) / CLOCKS_PER_SEC);
  std::printf("loadSnapshot %.0f ms\n", ms(t4 - t3));
  (void)store.forgetAll();
  std::filesystem::remove_all(dataDir);
  return 0;
}
