#include "scan/walker.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "scan/exclude.h"
#include "base/ticks.h"

namespace fdsa {

namespace {

using platform::Entry;

struct Work {
  Node* n;
  std::string path;
  uint64_t device = 0;  // as the parent's listing gave it
  uint32_t depth = 0;   // folders that hold it
};

class Walker {
 public:
  explicit Walker(ScanSink& sink) : sink_(sink), opts_(sink.options()), root_(sink.root()) {
    stack_.push_back({root_, std::string(root_->Name), 0, LinkSet::depthOf(root_)});
  }

  void run() {
    std::vector<std::unique_ptr<Task>> tasks;
    for (int i = 0; i < opts_.Workers; ++i) tasks.push_back(std::make_unique<Task>(sink_));
    {
      std::vector<std::jthread> pool;
      pool.reserve(tasks.size());
      for (auto& t : tasks) pool.emplace_back([this, &t] { worker(*t); });
    }
    sink_.failure().rethrow();
  }

 private:
  // What one task owns: its listing buffer, its part of the sink and reused lists.
  // Kept off the cache lines of the other tasks, whose counters change with every file.
  struct alignas(64) Task {
    explicit Task(ScanSink& s)
        : part(s), buffer(std::make_unique_for_overwrite<std::byte[]>(platform::listBufferSize)) {}
    ScanSink::Part part;
    std::unique_ptr<std::byte[]> buffer;  // the listing writes it before it is read: not cleared
    std::vector<Work> subs;   // sub-folders of the folder just read
    std::string childPath;
    Exclusions::Scope scope;  // the exclusions that apply in the folder being read
  };

  void worker(Task& t);
  void readDir(const Work& w, Task& t);

  ScanSink& sink_;
  const Options& opts_;
  Node* root_;

  // The shared stack changes hands with every folder: on a line of its own, so that reading
  // the fields above (with every entry) does not wait for the other task's last lock.
  alignas(64) std::mutex mu_;
  std::condition_variable cond_;
  std::vector<Work> stack_;
  int64_t pending_ = 1;
};

void Walker::worker(Task& t) {
  TaskFailure& failure = sink_.failure();
  std::unique_lock lock(mu_);
  for (;;) {
    while (stack_.empty()) {
      if (pending_ == 0) {
        lock.unlock();
        failure.guard([&] { t.part.done(); });
        return;
      }
      cond_.wait(lock);
    }
    Work w = std::move(stack_.back());
    stack_.pop_back();
    lock.unlock();

    t.subs.clear();
    // A throw must not end the task: the folder still counts as done, so that the pool drains.
    if (!failure.guard([&] { readDir(w, t); })) t.subs.clear();

    lock.lock();
    int64_t pushed = 0;
    failure.guard([&] {
      for (auto& s : t.subs) {
        stack_.push_back(std::move(s));
        ++pushed;
      }
    });
    pending_ += pushed - 1;
    if (pending_ == 0 || pushed > 0) cond_.notify_all();
  }
}

void Walker::readDir(const Work& w, Task& t) {
  Node* node = w.n;
  const std::string& path = w.path;
  ScanSink::Part& part = t.part;
  if (sink_.cancelled()) {
    part.state(node, FolderState::Cancelled);
    return;
  }
  if (sink_.failure().failed()) return;  // the scan fails; nothing more is read
  if (sink_.watched()) sink_.setCurrent(path);

  const bool isRoot = node == root_;
  const bool owners = opts_.Owners;

  auto childPath = [&](std::string_view name) -> const std::string& {
    t.childPath.assign(path);
    platform::appendPath(t.childPath, name);
    return t.childPath;
  };

  // Exclusions: an entry a pattern matches is left out. A folder stays a node marked excluded
  // and is not read; a file is not counted.
  const Exclusions* excl = opts_.Exclude && !opts_.Exclude->empty() ? opts_.Exclude.get() : nullptr;
  if (excl) excl->enter(std::string_view(path).substr(root_->Name.size()), platform::pathSeparator(), t.scope);

  // Each entry as the listing gives it; the sink decides what it counts as.
  auto onEntry = [&](Entry& e) {
    const bool out = excl && excl->match(t.scope, e.name, e.isDir()) >= 0;
    if (e.isDir()) {
      const FolderState state = out ? FolderState::Excluded
                                : e.isLink()                              ? FolderState::Link
                                : (e.attrs & platform::attrRecallOnOpen) ? FolderState::Cloud
                                                                         : FolderState::Read;
      Node* c = part.folder(node, e.name, state);
      if (state == FolderState::Read) t.subs.push_back({c, childPath(e.name), e.device, w.depth + 1});
      return;
    }
    if (out) return part.excludedFile();
    if (!e.isLink() && e.needsRealAlloc()) e.alloc = platform::realAlloc(childPath(e.name), e.alloc);
    EntryFacts f;
    f.name = e.name;
    f.size = e.size;
    f.alloc = e.alloc;
    f.modified = unixSeconds(e.mtime);
    f.kind = e.isLink() ? EntryKind::Link : e.isSpecial() ? EntryKind::Special : EntryKind::File;
    f.cloud = e.isCloudOnly();
    f.device = e.device;
    f.id = e.fileID;
    f.key = {e.device, e.fileID};
    f.names = e.linkCount;
    f.maybeNames = e.mayHaveOtherNames();
    f.severalNames = e.linkCount > 1;
    part.entry(node, f, [&]() -> const std::string& { return childPath(e.name); },
               [&]() -> std::string {
                 // An online-only file's owner is not asked: asking would fetch it.
                 if (!owners || (e.attrs & platform::attrRecallOnOpen)) return {};
                 return platform::ownerSID(childPath(e.name), e);
               });
  };

  part.open(node, w.depth);
  Status listed = platform::listDir(path, {t.buffer.get(), platform::listBufferSize}, onEntry,
                                    {.followLink = isRoot, .device = w.device});
  part.close(isRoot ? root_ : node->group);
  if (isRoot) sink_.groupsKnown(node->Children);
  if (!listed) part.unreadable(node, path, platform::friendlyErr(listed.error()));
}

}  // namespace

void walkTree(ScanSink& sink) { Walker(sink).run(); }

}  // namespace fdsa
