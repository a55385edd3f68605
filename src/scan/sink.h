#pragma once
// Where every source of a scan (the folder walker, the NTFS file table, a scan file) delivers what
// it reads. A source only translates its input into folders and entries with their facts; the sink
// decides everything about them: it places the tree's nodes and kept files, counts links and never
// follows them, counts a file with several names once, tells an entry's category and owner, picks
// the duplicate candidates and the largest files. Its concerns sit apart: the statistics in Tally,
// the progress in Reporter, the tree and the rules here. One finish ends every source.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/saturate.h"
#include "scan/category.h"
#include "scan/failure.h"
#include "scan/hardlinks.h"
#include "scan/model.h"
#include "scan/reporter.h"
#include "scan/tally.h"

namespace fdsa {

// The options with their defaults filled in: the one place that says them.
Options withDefaults(Options o);

// What an entry of a folder that is not a folder is.
enum class EntryKind : uint8_t {
  File,
  Special,  // a fifo, socket or device: a file of its folder
  Link,     // a symbolic link, junction or other name surrogate: counted as a link, never followed
};

// What a source knows of one entry that is not a folder.
struct EntryFacts {
  std::string_view name;
  int64_t size = 0;
  int64_t alloc = 0;
  int64_t modified = 0;  // Unix seconds, 0 when unknown
  EntryKind kind = EntryKind::File;
  bool cloud = false;    // online-only: its data is not on this disk
  // The file's identity (a duplicate candidate's, a kept file's with several names) and the key
  // that tells its names apart from other files'.
  uint64_t device = 0;
  uint64_t id = 0;
  FileKey key;
  uint32_t names = 0;          // its number of names; 0 when unknown
  bool maybeNames = false;     // it may have other names: counted once by its key
  bool severalNames = false;   // it is known to have several: a kept record keeps its identity
  bool furtherName = false;    // a further name of a file counted elsewhere, its key unknown
};

// A source's answer where an owner is not known (the file table has none).
inline std::string_view noOwner() { return {}; }

inline constexpr size_t maxErrors = 500;

class ScanSink {
 public:
  // `r` receives the scan's start time first: ages count from it.
  ScanSink(std::stop_token stop, const Options& o, Result& r, Node* root);
  ~ScanSink();
  ScanSink(const ScanSink&) = delete;
  ScanSink& operator=(const ScanSink&) = delete;

  const Options& options() const { return opts_; }
  Node* root() const { return root_; }
  bool cancelled() const { return stop_.stop_requested(); }
  const std::stop_token& stopToken() const { return stop_; }
  // What the sources' tasks throw; the source stops and the scan fails with it.
  TaskFailure& failure() { return failure_; }

  // An arena for a source's nodes and names; it goes to the result with the tree.
  Arena& newArena();

  // What one thread of a source gathers without locks; handed over by done(). A nested source
  // (the walk, a scan file) opens a folder, delivers its folders and entries, and closes it; one
  // that meets folders and entries in any order (the file table) delivers them to any folder,
  // and its folders' contents are placed by done().
  class Part {
   public:
    explicit Part(ScanSink& s, Arena* arena = nullptr);
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    Arena& arena() { return arena_; }

    // Begins `folder`'s contents. `depth` (folders that hold it), when known, spares climbs.
    void open(Node* folder, uint32_t depth = LinkSet::depthUnknown) {
      open_.push_back({folder, depth, kids_.size(), files_.size()});
    }
    // Places the open folder's folders and kept files, and shows its files in progress and in the
    // live view under `group` (a folder directly in the root, or the root) when it is given.
    void close(Node* group);

    // A folder named `name` in `parent` (null: placed later with attach) in `state`; a link
    // folder counts as a link. Answers its node; a source reads it only when it is Read.
    Node* folder(Node* parent, std::string_view name, FolderState state, std::string_view reason = {});
    void attach(Node* parent, Node* child);
    // A folder that was not read, or only partly: why, and its path for the list of errors when
    // the error is to be listed.
    void state(Node* folder, FolderState state, std::string_view reason = {});
    void unreadable(Node* folder, std::string path, std::string_view reason, bool listed = true);

