#include "scan/scan.h"

#include <algorithm>

#include "platform/platform.h"
#include "scan/scanner.h"

namespace fdsa {
namespace {

void applyDefaults(Options& o) {
  if (o.Workers <= 0) o.Workers = std::clamp(2 * platform::logicalProcessors(), 4, 32);
  if (o.TopN == 0) o.TopN = 100;
  if (o.TopN < 0) o.TopN = 0;
  if (o.ProgressEvery <= std::chrono::nanoseconds::zero()) o.ProgressEvery = std::chrono::milliseconds(250);
  if (o.DupMinSize <= 0) o.DupMinSize = 1 << 20;
}

// Whether to read the NTFS file table instead of walking. The fast scan is not part of this build
// yet, so only a caller that insists on it gets there (and gets an error).
bool useMFT(const Options& o) { return o.method == MethodMFT; }

Status scanMFT(Scanner&) { return fail("the fast scan is not available in this build"); }

}  // namespace

Expected<Result> Scan(std::stop_token ctx, std::string_view rootText, Options opts) {
  auto rootPath = normalizeRoot(rootText);
  if (!rootPath) return std::unexpected(rootPath.error());
  applyDefaults(opts);

  {
    std::vector<std::byte> buffer(platform::listBufferSize);
    Status st = platform::listDir(*rootPath, buffer, [](platform::Entry&) {}, {.followLink = true});
    if (!st) {
      Error e("cannot read " + *rootPath + ": " + platform::friendlyErr(st.error()));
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

  Scanner s(ctx, std::move(opts), r, root);
  std::function<void()> stopProgress = s.startProgress();

  if (useMFT(s.opts)) {
    Status fast = scanMFT(s);
    if (fast) {
      r.FastScan = true;
    } else if (s.opts.method == MethodMFT) {
      stopProgress();
      return std::unexpected(Error::wrap("cannot read the file table of " + *rootPath, fast.error()));
    } else {
      s.files = 0, s.dirs = 0, s.bytes = 0;
    }
  }
  if (!r.FastScan) s.walk();
  stopProgress();

  root->finish();
  r.Root = root;
  // The duplicate search over s.cands runs here once it is part of the engine.
  std::vector<dupCand>().swap(s.cands);

  r.Elapsed = std::chrono::steady_clock::now() - s.startedClock;
  r.Cancelled = s.cancelled();
  s.fill(r);

  r.arenas.push_back(std::move(mainArena));
  for (auto& a : s.arenas) r.arenas.push_back(std::move(a));
  return r;
}

}  // namespace fdsa
