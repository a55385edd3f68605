// The folders table of a million-folder scan: written as the walk goes, so memory stays flat.
// Time and memory are printed for the record, never asserted; the output itself is checked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/memory.h"
#include "fixtures/os.h"
#include "report/csv.h"
#include "report/result_builder.h"

namespace fdsa {
namespace {

namespace fs = std::filesystem;

using fixtures::statusKiB;

using fixtures::resetPeak;

TEST(CSVStreaming, MillionFolders) {
  constexpr size_t tops = 1000, perTop = 999;  // 1 + 1000 + 999,000 folders
  const std::string rootPath = "/srv/archive/projects-2024/customer-data";
  ResultBuilder b(rootPath);
  char name[32];
  for (size_t t = 0; t < tops; ++t) {
    std::snprintf(name, sizeof name, "department-%04zu", t);
    const size_t top = b.add(ResultBuilder::root, name);
    for (size_t k = 0; k < perTop; ++k) {
      std::snprintf(name, sizeof name, "project folder %03zu", k);
      b.add(top, name, static_cast<int64_t>(t * perTop + k + 1), 1, 1'700'000'000);
    }
  }
  Result& r = b.finish();
  ASSERT_EQ(b.count(), 1'000'001u);

  const fs::path path = fs::temp_directory_path() / "fdsa_csv_million_folders.csv";
  const long rssBefore = statusKiB("VmRSS");
  const bool peakReset = resetPeak();
  const auto start = std::chrono::steady_clock::now();
  const Status st = writeCSV(path.string(), r, "folders");
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = statusKiB("VmHWM");
  ASSERT_TRUE(st.has_value()) << st.error().text;

  // The output: header plus one row per folder, the root first, a known row in the middle and
  // the smallest folder of the last department at the very end.
  std::ifstream in(path, std::ios::binary);
  std::string line, first, last, middle;
  size_t lines = 0;
  const std::string wantMiddle = rootPath + fixtures::sep + "department-0500" + fixtures::sep + "project folder 998,";
  while (std::getline(in, line)) {
    if (lines == 1) first = line;
    if (line.starts_with(wantMiddle)) middle = line;
    last = line;
    ++lines;
  }
  const auto bytes = fs::file_size(path);
  std::error_code ec;
  fs::remove(path, ec);
  EXPECT_EQ(lines, 1'000'002u);
  const int64_t total = static_cast<int64_t>(tops * perTop) * static_cast<int64_t>(tops * perTop + 1) / 2;
  EXPECT_TRUE(first.starts_with(rootPath + "," + std::to_string(total) + ",")) << first;
  EXPECT_EQ(middle, wantMiddle + "500499,500499,1,0," + isoDate(1'700'000'000) + ",");
  EXPECT_TRUE(last.starts_with(rootPath + fixtures::sep + "department-0000" + fixtures::sep + "project folder 000,1,"))
      << last;

  std::printf("[ measure  ] folders table of %zu folders: %.2f s, %.1f MB written (%.0f MB/s)\n", b.count(), secs,
              static_cast<double>(bytes) / 1e6, static_cast<double>(bytes) / 1e6 / secs);
  // Under Wine /proc describes the emulator's view, not this program's memory.
  if (!fixtures::onWindows && rssBefore >= 0 && peak >= 0 && peakReset)
    std::printf("[ measure  ] resident memory before writing %ld KiB, peak while writing %ld KiB: +%ld KiB\n",
                rssBefore, peak, peak - rssBefore);
  else
    std::printf("[ measure  ] peak memory not available on this system\n");
}

}  // namespace
}  // namespace fdsa
