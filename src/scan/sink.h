#pragma once
// Where every source of a scan (the folder walker, the NTFS file table) delivers what it finds:
// counted files, links, further names of hard-linked files, duplicate candidates, unreadable
// folders and progress. The sink keeps the counters, statistics and largest files, reports
// progress while the source runs, and moves it all into the result at the end. A source only
// calls the sink; it never touches the result's lists.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/arena.h"
#include "base/saturate.h"
#include "scan/failure.h"
#include "scan/hardlinks.h"
#include "scan/model.h"
#include "scan/progress.h"
#include "scan/topfiles.h"

namespace fdsa {

// One file as a source counts it.
struct FileSeen {
  std::string_view name;
  int64_t size = 0;
  int64_t alloc = 0;
  int64_t modified = 0;  // Unix seconds, 0 when unknown
  bool cloudOnly = false;
};

// The progress counters a source shows while it runs.
struct ProgressCounts {
  std::atomic<int64_t> files{0}, dirs{0}, bytes{0};
};

inline constexpr size_t maxErrors = 500;

class ScanSink {
 public:
  ScanSink(std::stop_token stop, const Options& o, Result& r, Node* root);
  ~ScanSink();
  ScanSink(const ScanSink&) = delete;
  ScanSink& operator=(const ScanSink&) = delete;

  const Options& options() const { return opts_; }
  Node* root() const { return root_; }
  bool cancelled() const { return stop_.stop_requested(); }
  const std::stop_token& stopToken() const { return stop_; }
  // Whether files with several names must be settled through firstSight.
  bool hardLinkCheck() const { return dedupe_; }
  // What the sources' tasks throw; the source stops and the scan fails with it.
  TaskFailure& failure() { return failure_; }

  // An arena for a source's nodes and names; it goes to the result with the tree.
  Arena& newArena();

  // What one thread of a source gathers without locks; handed over by close().
  class Part {
   public:
    explicit Part(ScanSink& s) : s_(s) {}
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // A file counted in `folder`. `path()` gives its full path; it is asked only for a file that
    // enters the largest files. Answers the file's categoryCode.
    template <class PathFn>
    uint8_t file(Node* folder, const FileSeen& f, PathFn&& path) {
      folder->OwnFiles += 1;
      satInc(folder->OwnSize, f.size);
      satInc(folder->OwnAlloc, f.alloc);
      if (f.modified > folder->Newest) folder->Newest = f.modified;
      ++files_;
      satInc(bytes_, f.size);
      if (f.cloudOnly) {
        ++cloudFiles_;
        satInc(cloudSize_, f.size);
      }
      const uint8_t category = acc_.addFile(f.name, f.size, f.alloc, f.modified, s_.now_);
      if (s_.top_.candidate(f.size)) s_.top_.add(path(), f.size, f.alloc, f.modified);
      return category;
    }
    // The owner of a file just counted, by SID text; answers its number among kept files' owners
    // when files are kept, else 0.
    uint32_t owner(std::string_view sid, int64_t size, int64_t alloc) {
      acc_.addOwner(sid, size, alloc);
      return s_.opts_.KeepFiles ? s_.fileOwners_.index(sid, ownerCache_) : 0;
    }
    // Hard links: true on the first sight of the file (count it in `folder`), false when one of
    // its names was met already; that name is then counted as a further name. `name`, when the
    // file is kept, finds its record if the name that counts changes.
    bool firstSight(FileKey key, Node* folder, int64_t size, int64_t alloc, std::string_view name = {},
                    uint32_t depth = LinkSet::depthUnknown) {
      if (s_.links_.add(key, folder, size, alloc, name, depth)) return true;
      otherNames(1, size);
      return false;
    }
    // `count` further names of a file counted once elsewhere.
    void otherNames(int64_t count, int64_t size) {
      hlFiles_ += count;
      hlSize_ = satAdd(hlSize_, satMul(size, count));
    }
    // A kept file of `folder` with several names, by its identity: scan files record it.
    void linkedFile(const Node* folder, std::string_view keptName, uint64_t device, uint64_t id, uint32_t names) {
      linked_.push_back({folder, keptName, device, id, names});
    }
    // Symbolic links, junctions and mount points met (never followed).
    void links(int64_t count) { links_ += count; }
    // An entry an exclusion pattern left out: a folder not read, or a file not counted.
    void excluded(bool folder) { ++(folder ? exFolders_ : exFiles_); }
    void duplicateCandidate(std::string path, int64_t size, uint64_t fileID, uint64_t device) {
      cands_.push_back({std::move(path), size, fileID, device});
    }
    // `folders` folders are read: the files counted since the last call show in progress, and in
    // the live view under `group` (a folder directly in the root, or the root) when it is given.
    void folderDone(Node* group, int64_t folders = 1);
    // Hands over the statistics and lists; the part may be used again afterwards.
    void close();

