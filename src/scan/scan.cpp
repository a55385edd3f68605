#include "scan/scan.h"

#include <chrono>
#include <memory>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/volume.h"
#include "scan/exclude.h"
#include "scan/ntfs/fastscan.h"
#include "scan/sink.h"
#include "scan/walker.h"

namespace fdsa {
namespace {

// Whether to read the NTFS file table instead of walking: when forced, or on the root of an NTFS
// volume when elevated and owners are not wanted (the table holds no owners). Exclusions are
// applied by the walk only.
bool useMFT(const Options& o, const Result& r) {
  if (o.method == MethodWalk) return false;
  if (o.method == MethodMFT) return true;
  if (!r.Elevated || r.FileSystem != "NTFS" || !r.HardLinkCheck || o.Owners) return false;
  if (o.Exclude && !o.Exclude->empty()) return false;
  auto dev = platform::volumeDevice(r.RootPath);
  return dev && dev->isRoot;
}

Expected<Result> scan(std::stop_token ctx, std::string_view rootText, Options opts) {
  auto rootPath = normalizeRoot(rootText);
  if (!rootPath) return std::unexpected(rootPath.error());
  if (opts.method == MethodMFT && opts.Exclude && !opts.Exclude->empty())
    return fail("exclusion patterns apply to a walk of the folders, not to the file table");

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
  sink.finish(r, true);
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
