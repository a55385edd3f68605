#include "scan/scanfile/import.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/files.h"
#include "platform/process.h"
#include "scan/failure.h"
#include "scan/scanfile/reader.h"
#include "scan/sink.h"

namespace fdsa::scanfile {
namespace {

// Feeds the scan sink from a scan file's entries, as the walk feeds it from the disk. The sink is
// made once the metadata is known, so that ages count from when the scan was made.
class Importer : public Consumer {
 public:
  Importer(std::stop_token stop, const Options& o, Result& r, Node* root)
      : stop_(std::move(stop)), opts_(o), r_(r), root_(root) {}

  Status header(const Header& h) override {
    using namespace std::chrono;
    if (h.startedMs > 0) r_.Started = system_clock::time_point(milliseconds(h.startedMs));
    else if (h.timestamp > 0) r_.Started = system_clock::time_point(seconds(h.timestamp));
    r_.StartedKnown = h.startedMs > 0 || h.timestamp > 0;
    stoppedEarly_ = h.cancelled;
    if (h.elapsedMs >= 0) r_.Elapsed = milliseconds(h.elapsedMs);
    r_.FileSystem = h.fileSystem;
    r_.FastScan = h.fastScan;
    r_.Elevated = h.elevated;
    // Files of the other tools mark every file with several names: they are always settled.
    r_.HardLinkCheck = h.progname.starts_with("Ferncove") ? h.hardLinkCheck : true;
    sink_.emplace(stop_, opts_, r_, root_);
    part_.emplace(*sink_);
    sink_->startProgress();
    return {};
  }

  Status enterFolder(const Entry& e) override {
    const size_t parentPath = path_.size();
    std::string_view reason;
    const FolderState state = stateOf(e, reason);
    Node* node;
    if (open_.empty()) {
      node = root_;
      node->Name = part_->arena().copy(e.name);
      r_.RootPath = std::string(e.name);
      path_ = r_.RootPath;
      part_->state(node, state, reason);
    } else {
      node = part_->folder(open_.back(), e.name, state, reason);
      platform::appendPath(path_, e.name);
    }
    part_->open(node, static_cast<uint32_t>(open_.size()));
    open_.push_back(node);
    paths_.push_back(parentPath);
    if (sink_->watched()) sink_->setCurrent(path_);
    if (state == FolderState::Unreadable && e.readError) part_->unreadable(node, path_, reason);
    // A stopped export streams what it had not written yet as folders not read.
    if (state == FolderState::Cancelled) stoppedEarly_ = true;
    return {};
  }

  Status file(const Entry& e) override {
    if (!e.excluded.empty()) {
      if (e.excluded == "pattern") part_->excludedFile();
      return {};
    }
    // Not regular: a link, unless it says it is a fifo, socket or device (ours by a field, the
    // other tools' by the type in their mode), which the walk counts as a file of its folder.
    const bool special = e.notreg && (e.special || (e.hasMode && (e.mode & 0170000) != 0120000));
    // Several names by the flag or by the link count (the count makes the flag redundant, and some
    // writers give only the count); either way the inode tells the names of one file.
    const bool linked = e.hasIno && (e.hlnkc || e.nlink > 1);
    EntryFacts f;
    f.name = e.name;
    f.size = e.asize;
    f.alloc = e.dsize;
    f.modified = e.hasMtime ? e.mtime : 0;
    f.kind = (e.notreg && !special) || !e.link.empty() ? EntryKind::Link
             : special                                 ? EntryKind::Special
                                                       : EntryKind::File;
    f.cloud = e.cloud;
    f.device = e.dev;
    f.id = e.ino;
    f.key = identity(e);
    f.names = e.nlink;
    f.maybeNames = f.severalNames = linked;
    // A further name without its identity (ours, where the listing gave none) says itself so.
    f.furtherName = e.furtherName && !linked;
    part_->entry(open_.back(), f, [&] { return childPath(e.name); }, [&]() -> std::string_view {
      if (!e.owner.empty()) return e.owner;
      if (!e.hasUid) return {};
      owner_.assign("S-1-22-1-").append(std::to_string(e.uid));
      return owner_;
    });
    return {};
  }

