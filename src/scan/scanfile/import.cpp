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
    arena_ = &sink_->newArena();
    names_ = &sink_->newArena();
    sink_->startProgress();
    return {};
  }

  Status enterFolder(const Entry& e) override {
    const size_t parentPath = path_.size();
    Node* node;
    if (open_.empty()) {
      node = root_;
      node->Name = arena_->copy(e.name);
      r_.RootPath = std::string(e.name);
      path_ = r_.RootPath;
    } else {
      node = arena_->make<Node>();
      node->Name = arena_->copy(e.name);
      node->Parent = open_.back().node;
      kids_.push_back(node);
      platform::appendPath(path_, e.name);
    }
    open_.push_back({node, kids_.size(), parentPath, files_.size()});
    if (sink_->watched()) sink_->setCurrent(path_);
    if (!e.excluded.empty()) {
      // Another file system or a pattern the other tool left out: a folder not entered.
      const bool mount = e.excluded == "otherfs";
      if (mount) node->Skipped = "link";
      else if (e.excluded == "pattern") node->Skipped = "excluded";
      else node->Skipped = arena_->copy(std::string("excluded: ").append(e.excluded));
      if (mount) part_->links(1);
    } else if (!e.skipped.empty()) {
      node->Skipped = arena_->copy(e.skipped);
      // A stopped export streams what it had not written yet as folders not read.
      if (e.skipped == "cancelled") stoppedEarly_ = true;
      if (e.readError) sink_->error(path_, std::string(e.skipped));
    } else if (e.readError) {
      node->Skipped = "unreadable";
      sink_->error(path_, "unreadable");
    }
    return {};
  }

  Status file(const Entry& e) override {
    if (!e.excluded.empty()) return {};
    const bool keep = opts_.KeepFiles;
    const int64_t modified = e.hasMtime ? e.mtime : 0;
    const uint8_t cloud = e.cloud ? fileCloud : 0;
    // Not regular: a link, unless it says it is a fifo, socket or device (ours by a field, the
    // other tools' by the type in their mode), which the walk counts as a file of its folder.
    const bool special = e.notreg && (e.special || (e.hasMode && (e.mode & 0170000) != 0120000));
    if ((e.notreg && !special) || !e.link.empty()) {
      part_->links(1);
      if (keep) keep_(e.name, e.asize, e.dsize, modified, fileLink | cloud).category = categoryCodeOf(e.name);
      return {};
    }
    Node* node = open_.back().node;
    // Kept files wait in files_ until their folder ends; firstSight finds a record by its name,
    // pinned where it is handed out.
    const size_t at = files_.size();
    if (keep) keep_(e.name, e.asize, e.dsize, modified, special ? cloud | fileSpecial : cloud);
    // Several names by the flag or by the link count (the count makes the flag redundant, and some
    // writers give only the count); either way the inode tells the names of one file.
    const bool linked = e.hasIno && (e.hlnkc || e.nlink > 1);
    if (keep && linked) part_->linkedFile(node, files_.pin(*arena_, at), e.dev, e.ino, e.nlink);
    // A further name without its identity (ours, where the listing gave none) says itself so.
    const bool further = e.furtherName && !linked;
    if (further) part_->otherNames(1, e.asize);
    if (further || (linked && !part_->firstSight(identity(e), node, e.asize, e.dsize, keep ? files_.pin(*arena_, at) : ""))) {
      if (keep) files_[at].flags |= fileHardLink, files_[at].category = categoryCodeOf(e.name);
      return {};
    }
    const FileSeen f{e.name, e.asize, e.dsize, modified, e.cloud};
    const uint8_t category = part_->file(node, f, [&] { return childPath(e.name); });
    if (keep) files_[at].category = category;
    if (opts_.Owners) {
      uint32_t owner = 0;
      if (!e.owner.empty()) owner = part_->owner(e.owner, e.asize, e.dsize);
      else if (e.hasUid) owner = part_->owner("S-1-22-1-" + std::to_string(e.uid), e.asize, e.dsize);
      if (keep) files_[at].owner = owner;
    }
    return {};
  }

  Status leaveFolder() override {
    const Open o = open_.back();
    open_.pop_back();
    const size_t n = kids_.size() - o.kidsStart;
    if (n > 0) {
      Node** kids = arena_->array<Node*>(n);
      std::copy(kids_.begin() + static_cast<std::ptrdiff_t>(o.kidsStart), kids_.end(), kids);
      o.node->Children = {kids, n};
      kids_.resize(o.kidsStart);
    }
    if (files_.size() > o.filesStart) o.node->FileRecs = files_.place(*arena_, *names_, o.filesStart);
    path_.resize(o.pathStart);
    part_->folderDone(nullptr);
    return {};
  }

  // Settles the hard links and moves everything into the result.
  void finish() {
    part_->close();
    sink_->stopProgress();
    sink_->settleLinks();
    root_->finish();
    r_.Root = root_;
    // A file of a stopped scan holds only part of the tree, as the scan itself did.
    r_.Cancelled = sink_->cancelled() || stoppedEarly_;
    sink_->fill(r_);
  }

 private:
  struct Open {
    Node* node;
    size_t kidsStart;  // where this folder's children start in kids_
    size_t pathStart;  // the length of the parent's path
    size_t filesStart;  // where this folder's kept files start in files_
  };

  File& keep_(std::string_view name, int64_t size, int64_t alloc, int64_t modified, uint8_t flags) {
    return files_.push(name, size, alloc, modified, flags);
  }

  // The file's identity for counting it once. A file without a device gets one no disk has, so
  // that its whole inode number tells it (a key without a device is matched as an NTFS file
  // reference, on its low 48 bits).
  static FileKey identity(const Entry& e) {
    constexpr uint64_t noDevice = UINT64_MAX;
    return {e.dev != 0 ? e.dev : noDevice, e.ino};
  }

  std::string childPath(std::string_view name) const {
    std::string p = path_;
    platform::appendPath(p, name);
    return p;
  }

  std::stop_token stop_;
  const Options& opts_;
  Result& r_;
  Node* root_;
  std::optional<ScanSink> sink_;
  std::optional<ScanSink::Part> part_;
  Arena* arena_ = nullptr;
  Arena* names_ = nullptr;  // kept files' names, folder after folder
  std::vector<Open> open_;
  std::vector<Node*> kids_;  // the children met so far of every open folder, innermost last
  FileStack files_;  // the kept files met so far of every open folder, innermost last
  std::string path_;
  bool stoppedEarly_ = false;
};

Expected<Result> importFile(std::stop_token ctx, const std::string& path, Options opts, const Limits& limits) {
  if (opts.TopN == 0) opts.TopN = 100;
  if (opts.TopN < 0) opts.TopN = 0;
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
