// App on a result of a million folders built in memory: folder numbering, the views the page
// pulls, the saved scan, and what the current result costs per folder.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/file_order.h"
#include "app/files_view.h"
#include "app/find_scan.h"
#include "app/folder_index.h"
#include "app/snapshot.h"
#include "report/result_builder.h"

namespace {

using namespace fdsa;
using Clock = std::chrono::steady_clock;

// The folder count sets the tree's size and divides every per-folder figure printed at the end.
// The loop below adds folders - 1 folders, and main aborts unless the index holds exactly folders,
// so the root is counted among them.
constexpr size_t folders = 1000000;
constexpr size_t topKids = 1500;  // the root's children: a folder with well over 1,000

// The tree: 1,500 folders under the root, every other folder under a random earlier one.
Result buildResult() {
  ResultBuilder b("/bench/root");
  std::mt19937_64 rng(42);
  for (size_t i = 1; i < folders; ++i) {
    // Folders 1 to topKids go straight under the root. Each later folder i draws a parent from
    // 1..i-1, so a parent always exists before its children and the root gets no further children.
    // For example, i = 1501 draws from 1..1500.
    const size_t parent = i <= topKids ? ResultBuilder::root : 1 + rng() % (i - 1);
    // Both numbers come from the generator seeded with 42: one below 8 << 20 and one below 40. The
    // same tree is built on every run.
    b.add(parent, "folder " + std::to_string(i), static_cast<int64_t>(rng() % (8 << 20)),
          static_cast<int64_t>(rng() % 40), 1700000000);
  }
  b.finish();
  b.r.Started = std::chrono::system_clock::now();
  // The result is moved out of the builder, so b is not used after this.
  return std::move(b.r);
}

// A result of `fileCount` files in folders of 20 (names as a disk has them: mixed case, common
// extensions, a few odd ones), or the same folders with the files only counted.
constexpr size_t fileCount = 1000000;
// With keep true, each file's record is stored with its category code. With keep false, the size
// and a count of one are only added to the folder's own totals. Both paths make the same generator
// calls, so the two results have identical folders and sizes and differ only by the kept records.
Result filesResult(bool keep) {
  static constexpr const char* exts[] = {".jpg", ".txt", ".ISO", ".mp4", ".dll", ".log", "", ".tar.gz", ".Pdf"};
  ResultBuilder b("/bench/files");
  std::mt19937_64 rng(7);
  size_t folder = ResultBuilder::root;
  for (size_t i = 0; i < fileCount; ++i) {
    // Every 20th file opens a new folder. The first goes under the root; after that, one new
    // folder in four goes under the root and the rest under the previous folder, which builds
    // chains. For example, file 0 makes "Folder 0" under the root, and file 20 makes "Folder 1"
    // under "Folder 0" three times in four.
    if (i % 20 == 0) folder = b.add(folder == ResultBuilder::root || rng() % 4 == 0 ? ResultBuilder::root : folder,
                                    "Folder " + std::to_string(i / 20));
    // The number in a name is drawn below a million, so names repeat across the million files. The
    // extensions include an empty one and upper- and mixed-case ones.
    const std::string name = "File_" + std::to_string(rng() % 1000000) + " copy" + exts[rng() % std::size(exts)];
    const auto size = static_cast<int64_t>(rng() % (64 << 20));
    const int64_t modified = 1500000000 + static_cast<int64_t>(rng() % 200000000);
    // In the else branch a comma expression applies both updates without braces.
    if (keep)
      b.addFile(folder, name, size, modified, 0, categoryCodeOf(name));
    else
      b.node(folder).OwnSize += size, b.node(folder).OwnFiles += 1;
  }
  b.finish();
  b.r.Started = std::chrono::system_clock::now();
  return std::move(b.r);
}

// Median milliseconds of `runs` calls: wall clock, and the process's processor time, which a
// busy machine inflates less.
struct Ms {
  double wall, cpu;
};
// Each run is timed by steady_clock for wall time and by std::clock for processor time. The two
// lists are sorted separately, so the two medians may come from different runs. With 5 runs the
// median is the third value; with an even count the upper of the two middle values is taken. runs
// must be at least 1, because the median is read by index.
Ms medianMs(int runs, const std::function<void()>& f) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    const std::clock_t c0 = std::clock();
    f();
    cpu.push_back(1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
    wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// wait blocks until emit has seen "done" or "failed" and returns that name. Every other event is
// ignored, and the dialog, drop, clipboard, URL and quit calls do nothing or return an empty
// string or status, so an App can run here without a window.
class WaitHost : public app::Host {
 public:
  void emit(std::string_view name, std::string_view) override {
    std::lock_guard lock(mu_);
    if (name == "done" || name == "failed") ended_ = std::string(name), cv_.notify_all();
  }
  std::string wait() {
    std::unique_lock lock(mu_);
    // The predicate covers spurious wake-ups and an end event that arrived before wait was called.
    cv_.wait(lock, [&] { return !ended_.empty(); });
    return ended_;
  }
  void onFileDrop(app::DropHandler) override {}
  Expected<std::string> folderDialog(std::string_view) override { return std::string(); }
  Expected<std::string> saveDialog(std::string_view, std::string_view, const app::SaveFilter&) override {
    return std::string();
  }
  Expected<std::string> openDialog(std::string_view, const app::SaveFilter&) override { return std::string(); }
  Status setClipboard(std::string_view) override { return {}; }
  void openURL(std::string_view) override {}
  void quit() override {}

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string ended_;
};

}  // namespace

int main() {
  std::printf("building a result of %zu folders...\n", folders);
  Result built = buildResult();

  // The index is built five times only for timing and dropped each time. A folder count other than
  // folders aborts, so a wrong tree never produces a timing.
  Ms indexMs = medianMs(5, [&] {
    auto idx = app::FolderIndex::build(built.Root);
    if (!idx || idx->size() != static_cast<int64_t>(folders)) std::abort();
  });
  // One more build is kept so its bytes() can be priced per folder.
  auto idx = app::FolderIndex::build(built.Root);
  const double idBytes = static_cast<double>(idx->bytes()) / folders;

  const auto dir = std::filesystem::temp_directory_path() / "fdsa-app-bench";
  // The folder is emptied before the saves and removed after them; all three timed saves go into
  // the same store.
  std::filesystem::remove_all(dir);
  app::SnapStore store(dir.string());
  Ms saveMs = medianMs(3, [&] {
    if (!store.save(built)) std::abort();
  });
  std::filesystem::remove_all(dir);

  // Hand the result to an App as a scan would.
  bool handed = false;
  WaitHost host;
  // The scan function ignores its path and options and hands over the prebuilt result. Because
  // built is moved out on the first call, handed makes any later call fail instead of returning a
  // moved-from result.
  app::App a("", [&](std::stop_token, std::string_view, Options) -> Expected<Result> {
    if (handed) return fail("once only");
    handed = true;
    return std::move(built);
  });
  a.startup(host);
  // Views are timed only after the host reports "done". The program exits with 1 if the scan did
  // not start or ended in "failed".
  if (!a.StartScan("/bench/root", {}) || host.wait() != "done") return 1;

  size_t bytes = 0;
  // Each lambda stores its JSON size so it can be printed beside the time. With 21 runs, the
  // median is the 11th value.
  Ms childrenMs = medianMs(21, [&] { bytes = a.Children(0)->size(); });
  const size_t childrenBytes = bytes;
  Ms treemapMs = medianMs(21, [&] { bytes = a.Treemap(0, 3, false)->size(); });
  const size_t treemapBytes = bytes;
  Ms summaryMs = medianMs(21, [&] { bytes = a.Summary()->size(); });

  std::printf("                               wall ms    cpu ms\n");
  std::printf("index of %zu folders:       %9.1f %9.1f   (target <= 150)\n", folders, indexMs.wall, indexMs.cpu);
  std::printf("Children of the root (%zu):   %9.3f %9.3f   (target <= 2; %zu bytes of JSON)\n", topKids,
              childrenMs.wall, childrenMs.cpu, childrenBytes);
  std::printf("Treemap of the root, depth 3: %9.3f %9.3f   (target <= 2; %zu bytes of JSON)\n", treemapMs.wall,
              treemapMs.cpu, treemapBytes);
  std::printf("Summary:                      %9.3f %9.3f   (target <= 2)\n", summaryMs.wall, summaryMs.cpu);
  std::printf("saveSnapshot:                 %9.1f %9.1f   (target <= 1000)\n", saveMs.wall, saveMs.cpu);
  std::printf("identifiers per folder:        %8.1f B    (target <= 16)\n", idBytes);
  std::printf("current result per folder:     %8.1f B    (target <= 300)\n",
              static_cast<double>(a.currentBytes()) / folders);

  // Kept files: their cost, and the views and searches over a million of them.
  std::printf("\nbuilding results of %zu files, kept and not...\n", fileCount);
  // The result is held in a shared_ptr so the ScanFn lambda stays copyable while owning it. Each
  // call moves from it, so only the first call hands over the files.
  auto handing = [](Result r) {
    auto held = std::make_shared<Result>(std::move(r));
    return app::ScanFn([held](std::stop_token, std::string_view, Options) -> Expected<Result> {
      return std::move(*held);
    });
  };
  WaitHost countedHost, keptHost;
  app::App counted("", handing(filesResult(false)));
  app::App kept("", handing(filesResult(true)));
  counted.startup(countedHost);
  kept.startup(keptHost);
  if (!counted.StartScan("/bench/files", {}) || countedHost.wait() != "done") return 1;
  if (!kept.StartScan("/bench/files", {}) || keptHost.wait() != "done") return 1;
  // Since the two results differ only by kept records, the byte difference over fileCount is the
  // cost of one kept file.
  const double perFile =
      static_cast<double>(kept.currentBytes() - counted.currentBytes()) / static_cast<double>(fileCount);

  struct Query {
    const char* what;
    app::FindQuery q;
  };
  // The queries cover parts of names, a miss, patterns with * and ?, empty text, a thousand stars
  // in a row, and text combined with further fields.
  const std::vector<Query> queries{
      {"part of a name \"copy.iso\"", {"copy.iso", "", 0, 0}},
      {"part of a name \"file_12345\"", {"file_12345", "", 0, 0}},
      {"no match \"qzxj\"", {"qzxj", "", 0, 0}},
      {"pattern \"*.iso\"", {"*.iso", "", 0, 0}},
      {"pattern \"f*_1?3*.log\"", {"f*_1?3*.log", "", 0, 0}},
      {"empty text (everything)", {"", "", 0, 0}},
      {"a thousand stars", {std::string(1000, '*'), "", 0, 0}},
      {"\"copy\", Videos, >= 32 MB, before 2020", {"copy", "Videos", 32 << 20, 1577836800}},
  };
  // The same result searched by one thread, beside App's search on as many as it takes.
  app::Current one;
  // one holds a result and its index but no file order, while ordered also gets a FileOrder. Every
  // query is timed on both with a thread count of 1, which isolates what the order adds.
  one.res = filesResult(true);
  one.idx = *app::FolderIndex::build(one.res.Root);
  // The same result with its order of files and names' pair bits, worked out here in the open.
  app::Current ordered;
  ordered.res = filesResult(true);
  ordered.idx = *app::FolderIndex::build(ordered.res.Root);
  // With runs = 1, this is a single build rather than a median.
  Ms orderMs = medianMs(1, [&] { ordered.order.set(app::FileOrder::build(ordered.idx)); });
  std::printf("order and pair bits of %zu files: %.1f ms wall, %.1f ms cpu, %.1f B per file\n", fileCount,
              orderMs.wall, orderMs.cpu, static_cast<double>(ordered.order.bytes()) / fileCount);
  std::printf("Find on one thread, without the pair bits and with them:\n");
  std::printf("                                          wall ms    cpu ms  with bits: wall ms    cpu ms\n");
  for (const Query& q : queries) {
    Ms plain = medianMs(5, [&] {
      if (!app::findJSON(one, q.q, {}, nullptr, 1)) std::abort();
    });
    Ms bits = medianMs(5, [&] {
      if (!app::findJSON(ordered, q.q, {}, nullptr, 1)) std::abort();
    });
    std::printf("Find %-36s %9.1f %9.1f           %9.1f %9.1f   (target <= 5 per million)\n", q.what, plain.wall,
                plain.cpu, bits.wall, bits.cpu);
  }
  Ms filesMs = medianMs(21, [&] {
    if (!kept.Files(1, 0)) std::abort();
  });
  // The largest files are listed from position 0 and from 500,000 using the file order, and from
  // 500,000 without it for comparison.
  Ms largest0 = medianMs(5, [&] {
    if (!app::largestJSON(ordered, 0)) std::abort();
  });
  Ms largestMid = medianMs(5, [&] {
    if (!app::largestJSON(ordered, 500000)) std::abort();
  });
  Ms largestSlow = medianMs(3, [&] {
    if (!app::largestJSON(one, 500000)) std::abort();
  });
  std::printf("Files of a folder of 20:                  %9.3f %9.3f\n", filesMs.wall, filesMs.cpu);
  std::printf("LargestFiles from 0:                      %9.1f %9.1f\n", largest0.wall, largest0.cpu);
  std::printf("LargestFiles from 500,000:                %9.1f %9.1f   (merged from the folders: %.1f %.1f)\n",
              largestMid.wall, largestMid.cpu, largestSlow.wall, largestSlow.cpu);
  std::printf("kept files, per file:          %8.1f B    (target <= 40 plus the name; names here average ~22 B)\n",
              perFile);
  return 0;
}