   private:
    ScanSink& s_;
    Acc acc_;
    StringMap<uint32_t> ownerCache_;  // fileOwners_' numbers this part has met
    std::vector<dupCand> cands_;
    std::vector<LinkedFile> linked_;
    int64_t files_ = 0, bytes_ = 0;  // since the last folderDone
    int64_t cloudFiles_ = 0, cloudSize_ = 0, hlFiles_ = 0, hlSize_ = 0, links_ = 0;
    int64_t exFolders_ = 0, exFiles_ = 0;
  };

  // A folder that could not be read (or, on the root, what the source had to leave out).
  void error(std::string path, std::string reason);
  // The folder being read, or the phase, for the progress text.
  void setCurrent(std::string_view text);
  std::string current() const;
  // Whether progress is watched, so that a source keeps the current folder only then.
  bool watched() const { return static_cast<bool>(opts_.Progress); }
  // The folders directly in the root, whose live sizes progress shows.
  void groupsKnown(std::span<Node*> groups);
  // Until endEstimate, progress shows the returned counters instead of the counted files: a
  // source that counts only at its end (the file table) shows there what it has read so far.
  ProgressCounts& beginEstimate();
  void endEstimate() { estimating_.store(false, std::memory_order_release); }

  // The periodic progress reporter (when there is a callback). stopProgress ends it and sends
  // the last record; destroying the sink ends it too, on every way out.
  void startProgress();
  void stopProgress();
  // The duplicate search's progress.
  void reportHashing(int64_t done, int64_t total);

  // The candidates gathered for the duplicate search.
  std::vector<dupCand> takeCandidates() { return std::move(cands_); }
  // Settles the hard links: call once the source has ended.
  void settleLinks() { links_.apply(); }
  // Moves statistics, counters, lists and arenas into the result.
  void fill(Result& r);

  std::chrono::steady_clock::time_point started() const { return startedClock_; }
  // The progress record as the reporter would send it now.
  Progress progress() const;

 private:
  std::vector<LiveFolder> live() const;

  std::stop_token stop_;
  Options opts_;
  int64_t now_;
  bool dedupe_;
  Node* root_;
  std::chrono::steady_clock::time_point startedClock_;
  TaskFailure failure_;
  LinkSet links_;
  TopFiles top_;
  FileOwnerTable fileOwners_;  // when files are kept with their owners

  ProgressCounts counts_, estimate_;
  std::atomic<bool> estimating_{false};
  std::atomic<int64_t> errCount_{0};
  std::span<Node*> groups_;
  std::atomic<bool> groupsReady_{false};
  mutable std::mutex currentMu_;
  std::string current_;

  std::mutex mu_;  // guards what parts hand over, the errors and the arenas
  Acc totals_;
  std::vector<dupCand> cands_;
  std::vector<LinkedFile> linked_;
  std::vector<ScanError> errors_;
  int64_t cloudFiles_ = 0, cloudSize_ = 0, hlFiles_ = 0, hlSize_ = 0, linkCount_ = 0;
  ExclusionCount excluded_;
  std::vector<std::unique_ptr<Arena>> arenas_;

  std::mutex repMu_;
  std::condition_variable_any repCv_;
  std::jthread reporter_;  // last: stopped and joined before anything it reads goes
};

}  // namespace fdsa
