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
  // What one task owns: its listing buffer, its part of the sink, its arena and reused lists.
  // Kept off the cache lines of the other tasks, whose counters change with every file.
  struct alignas(64) Task {
    explicit Task(ScanSink& s)
        : part(s), arena(s.newArena()), buffer(std::make_unique_for_overwrite<std::byte[]>(platform::listBufferSize)) {}
    ScanSink::Part part;
    Arena& arena;
    std::unique_ptr<std::byte[]> buffer;  // the listing writes it before it is read: not cleared
    std::vector<Work> subs;   // sub-folders of the folder just read
    std::vector<Node*> kids;  // all sub-folder nodes of that folder
    std::string childPath;
    FolderFiles files;        // the kept files of that folder
    Exclusions::Scope scope;  // the exclusions that apply in that folder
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
        failure.guard([&] { t.part.close(); });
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
  if (sink_.cancelled()) {
    node->Skipped = "cancelled";
    return;
  }
  if (sink_.failure().failed()) return;  // the scan fails; nothing more is read
  if (sink_.watched()) sink_.setCurrent(path);

  t.kids.clear();
  t.files.clear();
  const bool isRoot = node == root_;
  // What every entry asks, read once per folder.
  const bool keep = opts_.KeepFiles;
  const bool owners = opts_.Owners;
  const bool dups = opts_.Duplicates;
  const int64_t dupMin = opts_.DupMinSize;
  const bool dedupe = sink_.hardLinkCheck();
  ScanSink::Part& part = t.part;

  auto childPath = [&](std::string_view name) -> const std::string& {
    t.childPath.assign(path);
    platform::appendPath(t.childPath, name);
    return t.childPath;
  };

  // Exclusions: an entry a pattern matches is left out. A folder stays a node marked "excluded"
  // and is not read; a file is not counted.
  const Exclusions* excl = opts_.Exclude && !opts_.Exclude->empty() ? opts_.Exclude.get() : nullptr;
  if (excl) excl->enter(std::string_view(path).substr(root_->Name.size()), platform::pathSeparator(), t.scope);

  auto onEntry = [&](Entry& e) {
    const bool out = excl && excl->match(t.scope, e.name, e.isDir()) >= 0;
    if (out) part.excluded(e.isDir());
    if (e.isDir()) {
      Node* c = t.arena.make<Node>();
      c->Name = t.arena.copy(e.name);
      c->Parent = node;
      c->group = isRoot ? c : node->group;
      t.kids.push_back(c);
      if (out) {
        c->Skipped = "excluded";
      } else if (e.isLink()) {
        c->Skipped = "link";
        part.links(1);
      } else if (e.attrs & platform::attrRecallOnOpen) {
        c->Skipped = "cloud";
      } else {
        t.subs.push_back({c, childPath(e.name), e.device, w.depth + 1});
      }
      return;
    }
    if (out) return;
    const int64_t modified = unixSeconds(e.mtime);
    const uint8_t cloud = e.isCloudOnly() ? fileCloud : 0;
    if (e.isLink()) {
      part.links(1);
      if (keep) t.files.add(t.arena, e.name, e.size, e.alloc, modified, fileLink | cloud).category = categoryCodeOf(e.name);
      return;
    }
    if (dups && e.size >= dupMin && !e.isCloudOnly())
      part.duplicateCandidate(childPath(e.name), e.size, e.fileID, e.device);
    if (e.needsRealAlloc()) e.alloc = platform::realAlloc(childPath(e.name), e.alloc);
    const uint8_t kind = e.isSpecial() ? fileSpecial : 0;
    File* kept = keep ? &t.files.add(t.arena, e.name, e.size, e.alloc, modified, cloud | kind) : nullptr;
    if (kept && e.linkCount > 1) part.linkedFile(node, kept->Name(), e.device, e.fileID, e.linkCount);
    if (dedupe && e.mayHaveOtherNames() &&
        !part.firstSight(FileKey{e.device, e.fileID}, node, e.size, e.alloc,
                         kept ? kept->Name() : std::string_view{}, w.depth)) {
      if (kept) kept->flags |= fileHardLink, kept->category = categoryCodeOf(e.name);
      return;
    }
    const uint8_t category =
        part.file(node, {e.name, e.size, e.alloc, modified, e.isCloudOnly()}, [&] { return childPath(e.name); });
    if (kept) kept->category = category;
    if (owners && !(e.attrs & platform::attrRecallOnOpen)) {
      const uint32_t owner = part.owner(platform::ownerSID(childPath(e.name), e), e.size, e.alloc);
      if (kept) kept->owner = owner;
    }
  };

  Status listed = platform::listDir(path, {t.buffer.get(), platform::listBufferSize}, onEntry,
                                    {.followLink = isRoot, .device = w.device});

  node->FileRecs = t.files.place(t.arena);
  if (!t.kids.empty()) {
    Node** kids = t.arena.array<Node*>(t.kids.size());
    std::copy(t.kids.begin(), t.kids.end(), kids);
    node->Children = {kids, t.kids.size()};
  }
  part.folderDone(isRoot ? root_ : node->group);
  if (isRoot) sink_.groupsKnown(node->Children);
  if (!listed) {
    std::string reason = platform::friendlyErr(listed.error());
    node->Skipped = t.arena.copy(reason);
    sink_.error(path, std::move(reason));
  }
}

}  // namespace

void walkTree(ScanSink& sink) { Walker(sink).run(); }

}  // namespace fdsa
