/*
 * Holds the sink's rules outside the templates: option defaults, the per-thread Part, and the end
 * of a scan. A nested source opens a folder, delivers into it and closes it, so its folders and
 * kept files collect on stacks and are placed at close. Entries for folders that are not open wait
 * in loose lists until done(), which also merges the part's tally. finish then finishes the tree
 * on a thread of its own while duplicates are searched and statistics filled.
 */
#include "scan/sink.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/process.h"
#include "scan/dupes.h"

namespace fdsa {

Options withDefaults(Options o) {
  // 8 logical processors give 16 workers, while 24 give 48, clamped to 32, and 1 gives 2, raised
  // to 4.
  if (o.Workers <= 0) o.Workers = std::clamp(2 * platform::logicalProcessors(), 4, 32);
  if (o.TopN == 0) o.TopN = 100;
  if (o.TopN < 0) o.TopN = 0;
  if (o.ProgressEvery <= std::chrono::nanoseconds::zero()) o.ProgressEvery = std::chrono::milliseconds(250);
  if (o.DupMinSize <= 0) o.DupMinSize = 1 << 20;
  return o;
}

ScanSink::ScanSink(std::stop_token stop, const Options& o, Result& r, Node* root)
    : stop_(std::move(stop)),
      opts_(withDefaults(o)),
      dedupe_(r.HardLinkCheck),
      root_(root),
      tally_(opts_.TopN, std::chrono::duration_cast<std::chrono::seconds>(r.Started.time_since_epoch()).count()),
      reporter_(opts_.Progress, opts_.ProgressEvery, root, failure_) {}

ScanSink::~ScanSink() = default;

Arena& ScanSink::newArena() {
  std::lock_guard lock(mu_);
  // Parts on different threads call this, hence the lock. Each arena sits behind its own
  // unique_ptr, so the returned reference stays valid as arenas_ grows.
  return *arenas_.emplace_back(std::make_unique<Arena>());
}

void ScanSink::error(std::string path, std::string reason) {
  // The reporter counts every error, while only the first maxErrors are listed.
  reporter_.errorMet();
  std::lock_guard lock(mu_);
  if (errors_.size() < maxErrors) errors_.push_back({std::move(path), std::move(reason)});
}

ScanSink::Part::Part(ScanSink& s, Arena* arena) : s_(s), arena_(arena ? *arena : s.newArena()) {
  if (s.opts_.KeepFiles) names_ = &s.newArena();
}

File& ScanSink::Part::keep(Node* folder, const EntryFacts& e, uint8_t flags) {
  // Only a file of the innermost open folder goes on files_, where close() places it. For any
  // other folder the record is built at once in the arena and kept as loose, with no stack slot to
  // pin.
  if (!open_.empty() && open_.back().node == folder) {
    keptAt_ = files_.size();
    return files_.push(e.name, e.size, e.alloc, e.modified, flags);
  }
  keptAt_ = noKept;
  return looseFiles_.emplace_back(Loose{folder, makeFile(arena_, e.name, e.size, e.alloc, e.modified, flags)}).file;
}

Node* ScanSink::Part::folder(Node* parent, std::string_view name, FolderState st, std::string_view reason) {
  Node* c = arena_.make<Node>();
  c->Name = arena_.copy(name);
  state(c, st, reason);
  if (parent) attach(parent, c);
  return c;
}

void ScanSink::Part::attach(Node* parent, Node* child) {
  child->Parent = parent;
  child->group = parent == s_.root_ ? child : parent->group;
  // As in keep, only a child of the innermost open folder joins kids_; any other waits in
  // looseKids_ for done().
  if (!open_.empty() && open_.back().node == parent) kids_.push_back(child);
  else looseKids_.emplace_back(parent, child);
}

void ScanSink::Part::state(Node* folder, FolderState st, std::string_view reason) {
  folder->State = st;
  if (!reason.empty()) folder->Reason = arena_.copy(reason);
  if (st == FolderState::Link) ++t_.links;
  // Left out by a pattern (a reason names another cause, such as another tool's).
  if (st == FolderState::Excluded && reason.empty()) ++t_.excludedFolders;
}

void ScanSink::Part::unreadable(Node* folder, std::string path, std::string_view reason, bool listed) {
  state(folder, FolderState::Unreadable, reason);
  // With listed false the folder is only marked; an empty reason is listed as "unreadable".
  if (listed) s_.error(std::move(path), reason.empty() ? std::string("unreadable") : std::string(reason));
}

void ScanSink::Part::progress(Node* group, int64_t folders) {
  ProgressCounts& c = s_.reporter_.counts();
  c.files.fetch_add(unshownFiles_, std::memory_order_relaxed);
  satInc(c.bytes, unshownBytes_);
  c.dirs.fetch_add(folders, std::memory_order_relaxed);
  if (group) {
    group->liveFiles.fetch_add(unshownFiles_, std::memory_order_relaxed);
    satInc(group->liveSize, unshownBytes_);
  }
  unshownFiles_ = 0, unshownBytes_ = 0;
}

void ScanSink::Part::close(Node* group) {
  const Open o = open_.back();
  open_.pop_back();
  // kids_ and files_ hold every open folder's entries innermost last, so this folder's run starts
  // at the sizes open() saved. Cutting kids_ back leaves the parent's run intact.
  if (const size_t n = kids_.size() - o.kidsStart; n > 0) {
    Node** kids = arena_.array<Node*>(n);
    std::copy(kids_.begin() + static_cast<std::ptrdiff_t>(o.kidsStart), kids_.end(), kids);
    o.node->Children = {kids, n};
    kids_.resize(o.kidsStart);
  }
  if (files_.size() > o.filesStart) o.node->FileRecs = files_.place(arena_, *names_, o.filesStart);
  progress(group, 1);
}

void ScanSink::Part::foldersRead(int64_t folders) { progress(nullptr, folders); }

void ScanSink::Part::done() {
  // Folders and files delivered to folders never opened: each folder's side by side.
  if (!looseKids_.empty()) {
    // The stable sort groups each parent's folders and keeps their delivery order; each run
    // becomes that parent's Children.
    std::stable_sort(looseKids_.begin(), looseKids_.end(),
                     [](const auto& a, const auto& b) { return std::less<>{}(a.first, b.first); });
    for (size_t i = 0; i < looseKids_.size();) {
      size_t j = i;
      while (j < looseKids_.size() && looseKids_[j].first == looseKids_[i].first) ++j;
      Node** kids = arena_.array<Node*>(j - i);
      for (size_t k = i; k < j; ++k) kids[k - i] = looseKids_[k].second;
      looseKids_[i].first->Children = {kids, j - i};
      i = j;
    }
    // Swapping with an empty vector frees the memory, not only the elements.
    std::vector<std::pair<Node*, Node*>>().swap(looseKids_);
  }
  if (!looseFiles_.empty()) {
    std::sort(looseFiles_.begin(), looseFiles_.end(), [](const Loose& a, const Loose& b) {
      return a.folder != b.folder ? std::less<>{}(a.folder, b.folder) : fileOrder(a.file, b.file);
    });
    for (size_t i = 0; i < looseFiles_.size();) {
      size_t j = i;
      while (j < looseFiles_.size() && looseFiles_[j].folder == looseFiles_[i].folder) ++j;
      File* out = arena_.array<File>(j - i);
      for (size_t k = i; k < j; ++k) out[k - i] = looseFiles_[k].file;
      looseFiles_[i].folder->FileRecs = {out, j - i};
      i = j;
    }
    std::vector<Loose>().swap(looseFiles_);
  }
  s_.tally_.merge(t_);
}

void ScanSink::finish(Result& r, bool timed) {
  // Links are settled and the periodic reporter stopped before the tree goes to the finisher
  // thread.
  links_.apply();
  reporter_.stop();

  // The tree is finished on a thread of its own while the duplicates are searched and the
  // statistics filled: none of the rest reads the tree.
  TaskFailure finishing;
  // finishing and finished are declared before finisher, so if anything below throws, the jthread
  // is joined before they go.
  std::chrono::steady_clock::time_point finished;
  std::jthread finisher([&] {
    finishing.guard([&] { root_->finish(); });
    finished = std::chrono::steady_clock::now();
  });
  r.Root = root_;
  std::vector<dupCand> cands = tally_.takeCandidates();
  if (opts_.Duplicates && !cancelled()) {
    std::function<void(int64_t, int64_t)> hook;
    if (opts_.Progress) hook = [this](int64_t done, int64_t total) { reporter_.hashing(done, total); };
    auto found = findDuplicates(stop_, std::move(cands), r.HardLinkCheck, hook);
    // A search cut short by cancellation has incomplete groups: none are shown.
    if (!cancelled()) r.Dupes = std::make_shared<DupResult>(std::move(found));
  }
  // cands was passed on with std::move; the swap releases whatever it still holds.
  std::vector<dupCand>().swap(cands);

  const auto searched = std::chrono::steady_clock::now();
  r.Cancelled = r.Cancelled || cancelled();
  tally_.fill(r, opts_);
  r.Errors = std::move(errors_);
  r.ErrorCount = reporter_.errors();
  {
    std::lock_guard lock(mu_);
    for (auto& a : arenas_) r.arenas.push_back(std::move(a));
    arenas_.clear();
  }
  // The join comes before the rethrow and before finished is read, since the finisher writes both.
  finisher.join();
  finishing.rethrow();
  // The elapsed time runs to whichever ended later: the tree's finish or the duplicate search.
  if (timed) r.Elapsed = std::max(finished, searched) - reporter_.started();
}

}  // namespace fdsa