    // An entry of `folder`. `path()` gives its full path and is asked only when needed (a
    // duplicate candidate, a largest file); `owner()` its owner's SID text, empty when unknown,
    // asked only for a counted file when owners are wanted.
    template <class PathFn, class OwnerFn>
    void entry(Node* folder, const EntryFacts& e, PathFn&& path, OwnerFn&& owner);
    // A file whose names are all known at once: each name with its folder. `path(place)` as above.
    template <class PathFn>
    void entry(std::span<const NamePlace> names, EntryFacts e, PathFn&& path);

    // `folders` folders read that no close() counted (a source that is not nested).
    void foldersRead(int64_t folders);
    // A file an exclusion pattern left out: not counted. (Folders left out have their state.)
    void excludedFile() { ++t_.excludedFiles; }
    // Hands over the statistics and lists, and places what was delivered to folders not opened.
    void done();

   private:
    struct Open {
      Node* node;
      uint32_t depth;
      size_t kidsStart, filesStart;
    };
    struct Loose {
      Node* folder;
      File file;
    };
    File& keep(Node* folder, const EntryFacts& e, uint8_t flags);
    // The name of the record keep() just answered, where it stays: handed out before its folder
    // closes, it is pinned (copied for good) rather than left to move into the folder's run.
    std::string_view keptName(File& kept) { return keptAt_ != noKept ? files_.pin(arena_, keptAt_) : kept.Name(); }
    // Counts a file in `folder`; answers its categoryCode.
    template <class PathFn>
    uint8_t count(Node* folder, const EntryFacts& e, PathFn&& path);
    void progress(Node* group, int64_t folders);

    ScanSink& s_;
    Arena& arena_;
    TallyPart t_;
    std::vector<Open> open_;
    std::vector<Node*> kids_;   // the folders of every open folder, innermost last
    FileStack files_;           // the kept files of every open folder, innermost last
    Arena* names_ = nullptr;    // kept files' names, each folder's side by side
    static constexpr size_t noKept = SIZE_MAX;
    size_t keptAt_ = noKept;    // where in files_ the record keep() answered last lies
    std::vector<std::pair<Node*, Node*>> looseKids_;  // parent, folder: of folders not opened
    std::vector<Loose> looseFiles_;
    int64_t unshownFiles_ = 0, unshownBytes_ = 0;  // counted since the last close
  };

  // A folder's listing error that no Part reports (the root's, a phase's).
  void error(std::string path, std::string reason);
  // The folder being read, or the phase, for the progress text.
  void setCurrent(std::string_view text) { reporter_.setCurrent(text); }
  std::string current() const { return reporter_.current(); }
  // Whether progress is watched, so that a source keeps the current folder only then.
  bool watched() const { return reporter_.watched(); }
  // The folders directly in the root, whose live sizes progress shows.
  void groupsKnown(std::span<Node*> groups) { reporter_.groupsKnown(groups); }
  // Until endEstimate, progress shows the returned counters instead of the counted files: a
  // source that counts only at its end (the file table) shows there what it has read so far.
  ProgressCounts& beginEstimate() { return reporter_.beginEstimate(); }
  void endEstimate() { reporter_.endEstimate(); }

  // The periodic progress reporter (when there is a callback); finish ends it, and so does
  // destroying the sink, on every way out.
  void startProgress() { reporter_.start(); }
  void stopProgress() { reporter_.stop(); }
  Progress progress() const { return reporter_.progress(); }

  // The duplicate candidates gathered so far; finish searches those left.
  std::vector<dupCand> takeCandidates() { return tally_.takeCandidates(); }

  // Ends the scan, whatever its source: links settled, progress ended, the tree finished (totals
  // rolled up, children ordered), duplicates searched when asked and not cancelled, statistics
  // filled. `timed`: the elapsed time is this run's (a scan file brings its own).
  void finish(Result& r, bool timed);

