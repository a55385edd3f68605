// Saving, loading and listing saved scans of a result of about a million folders, built in memory.
// Build (after a release build of the libraries in build/test, scripts/test.sh's release_build):
//   c++ -std=c++23 -O2 -DFDSA_VERSION='"1.1.0"' -Isrc -Itests bench/snapshot_bench.cpp \
//     build/test/libfdsa_app.a build/test/libfdsa_report.a build/test/libfdsa_scan.a \
//     build/test/libfdsa_platform.a build/test/libfdsa_base.a -lcrypto -lz -lzstd -pthread -o /tmp/snapshot_bench
// Run: /tmp/snapshot_bench [folders per level, default 100]  (levels: 3, so 100 gives 1,010,101)
// Targets: saving at most 0.5 s and 20 B per folder on disk; listing 100 saved scans at most 50 ms.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

#include "app/snapshot.h"
#include "report/result_builder.h"

using namespace fdsa;
using Clock = std::chrono::steady_clock;

static double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
static double cpuMs(std::clock_t a, std::clock_t b) { return 1000.0 * static_cast<double>(b - a) / CLOCKS_PER_SEC; }

int main(int argc, char** argv) {
  const size_t fan = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::filesystem::path dataDir = std::filesystem::temp_directory_path() / "fdsa-snapshot-bench";
  std::filesystem::remove_all(dataDir);
  ResultBuilder b("/bench/root");
  std::mt19937_64 rng(42);
  // Sizes from 0 to 4 MiB per folder, each a few files: every folder is saved whatever its size.
  std::uniform_int_distribution<int64_t> size(0, 4 << 20);
  for (size_t i = 0; i < fan; ++i) {
    size_t a = b.add(ResultBuilder::root, "dir" + std::to_string(i));
    for (size_t j = 0; j < fan; ++j) {
      size_t c = b.add(a, "sub" + std::to_string(j), size(rng), 3);
      for (size_t k = 0; k < fan; ++k) b.add(c, "folder number " + std::to_string(k), size(rng), 5);
    }
  }
  Result& r = b.finish();
  r.Started = std::chrono::system_clock::now() - std::chrono::hours(1);
  const double folders = static_cast<double>(b.count());
  std::printf("folders: %zu\n", b.count());

  // Wall time suffers on a busy machine; the process's CPU time beside it tells the work itself.
  app::SnapStore store(dataDir.string());
  std::clock_t c0 = std::clock();
  auto t0 = Clock::now();
  auto id = store.save(r);
  auto t1 = Clock::now();
  std::clock_t c1 = std::clock();
  if (!id) {
    std::fprintf(stderr, "save failed: %s\n", id.error().text.c_str());
    return 1;
  }
  const std::filesystem::path dir = *store.dirOf(r.RootPath);
  const auto bytes = static_cast<double>(std::filesystem::file_size(dir / *id));
  std::printf("save: %.0f ms wall, %.0f ms CPU; %.1f MiB, %.1f B per folder (target <= 500 ms, <= 20 B)\n", ms(t1 - t0),
              cpuMs(c0, c1), bytes / (1 << 20), bytes / folders);

  c0 = std::clock();
  t0 = Clock::now();
  auto loaded = store.load(r.RootPath, *id);
  t1 = Clock::now();
  c1 = std::clock();
  if (!loaded) {
    std::fprintf(stderr, "load failed: %s\n", loaded.error().text.c_str());
    return 1;
  }
  std::printf("load: %.0f ms wall, %.0f ms CPU, %zu folders\n", ms(t1 - t0), cpuMs(c0, c1), (*loaded)->Folders.size());

  // 99 more saved scans of that size, a second apart: copies under the names saving gives.
  for (int i = 1; i < 100; ++i) {
    const std::string other = app::snapFileName(r.Started - std::chrono::seconds(i),
                                                app::SnapFolder{r.Root->Size, r.Root->Alloc, r.Root->Files});
    std::filesystem::copy_file(dir / *id, dir / other);
  }
  c0 = std::clock();
  t0 = Clock::now();
  const std::vector<app::SnapInfo> listed = store.list(r.RootPath);
  t1 = Clock::now();
  c1 = std::clock();
  std::printf("list: %zu saved scans in %.1f ms wall, %.1f ms CPU (target <= 50 ms)\n", listed.size(), ms(t1 - t0),
              cpuMs(c0, c1));
  std::filesystem::remove_all(dataDir);
  return 0;
}
