#include "scan/scanfile/import.h"

#include <algorithm>
#include <chrono>

#include "platform/files.h"
#include "scan/failure.h"
#include "scan/scanfile/reader.h"
#include "scan/scanner.h"

namespace fdsa::scanfile {
namespace {

class Importer : public Consumer {
 public:
  Importer(Scanner& s, Result& r, Arena& arena) : s_(s), r_(r), arena_(arena) {}

  Header head;

  Status header(const Header& h) override {
    head = h;
    using namespace std::chrono;
    if (h.startedMs > 0) r_.Started = system_clock::time_point(milliseconds(h.startedMs));
    else if (h.timestamp > 0) r_.Started = system_clock::time_point(seconds(h.timestamp));
    if (h.elapsedMs >= 0) r_.Elapsed = milliseconds(h.elapsedMs);
    // Ages are counted from when the scan was made, not from today.
    s_.now = duration_cast<seconds>(r_.Started.time_since_epoch()).count();
    r_.FileSystem = h.fileSystem;
    r_.FastScan = h.fastScan;
    r_.Elevated = h.elevated;
    // Files of the other tools mark every file with several names: they are always settled.
    r_.HardLinkCheck = h.progname.starts_with("Ferncove") ? h.hardLinkCheck : true;
    return {};
  }

  Status enterFolder(const Entry& e) override {
    const size_t parentPath = path_.size();
    Node* node;
    if (open_.empty()) {
      node = s_.root;
      node->Name = arena_.copy(e.name);
      r_.RootPath = std::string(e.name);
      path_ = r_.RootPath;
    } else {
      node = arena_.make<Node>();
      node->Name = arena_.copy(e.name);
      node->Parent = open_.back().node;
      kids_.push_back(node);
      platform::appendPath(path_, e.name);
    }
    open_.push_back({node, kids_.size(), parentPath});
    if (!e.excluded.empty()) {
      // Another file system or a pattern the other tool left out: a folder not entered.
      node->Skipped = e.excluded == "otherfs" ? std::string_view("link") : arena_.copy("excluded");
      if (e.excluded == "otherfs") s_.links.fetch_add(1, std::memory_order_relaxed);
    } else if (!e.skipped.empty()) {
      node->Skipped = arena_.copy(e.skipped);
      if (e.readError) error(e.skipped);
    } else if (e.readError) {
      node->Skipped = "unreadable";
      error("unreadable");
    }
    if (node != s_.root) s_.dirs.fetch_add(1, std::memory_order_relaxed);
    return {};
  }

  Status file(const Entry& e) override {
    if (!e.excluded.empty()) return {};
    if (e.notreg || !e.link.empty()) {
      s_.links.fetch_add(1, std::memory_order_relaxed);
      return {};
    }
    Node* node = open_.back().node;
    if (e.hlnkc && e.hasIno && !s_.ids.add(FileKey{e.dev, e.ino}, node, e.asize, e.dsize)) {
      s_.hlFiles.fetch_add(1, std::memory_order_relaxed);
      satInc(s_.hlSize, e.asize);
      return {};
    }
    const int64_t modified = e.hasMtime ? e.mtime : 0;
    node->OwnFiles += 1;
    satInc(node->OwnSize, e.asize);
    satInc(node->OwnAlloc, e.dsize);
    node->Newest = std::max(node->Newest, modified);
    s_.files.fetch_add(1, std::memory_order_relaxed);
    satInc(s_.bytes, e.asize);
    if (e.cloud) {
      s_.cloudFiles.fetch_add(1, std::memory_order_relaxed);
      satInc(s_.cloudSize, e.asize);
    }
    acc_.addFile(e.name, e.asize, e.dsize, modified, s_.now);
    if (s_.top.candidate(e.asize)) s_.top.add(childPath(e.name), e.asize, e.dsize, modified);
    if (s_.opts.Owners) {
      if (!e.owner.empty()) acc_.addOwner(e.owner, e.asize, e.dsize);
      else if (e.hasUid) acc_.addOwner("S-1-22-1-" + std::to_string(e.uid), e.asize, e.dsize);
    }
    return {};
  }

  Status leaveFolder() override {
    const Open o = open_.back();
    open_.pop_back();
    const size_t n = kids_.size() - o.kidsStart;
    if (n > 0) {
      Node** kids = arena_.array<Node*>(n);
      std::copy(kids_.begin() + static_cast<std::ptrdiff_t>(o.kidsStart), kids_.end(), kids);
      o.node->Children = {kids, n};
      kids_.resize(o.kidsStart);
    }
    path_.resize(o.pathStart);
    return {};
  }

  void finish() { s_.mergeAcc(acc_); }

 private:
  struct Open {
    Node* node;
    size_t kidsStart;  // where this folder's children start in kids_
    size_t pathStart;  // the length of the parent's path
  };

  const std::string& childPath(std::string_view name) {
    child_.assign(path_);
    platform::appendPath(child_, name);
    return child_;
  }

  void error(std::string_view reason) {
    s_.errCount.fetch_add(1, std::memory_order_relaxed);
    if (s_.errors.size() < maxErrors) s_.errors.push_back({path_, std::string(reason)});
  }

  Scanner& s_;
  Result& r_;
  Arena& arena_;
  Acc acc_;
  std::vector<Open> open_;
  std::vector<Node*> kids_;  // the children met so far of every open folder, innermost last
  std::string path_, child_;
};

Expected<Result> importFile(std::stop_token ctx, const std::string& path, Options opts, uint64_t cap) {
  if (opts.TopN == 0) opts.TopN = 100;
  if (opts.TopN < 0) opts.TopN = 0;
  Result r;
  r.Started = std::chrono::system_clock::now();  // a file that does not say when it was made
  auto mainArena = std::make_unique<Arena>();
  Node* root = mainArena->make<Node>();
  Scanner s(ctx, std::move(opts), r, root);
  Importer imp(s, r, *mainArena);
  if (Status st = readFile(path, imp, ctx, cap); !st) return std::unexpected(Error::wrap(path, st.error()));
  imp.finish();
  s.ids.apply();
  root->finish();
  r.Root = root;
  s.fill(r);
  r.arenas.push_back(std::move(mainArena));
  return r;
}

}  // namespace

Expected<Result> importScan(std::stop_token ctx, const std::string& path, Options opts, uint64_t unpackCap) {
  try {
    return importFile(std::move(ctx), path, std::move(opts), unpackCap);
  } catch (...) {
    return std::unexpected(errorOf(std::current_exception()));
  }
}

}  // namespace fdsa::scanfile