 private:
  std::stop_token stop_;
  Options opts_;
  bool dedupe_;  // whether files with several names are settled by their key
  Node* root_;
  TaskFailure failure_;
  LinkSet links_;
  Tally tally_;

  std::mutex mu_;  // guards the errors and the arenas
  std::vector<ScanError> errors_;
  std::vector<std::unique_ptr<Arena>> arenas_;

  Reporter reporter_;  // last: its thread stops before anything it reads goes
};

template <class PathFn>
uint8_t ScanSink::Part::count(Node* folder, const EntryFacts& e, PathFn&& path) {
  folder->OwnFiles += 1;
  satInc(folder->OwnSize, e.size);
  satInc(folder->OwnAlloc, e.alloc);
  if (e.modified > folder->Newest) folder->Newest = e.modified;
  ++unshownFiles_;
  satInc(unshownBytes_, e.size);
  if (e.cloud) {
    ++t_.cloudFiles;
    satInc(t_.cloudSize, e.size);
  }
  const uint8_t category = t_.acc.addFile(e.name, e.size, e.alloc, e.modified, s_.tally_.now());
  if (s_.tally_.top().candidate(e.size)) s_.tally_.top().add(std::string(path()), e.size, e.alloc, e.modified);
  return category;
}

template <class PathFn, class OwnerFn>
void ScanSink::Part::entry(Node* folder, const EntryFacts& e, PathFn&& path, OwnerFn&& owner) {
  const Options& o = s_.opts_;
  const uint8_t cloud = e.cloud ? fileCloud : 0;
  // Links: counted, never followed, never a file of their folder.
  if (e.kind == EntryKind::Link) {
    ++t_.links;
    if (o.KeepFiles) keep(folder, e, fileLink | cloud).category = categoryCodeOf(e.name);
    return;
  }
  File* kept = o.KeepFiles ? &keep(folder, e, e.kind == EntryKind::Special ? cloud | fileSpecial : cloud) : nullptr;
  // Every name of a file whose data is on this disk may be a duplicate.
  if (o.Duplicates && e.size >= o.DupMinSize && !e.cloud) t_.cands.push_back({std::string(path()), e.size, e.id, e.device});
  if (kept && e.severalNames) t_.linked.push_back({folder, keptName(*kept), e.device, e.id, e.names});
  // Several names: counted once, the others as further names.
  bool further = e.furtherName;
  if (further) {
    ++t_.hlFiles;
    t_.hlSize = satAdd(t_.hlSize, e.size);
  } else if (s_.dedupe_ && e.maybeNames) {
    const uint32_t depth = !open_.empty() && open_.back().node == folder ? open_.back().depth : LinkSet::depthUnknown;
    if (!s_.links_.add(e.key, folder, e.size, e.alloc, kept ? keptName(*kept) : std::string_view{}, depth)) {
      further = true;
      ++t_.hlFiles;
      t_.hlSize = satAdd(t_.hlSize, e.size);
    }
  }
  if (further) {
    if (kept) kept->flags |= fileHardLink, kept->category = categoryCodeOf(e.name);
    return;
  }
  const uint8_t category = count(folder, e, path);
  if (kept) kept->category = category;
  if (o.Owners) {
    const auto sid = owner();
    const std::string_view text(sid);
    if (!text.empty()) {
      t_.acc.addOwner(text, e.size, e.alloc);
      if (kept) kept->owner = s_.tally_.fileOwners().index(text, t_.ownerCache);
    }
  }
}

template <class PathFn>
void ScanSink::Part::entry(std::span<const NamePlace> names, EntryFacts e, PathFn&& path) {
  const size_t counted = names.size() > 1 && e.kind != EntryKind::Link ? countedName(names) : 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const NamePlace& p = names[i];
    e.name = p.name;
    e.furtherName = i != counted && e.kind != EntryKind::Link;
    entry(p.folder, e, [&] { return path(p); }, noOwner);
  }
}

}  // namespace fdsa