  Status leaveFolder() override {
    open_.pop_back();
    path_.resize(paths_.back());
    paths_.pop_back();
    part_->close(nullptr);
    return {};
  }

  // Moves everything into the result.
  void finish() {
    part_->done();
    // A file of a stopped scan holds only part of the tree, as the scan itself did.
    r_.Cancelled = stoppedEarly_;
    sink_->finish(r_, false);
  }

 private:
  // A folder's state from the format's words and ours.
  static FolderState stateOf(const Entry& e, std::string_view& reason) {
    if (!e.excluded.empty()) {
      // Another file system or a pattern the other tool left out: a folder not entered.
      if (e.excluded == "otherfs") return FolderState::Link;
      if (e.excluded != "pattern") reason = e.excluded;
      return FolderState::Excluded;
    }
    if (!e.skipped.empty()) {
      if (e.skipped == "link") return FolderState::Link;
      if (e.skipped == "cloud") return FolderState::Cloud;
      if (e.skipped == "cancelled") return FolderState::Cancelled;
      reason = e.skipped;
      return FolderState::Unreadable;
    }
    return e.readError ? FolderState::Unreadable : FolderState::Read;
  }

  // The file's identity for counting it once. A file without a device gets one no disk has, so
  // that its whole inode number tells it (a key without a device is matched as an NTFS file
  // reference, on its low 48 bits).
  static FileKey identity(const Entry& e) {
    constexpr uint64_t noDevice = UINT64_MAX;
    return {e.dev != 0 ? e.dev : noDevice, e.ino};
  }

  const std::string& childPath(std::string_view name) {
    child_.assign(path_);
    platform::appendPath(child_, name);
    return child_;
  }

  std::stop_token stop_;
  const Options& opts_;
  Result& r_;
  Node* root_;
  std::optional<ScanSink> sink_;
  std::optional<ScanSink::Part> part_;
  std::vector<Node*> open_;     // the folders entered, innermost last
  std::vector<size_t> paths_;  // the length of each one's parent's path
  std::string path_, child_, owner_;
  bool stoppedEarly_ = false;
};

Expected<Result> importFile(std::stop_token ctx, const std::string& path, Options opts, const Limits& limits) {
  // Its files may be gone or other files now: they are not hashed.
  opts.Duplicates = false;
  Result r;
  // A file that does not say when it was made: its ages count from now, its time is unknown.
  r.Started = std::chrono::system_clock::now();
  auto mainArena = std::make_unique<Arena>();
  Node* root = mainArena->make<Node>();
  r.arenas.push_back(std::move(mainArena));
  Importer imp(ctx, opts, r, root);
  if (Status st = readFile(path, imp, ctx, limits); !st) return std::unexpected(Error::wrap(path, st.error()));
  imp.finish();
  return r;
}

}  // namespace

Limits fitting(Limits l, uint64_t memory) {
  // What a file can hold before its result fills three quarters of the memory: a bomb is answered
  // "too large" early instead of running the computer out of memory. A folder costs its node and
  // a file its record where files are kept, names aside.
  const uint64_t budget = memory / 4 * 3;
  l.folders = static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(l.folders), budget / bytesPerFolder));
  l.entries = static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(l.entries), budget / bytesPerEntry));
  return l;
}

Expected<Result> importScan(std::stop_token ctx, const std::string& path, Options opts, const Limits& limits) {
  try {
    return importFile(std::move(ctx), path, std::move(opts), fitting(limits, platform::memoryAvailable()));
  } catch (...) {
    return std::unexpected(errorOf(std::current_exception()));
  }
}

}  // namespace fdsa::scanfile
