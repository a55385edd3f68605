/*
 * Runs a parallel folder walk. walk starts opts.Workers threads that share a stack of folders
 * under mu; each thread pops a folder, lists it in readDir and pushes back its sub-folders. Every
 * thread has its own Task with an arena, statistics and reused buffers, so entries are counted
 * without locks. Shared counters are atomics, and the lists sit under errMu. A reporter thread may
 * sample the counters meanwhile, and fill turns the merged statistics into the Result's sorted
 * tables.
 */
#include "scan/scanner.h"

#include <algorithm>
#include <thread>

namespace fdsa {

using platform::Entry;

namespace {
constexpr int64_t unixEpochIn1601Seconds = 11644473600;

// Ticks are 100-nanosecond units since 1601, and removing the 1601-to-1970 seconds gives Unix
// seconds: 116444736000000000 ticks become 11644473600 s, then 0. Zero or negative ticks give 0.
int64_t unixSeconds(int64_t ticks1601) {
  return ticks1601 > 0 ? ticks1601 / 10000000 - unixEpochIn1601Seconds : 0;
}
}  // namespace

// What one walker task owns: its listing buffer, statistics, arena and reused lists.
struct Scanner::Task {
  explicit Task(Arena& a) : arena(a), buffer(platform::listBufferSize) {}
  Arena& arena;
  std::vector<std::byte> buffer;
  Acc acc;
  std::vector<Work> subs;      // sub-folders of the folder just read
  std::vector<Node*> kids;     // all sub-folder nodes of that folder
  std::vector<dupCand> cands;  // its duplicate candidates
  std::string childPath;
  FolderFiles files;               // the kept files of that folder
  StringMap<uint32_t> ownerCache;  // fileOwners' numbers this task has met
};

Scanner::Scanner(std::stop_token c, Options o, Result& r, Node* rootNode)
    : ctx(std::move(c)),
      opts(std::move(o)),
      now(std::chrono::duration_cast<std::chrono::seconds>(r.Started.time_since_epoch()).count()),
      dedupe(r.HardLinkCheck),
      top(opts.TopN),
      root(rootNode),
      startedClock(std::chrono::steady_clock::now()) {
  // The root is the single folder that pending = 1 counts.
  stack.push_back({root, std::string(root->Name)});
}

void Scanner::walk() {
  std::vector<std::unique_ptr<Task>> tasks;
  for (int i = 0; i < opts.Workers; ++i) {
    arenas.push_back(std::make_unique<Arena>());
    tasks.push_back(std::make_unique<Task>(*arenas.back()));
  }
  {
    // The pool lives in this block, so all its jthreads are joined before a failure is rethrown or
    // the hard links are applied.
    std::vector<std::jthread> pool;
    pool.reserve(tasks.size());
    for (auto& t : tasks) pool.emplace_back([this, &t] { worker(*t); });
  }
  failure.rethrow();
  ids.apply();
}

void Scanner::worker(Task& t) {
  std::unique_lock lock(mu);
  for (;;) {
    while (stack.empty()) {
      // An empty stack with nothing pending means every folder is read, so the task merges its
      // statistics and ends. While folders are still pending, another task may yet push
      // sub-folders, so this one waits.
      if (pending == 0) {
        lock.unlock();
        failure.guard([&] { mergeAcc(t.acc); });
        return;
      }
      cond.wait(lock);
    }
    Work w = std::move(stack.back());
    stack.pop_back();
    lock.unlock();

    t.subs.clear();
    // A throw must not end the task: the folder still counts as done, so that the pool drains.
    if (!failure.guard([&] { readDir(w, t); })) t.subs.clear();

    lock.lock();
    int64_t pushed = 0;
    failure.guard([&] {
      for (auto& s : t.subs) {
        stack.push_back(std::move(s));
        ++pushed;
      }
    });
    // The folder just read leaves the count and its pushed sub-folders join it: reading a root
    // with three sub-folders takes pending from 1 to 3.
    pending += pushed - 1;
    // Waiters wake on new work, or when the walk is over so that each of them can return.
    if (pending == 0 || pushed > 0) cond.notify_all();
  }
}

void Scanner::readDir(const Work& w, Task& t) {
  Node* node = w.n;
  const std::string& path = w.path;
  // A cancelled walk still drains: each remaining folder is marked and pushes nothing, so pending
  // falls to zero.
  if (cancelled()) {
    node->Skipped = "cancelled";
    return;
  }
  if (failure.failed()) return;  // the scan fails; nothing more is read
  if (opts.Progress) setCurrent(path);

  int64_t nFiles = 0, nBytes = 0;
  t.kids.clear();
  t.cands.clear();
  t.files.clear();
  const bool isRoot = node == root;
  const bool keep = opts.KeepFiles;

  // The path is built in the task's one buffer, so each call overwrites the last result. Callers
  // copy it into a Work or a candidate, or use it before the next call.
  auto childPath = [&](std::string_view name) -> const std::string& {
    t.childPath.assign(path);
    platform::appendPath(t.childPath, name);
    return t.childPath;
  };

  auto onEntry = [&](Entry& e) {
    if (e.isDir()) {
      Node* c = t.arena.make<Node>();
      c->Name = t.arena.copy(e.name);
      c->Parent = node;
      // A folder directly in the root is its own group and deeper folders inherit their parent's,
      // so live sizes add up per child of the root.
      c->group = isRoot ? c : node->group;
      t.kids.push_back(c);
      // Linked and cloud-recalled folders get a node with a reason but are never queued, so they
      // are neither read nor followed.
      if (e.isLink()) {
        c->Skipped = "link";
        links.fetch_add(1, std::memory_order_relaxed);
      } else if (e.attrs & platform::attrRecallOnOpen) {
        c->Skipped = "cloud";
      } else {
        t.subs.push_back({c, childPath(e.name), e.device});
      }
      return;
    }
    const int64_t modified = unixSeconds(e.mtime);
    const uint8_t cloud = e.isCloudOnly() ? fileCloud : 0;
    if (e.isLink()) {
      links.fetch_add(1, std::memory_order_relaxed);
      if (keep) t.files.add(t.arena, e.name, e.size, e.alloc, modified, fileLink | cloud).category = categoryCodeOf(e.name);
      return;
    }
    // Candidates are taken before the hard-link check, so every name of a file with several names
    // can be a candidate.
    if (opts.Duplicates && e.size >= opts.DupMinSize && !e.isCloudOnly())
      t.cands.push_back({childPath(e.name), e.size, e.fileID, e.device});
    if (e.needsRealAlloc()) e.alloc = platform::realAlloc(childPath(e.name), e.alloc);

    File* kept = keep ? &t.files.add(t.arena, e.name, e.size, e.alloc, modified, cloud) : nullptr;
    // ids.add answers false when the same device and file ID was already met. This name then
    // counts only as a hard link and adds nothing to the folder's totals.
    if (dedupe && e.mayHaveOtherNames() &&
        !ids.add(FileKey{e.device, e.fileID}, node, e.size, e.alloc, kept ? kept->Name() : std::string_view{})) {
      hlFiles.fetch_add(1, std::memory_order_relaxed);
      satInc(hlSize, e.size);
      if (kept) kept->flags |= fileHardLink, kept->category = categoryCodeOf(e.name);
      return;
    }
    node->OwnFiles += 1;
    satInc(node->OwnSize, e.size);
    satInc(node->OwnAlloc, e.alloc);
    node->Newest = std::max(node->Newest, modified);
    ++nFiles;
    satInc(nBytes, e.size);
    if (e.isCloudOnly()) {
      cloudFiles.fetch_add(1, std::memory_order_relaxed);
      satInc(cloudSize, e.size);
    }
    const uint8_t category = t.acc.addFile(e.name, e.size, e.alloc, modified, now);
    if (top.candidate(e.size)) top.add(childPath(e.name), e.size, e.alloc, modified);
    if (opts.Owners && !(e.attrs & platform::attrRecallOnOpen)) {
      const std::string sid = platform::ownerSID(childPath(e.name), e);
      t.acc.addOwner(sid, e.size, e.alloc);
      if (kept) kept->owner = fileOwners.index(sid, t.ownerCache);
    }
    if (kept) kept->category = category;
  };

  Status listed = platform::listDir(path, t.buffer, onEntry, {.followLink = isRoot, .device = w.device});

  // Whatever entries the listing delivered are placed in the arena, even when the listing then
  // failed.
  node->FileRecs = t.files.place(t.arena);
  if (!t.kids.empty()) {
    Node** kids = t.arena.array<Node*>(t.kids.size());
    std::copy(t.kids.begin(), t.kids.end(), kids);
    node->Children = {kids, t.kids.size()};
  }
  if (!t.cands.empty()) {
    // errMu guards cands as well as errors and totals.
    std::lock_guard lock(errMu);
    std::move(t.cands.begin(), t.cands.end(), std::back_inserter(cands));
  }
  files.fetch_add(nFiles, std::memory_order_relaxed);
  satInc(bytes, nBytes);
  dirs.fetch_add(1, std::memory_order_relaxed);
  Node* liveNode = isRoot ? root : node->group;
  liveNode->liveFiles.fetch_add(nFiles, std::memory_order_relaxed);
  satInc(liveNode->liveSize, nBytes);
  if (isRoot) {
    // The release pairs with live()'s acquire: once groupsReady is seen, groups and its nodes are
    // fully written.
    groups = node->Children;
    groupsReady.store(true, std::memory_order_release);
  }
  if (!listed) {
    std::string reason = platform::friendlyErr(listed.error());
    // errCount counts every failed listing, while the shared list stops at maxErrors (500) paths.
    node->Skipped = t.arena.copy(reason);
    errCount.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(errMu);
    if (errors.size() < maxErrors) errors.push_back({path, std::move(reason)});
  }
}

void Scanner::mergeAcc(const Acc& acc) {
  std::lock_guard lock(errMu);
  totals.merge(acc);
}

void Scanner::setCurrent(std::string_view text) {
  std::lock_guard lock(currentMu);
  current.assign(text);
}

std::vector<LiveFolder> Scanner::live() const {
  std::vector<LiveFolder> out;
  if (!groupsReady.load(std::memory_order_acquire)) return out;
  out.reserve(groups.size() + 1);
  int64_t rootFiles = root->liveFiles.load(std::memory_order_relaxed);
  // The root's own files appear as a row with an empty name, only when it has any.
  if (rootFiles > 0) out.push_back({"", root->liveSize.load(std::memory_order_relaxed), rootFiles});
  for (const Node* g : groups)
    out.push_back({std::string(g->Name), g->liveSize.load(std::memory_order_relaxed),
                   g->liveFiles.load(std::memory_order_relaxed)});
  std::sort(out.begin(), out.end(), [](const LiveFolder& a, const LiveFolder& b) {
    return bySizeThen(a.Size, a.Name, b.Size, b.Name);
  });
  return out;
}

Progress Scanner::snapshot() const {
  Progress p;
  p.Files = files.load();
  p.Dirs = dirs.load();
  p.Bytes = bytes.load();
  p.Errors = errCount.load();
  {
    std::lock_guard lock(currentMu);
    p.Current = current;
  }
  p.Elapsed = std::chrono::steady_clock::now() - startedClock;
  p.Live = live();
  return p;
}

void Scanner::startProgress() {
  if (!opts.Progress) return;
  reporter_ = std::jthread([this](std::stop_token stop) {
    failure.guard([&] {
      std::unique_lock lock(repMu_);
      auto next = std::chrono::steady_clock::now() + opts.ProgressEvery;
      for (;;) {
        // The predicate is always false, so the wait ends only at the deadline or on a stop
        // request.
        repCv_.wait_until(lock, stop, next, [] { return false; });
        if (stop.stop_requested() || failure.failed()) return;
        lock.unlock();
        opts.Progress(snapshot());
        lock.lock();
        // With 250 ms steps and a callback taking 800 ms, next falls behind now and is reset to
        // now plus 250 ms instead of firing several times at once.
        next += opts.ProgressEvery;
        auto t = std::chrono::steady_clock::now();
        if (next < t) next = t + opts.ProgressEvery;  // a slow callback must not cause a burst
      }
    });
  });
}

void Scanner::stopProgress() {
  if (!reporter_.joinable()) return;
  // Stopping and joining first means the final snapshot below never runs alongside a periodic one.
  reporter_.request_stop();
  reporter_.join();
  failure.rethrow();
  Progress last = snapshot();
  last.Current.clear();
  opts.Progress(std::move(last));
}

void Scanner::report(int64_t done, int64_t total) {
  if (!opts.Progress) return;
  Progress p;
  p.Files = files.load();
  p.Dirs = dirs.load();
  p.Bytes = bytes.load();
  p.Errors = errCount.load();
  p.Elapsed = std::chrono::steady_clock::now() - startedClock;
  p.Phase = "duplicates";
  p.HashDone = done;
  p.HashTotal = total;
  opts.Progress(std::move(p));
}

void Scanner::fill(Result& r) {
  r.Top = top.sorted();

  StringMap<size_t> catIndex;
  for (auto& [key, es] : totals.ext) {
    // A file with no extension goes under "No extension"; an extension with no known category goes
    // under "Other".
    std::string_view cat = es.Ext.empty() ? "No extension" : extCategory(es.Ext);
    es.Category = cat.empty() ? "Other" : std::string(cat);
    r.Exts.push_back(es);
    // catIndex gives each category its index in r.Categories in the order first met, and catAges
    // uses the same indices until both are reordered.
    auto [it, fresh] = catIndex.try_emplace(es.Category, r.Categories.size());
    if (fresh) r.Categories.push_back({es.Category});
    CatStat& cs = r.Categories[it->second];
    cs.Files += es.Files;
    satInc(cs.Size, es.Size);
    satInc(cs.Alloc, es.Alloc);
    cs.Largest = std::max(cs.Largest, es.Largest);
  }
  std::sort(r.Exts.begin(), r.Exts.end(),
            [](const ExtStat& a, const ExtStat& b) { return bySizeThen(a.Size, a.Ext, b.Size, b.Ext); });

  // Category-by-age in the order the categories had when first met; sorted with them below.
  std::vector<CatAge> catAges(r.Categories.size());
  for (size_t i = 0; i < r.Categories.size(); ++i) {
    catAges[i].Category = r.Categories[i].Category;
    for (int k = 0; k < ageClassCount; ++k) catAges[i].Age[k].Label = ageClasses[k].label;
  }
  for (const auto& es : r.Exts) {
    CatAge& ca = catAges[catIndex.find(es.Category)->second];
    for (int k = 0; k < ageClassCount; ++k) {
      ca.Age[k].Files += es.age[k].files;
      satInc(ca.Age[k].Size, es.age[k].size);
      satInc(ca.Age[k].Alloc, es.age[k].alloc);
    }
  }
  // An index permutation is sorted instead of the categories, so catAges can be moved in the very
  // same order and stays aligned.
  std::vector<size_t> order(r.Categories.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return bySizeThen(r.Categories[a].Size, r.Categories[a].Category, r.Categories[b].Size,
                      r.Categories[b].Category);
  });
  std::vector<CatStat> cats;
  for (size_t i : order) {
    cats.push_back(std::move(r.Categories[i]));
    r.CatAges.push_back(std::move(catAges[i]));
  }
  r.Categories = std::move(cats);

