#include "scan/scan.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/volume.h"
#include "scan/dupes.h"
#include "scan/failure.h"
#include "scan/ntfs/fastscan.h"
#include "scan/sink.h"
#include "scan/walker.h"

namespace fdsa {
namespace {

void applyDefaults(Options& o) {
  if (o.Workers <= 0) o.Workers = std::clamp(2 * platform::logicalProcessors(), 4, 32);
  if (o.TopN == 0) o.TopN = 100;
  if (o.TopN < 0) o.TopN = 0;
  if (o.ProgressEvery <= std::chrono::nanoseconds::zero()) o.ProgressEvery = std::chrono::milliseconds(250);
  if (o.DupMinSize <= 0) o.DupMinSize = 1 << 20;
}

// Whether to read the NTFS file table instead of walking: when forced, or on the root of an NTFS
// volume when elevated and owners are not wanted (the table holds no owners).
bool useMFT(const Options& o, const Result& r) {
  if (o.method == MethodWalk) return false;
  if (o.method == MethodMFT) return true;
  if (!r.Elevated || r.FileSystem != "NTFS" || !r.HardLinkCheck || o.Owners) return false;
  auto dev = platform::volumeDevice(r.RootPath);
  return dev && dev->isRoot;
}

Expected<Result> scan(std::stop_token ctx, std::string_view rootText, Options opts) {
  auto rootPath = normalizeRoot(rootText);
  if (!rootPath) return std::unexpected(rootPath.error());
  applyDefaults(opts);

  {
    auto buffer = std::make_unique_for_overwrite<std::byte[]>(platform::listBufferSize);
    Status st = platform::listDir(*rootPath, {buffer.get(), platform::listBufferSize}, [](platform::Entry&) {},
                                  {.followLink = true});
    if (!st) {
      // A folder that is not there was never there for this scan: no "deleted during the scan".
      Error e(platform::notFound(st.error()) ? *rootPath + " is missing"
                                             : "cannot read " + *rootPath + ": " + platform::friendlyErr(st.error()));
      e.cause = std::make_shared<const Error>(st.error());
      return std::unexpected(std::move(e));
    }
  }

  Result r;
  r.RootPath = *rootPath;
  r.Started = std::chrono::system_clock::now();
  r.Elevated = platform::enableBackupPrivilege();
  platform::VolumeInfo vol = platform::volumeInfo(*rootPath);
  r.FileSystem = vol.fileSystem;
  r.HardLinkCheck = vol.hardLinkCheck;

  auto mainArena = std::make_unique<Arena>();
  Node* root = mainArena->make<Node>();
  root->Name = mainArena->copy(*rootPath);
  r.arenas.push_back(std::move(mainArena));

  ScanSink sink(ctx, opts, r, root);
  sink.startProgress();

  // The source: the file table where it can be read, else the walk.
  if (useMFT(opts, r)) {
    Status fast = ntfs::scanMFT(sink);
    if (fast) {
      r.FastScan = true;
    } else if (opts.method == MethodMFT) {
      sink.stopProgress();
      return std::unexpected(Error::wrap("cannot read the file table of " + *rootPath, fast.error()));
    }
  }
  if (!r.FastScan) walkTree(sink);
  sink.settleLinks();
  sink.stopProgress();

  // The tree is finished (totals rolled up, children ordered) on a thread of its own while the
  // duplicates are searched and the statistics filled: all of it runs after the walk, alone,
  // and none of the rest reads the tree.
  TaskFailure finishing;
  std::chrono::steady_clock::time_point finished;
  std::jthread finisher([&] {
    finishing.guard([&] { root->finish(); });
    finished = std::chrono::steady_clock::now();
  });
  r.Root = root;
  std::vector<dupCand> cands = sink.takeCandidates();
  if (opts.Duplicates && !sink.cancelled()) {
    std::function<void(int64_t, int64_t)> hook;
    if (opts.Progress) hook = [&sink](int64_t done, int64_t total) { sink.reportHashing(done, total); };
    auto found = findDuplicates(ctx, std::move(cands), r.HardLinkCheck, hook);
    // A search cut short by cancellation has incomplete groups: none are shown.
    if (!sink.cancelled()) r.Dupes = std::make_shared<DupResult>(std::move(found));
  }
  std::vector<dupCand>().swap(cands);

  const auto searched = std::chrono::steady_clock::now();
  r.Cancelled = sink.cancelled();
  sink.fill(r);
  finisher.join();
  finishing.rethrow();
  r.Elapsed = std::max(finished, searched) - sink.started();
  return r;
}

}  // namespace

// An exception (a failed allocation) anywhere in the scan, on this thread or carried over from
// one of its tasks, ends the scan with an error instead of the process.
Expected<Result> Scan(std::stop_token ctx, std::string_view rootText, Options opts) {
  try {
    return scan(std::move(ctx), rootText, std::move(opts));
  } catch (...) {
    return std::unexpected(errorOf(std::current_exception()));
  }
}

}  // namespace fdsa
