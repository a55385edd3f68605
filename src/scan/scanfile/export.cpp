#include "scan/scanfile/export.h"

#include <chrono>
#include <vector>

#include "platform/files.h"
#include "scan/scanfile/writer.h"

namespace fdsa::scanfile {
namespace {
constexpr int64_t unixEpochIn1601Seconds = 11644473600;

// What the folder's Skipped says, in the format's words and ours.
void describeFolder(Entry& e, std::string_view skipped) {
  if (skipped.empty()) return;
  e.skipped = skipped;
  if (skipped == "link") e.excluded = "otherfs";  // a mount point, not entered
  else if (skipped != "cloud" && skipped != "cancelled") e.readError = true;
}
}  // namespace

Status exportScan(const Result& r, const std::string& path, std::stop_token stop) {
  auto out = Output::create(path);
  if (!out) return std::unexpected(out.error());
  Writer w(*out);
  Header h;
  h.progname = "Ferncove Disk Space Analyzer";
  h.progver = FDSA_VERSION;
  using namespace std::chrono;
  h.timestamp = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  h.rootKind = "folder";
  h.fileSystem = r.FileSystem;
  h.startedMs = duration_cast<milliseconds>(r.Started.time_since_epoch()).count();
  h.elapsedMs = duration_cast<milliseconds>(r.Elapsed).count();
  h.fastScan = r.FastScan;
  h.elevated = r.Elevated;
  h.hardLinkCheck = r.HardLinkCheck;
  h.cancelled = r.Cancelled;
  w.begin(h);

  std::vector<std::byte> buffer(platform::listBufferSize);
  std::string folderPath, child;
  struct Open {
    const Node* node;
    size_t next;       // the next child to write
    size_t pathStart;  // the parent's path length
  };
  std::vector<Open> open;
  auto enter = [&](const Node* n) {
    const size_t parent = folderPath.size();
    if (open.empty()) folderPath = r.RootPath;
    else platform::appendPath(folderPath, n->Name);
    Entry e;
    e.name = open.empty() ? std::string_view(r.RootPath) : n->Name;
    describeFolder(e, n->Skipped);
    w.enterFolder(e);
    open.push_back({n, 0, parent});
    if (!n->Skipped.empty()) return;
    auto onEntry = [&](platform::Entry& pe) {
      if (pe.isDir()) return;  // folders come from the scan's tree
      Entry f;
      f.name = pe.name;
      f.asize = pe.size;
      f.dsize = pe.alloc;
      if (pe.needsRealAlloc()) {
        child.assign(folderPath);
        platform::appendPath(child, pe.name);
        f.dsize = platform::realAlloc(child, pe.alloc);
      }
      if (pe.device != 0) f.dev = pe.device, f.hasDev = true;
      if (pe.mtime > 0) f.mtime = pe.mtime / 10000000 - unixEpochIn1601Seconds, f.hasMtime = true;
      if (pe.linkCount > 1) f.hlnkc = true, f.ino = pe.fileID, f.nlink = pe.linkCount;
      if (pe.isLink()) f.notreg = true, f.link = "symlink", f.asize = 0, f.dsize = 0;
      f.cloud = pe.isCloudOnly();
      w.file(f);
    };
    // A folder gone or locked since the scan is written without its files.
    (void)platform::listDir(folderPath, buffer, onEntry, {.followLink = open.size() == 1});
  };
  enter(r.Root);
  while (!open.empty()) {
    if (stop.stop_requested()) return fail("cancelled");
    Open& top = open.back();
    if (top.next < top.node->Children.size()) {
      enter(top.node->Children[top.next++]);
      continue;
    }
    folderPath.resize(top.pathStart);
    open.pop_back();
    w.leaveFolder();
  }
  return w.finish();
}

}  // namespace fdsa::scanfile