  for (int k = 0; k < ageClassCount; ++k)
    r.Age.push_back({ageClasses[k].label, totals.age[k].files, totals.age[k].size, totals.age[k].alloc});

  if (opts.Owners) {
    for (auto& [sid, os] : totals.owners) {
      OwnerStat o = os;
      o.Owner = platform::accountName(sid);
      r.Owners.push_back(std::move(o));
    }
    std::sort(r.Owners.begin(), r.Owners.end(), [](const OwnerStat& a, const OwnerStat& b) {
      return bySizeThen(a.Size, a.Owner, b.Size, b.Owner);
    });
  }

  r.FilesKept = opts.KeepFiles;
  if (opts.KeepFiles) {
    r.FileOwners = fileOwners.take();
    // Index 0 is left as it is; every other entry is turned from the owner text that fileOwners
    // collected into an account name.
    for (size_t i = 1; i < r.FileOwners.size(); ++i) r.FileOwners[i] = platform::accountName(r.FileOwners[i]);
  }
  r.CloudOnly = {cloudFiles.load(), cloudSize.load()};
  r.HardLinks = {hlFiles.load(), hlSize.load()};
  r.Links = links.load();
  r.Errors = std::move(errors);
  r.ErrorCount = errCount.load();
}

}  // namespace fdsa
