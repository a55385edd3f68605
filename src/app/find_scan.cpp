#include "app/find_scan.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "base/saturate.h"

namespace fdsa::app {

namespace {

// Larger first; equal sizes in tree order, a folder before its files.
bool hitBefore(const Hit& a, const Hit& b) {
  if (a.size != b.size) return a.size > b.size;
  if (a.folder != b.folder) return a.folder < b.folder;
  return a.file < b.file;
}

// The largest `cap` hits seen: a heap whose top is the one to drop first. Its room is taken at
// once, so adding allocates nothing.
class Largest {
 public:
  explicit Largest(size_t cap) : cap_(cap) { heap_.reserve(cap); }
  void add(const Hit& h) {
    if (heap_.size() == cap_) {
      if (cap_ == 0 || !hitBefore(h, heap_.front())) return;
      std::pop_heap(heap_.begin(), heap_.end(), hitBefore);
      heap_.back() = h;
    } else {
      heap_.push_back(h);
    }
    std::push_heap(heap_.begin(), heap_.end(), hitBefore);
  }
  const std::vector<Hit>& hits() const { return heap_; }
  std::vector<Hit> sorted() {
    std::sort_heap(heap_.begin(), heap_.end(), hitBefore);
    return std::move(heap_);
  }

 private:
  size_t cap_;
  std::vector<Hit> heap_;
};

// What one thread found; a cache line of its own, as each thread writes only its own.
struct alignas(64) Part {
  explicit Part(size_t cap) : rows(cap) {}
  Largest rows;
  int64_t count = 0;
};

class Search {
 public:
  Search(const Current& cur, const NameQuery& name, const FindFilter& filter, size_t rows, unsigned workers,
         const std::function<bool()>& superseded)
      : cur_(cur),
        name_(name),
        filter_(filter),
        superseded_(superseded),
        rows_(rows),
        minBytes_(name.minBytes()),
        need_(name.pairs()),
        // A filter reads each file's record anyway: where the run would give most names, the
        // records are read first and the names only of those the filter keeps.
        scans_(name.scans() && (name.scansFew() || (!filter.byCategory && filter.minSize <= 0 && filter.before == 0))),
        order_(cur.order.get()),
        folders_(static_cast<size_t>(cur.idx.size())),
        // Many small ranges, so that a thread that drew big folders does not hold the others up.
        step_(workers > 1 ? std::max<size_t>(1, folders_ / (workers * size_t{64})) : std::max<size_t>(1, folders_)),
        sums_(new int64_t[folders_]) {
    parts_.reserve(workers);
    for (unsigned k = 0; k < workers; ++k) parts_.emplace_back(rows);
  }

  // The start of the next folder's run of names, asked for while this one is searched: the
  // runs of folders side by side in identifiers lie apart in memory.
  void prefetch(size_t id) const {
    if (!order_ || !scans_ || id >= folders_) return;
    const std::string_view run = order_->run(id);
    for (size_t at = 0; at < std::min<size_t>(run.size(), 2048); at += 64) __builtin_prefetch(run.data() + at);
  }

  // Worker k's share: ranges of folders, each folder's name and then its files.
  void run(unsigned k) {
    Part& part = parts_[k];
    std::u32string scratch;
    scratch.reserve(1024);  // longer than names get: folding them allocates nothing
    uint32_t work = 0;
    for (auto [from, to] = take(); from < to; std::tie(from, to) = take())
      for (size_t id = from; id < to; ++id) {
        prefetch(id + 2);
        if (!folder(id, part, scratch, work)) return;
      }
  }

  // Once every worker is through: the total, each byte once.
  Expected<Found> result() {
    if (stop_.load()) return fail("a newer search replaced this one");
    Found out;
    int64_t coveredEnd = 0;  // folders before this identifier lie in a found folder
    for (size_t id = 0; id < folders_; ++id) {
      const auto i = static_cast<int64_t>(id);
      if (i < coveredEnd) continue;
      const int64_t sum = sums_[id];
      if (sum < 0) coveredEnd = cur_.idx.end(i);
      satInc(out.size, sum < 0 ? -1 - sum : sum);
    }
    Largest rows(rows_);
    for (const Part& p : parts_) {
      out.count += p.count;
      for (const Hit& h : p.rows.hits()) rows.add(h);
    }
    out.rows = rows.sorted();
    return out;
  }

 private:
  // A last change of 0 is none known (an empty folder, a link not followed, a time the scan file
  // left out): it is neither old nor new, so a date filter never keeps it.
  bool keep(int64_t size, int64_t modified) const {
    return size >= filter_.minSize && (filter_.before == 0 || (modified != 0 && modified < filter_.before));
  }

  // Whether to end: asked of `superseded` now and then (on the first name, then every 65,536).
  bool ending(uint32_t& work) {
    if ((++work & 0xFFFF) != 1) return false;
    if (stop_.load(std::memory_order_relaxed)) return true;
    if (superseded_ && superseded_()) {
      stop_.store(true, std::memory_order_relaxed);
      return true;
    }
    return false;
  }

  // The next range of folders not taken yet by any worker, empty when all are.
  std::pair<size_t, size_t> take() {
    if (stop_.load(std::memory_order_relaxed)) return {0, 0};
    const size_t from = std::min(next_.fetch_add(step_, std::memory_order_relaxed), folders_);
    return {from, std::min(folders_, from + step_)};
  }

  // Folder `id` and its files; false when the search is to end. Its entry in sums_ becomes
  // -1 - its size when its name matched (it then holds all that is found in it), else what its
  // found files count.
  bool folder(size_t id, Part& part, std::u32string& scratch, uint32_t& work) {
    if (ending(work)) return false;
    // The names' pair bits first, where they are worked out: most files, and most folders, are
    // passed over unread.
    const bool bits = order_ && need_;
    const std::span<const uint32_t> pairs = bits ? order_->pairsOf(id) : std::span<const uint32_t>();
    const bool nameMay = !bits || (order_->folderPairs(id) & need_) == need_;
    if (!nameMay && std::none_of(pairs.begin(), pairs.end(), [&](uint32_t p) { return (p & need_) == need_; })) {
      sums_[id] = 0;
      return true;
    }
    // Where the folder's names lie side by side, they are streamed, and only the files whose names
    // may match are read; the folder's node is read only when its own name may match.
    const std::string_view run = order_ && scans_ ? order_->run(id) : std::string_view();
    const Node* n = run.empty() || (nameMay && id > 0 && !filter_.byCategory) ? cur_.idx.node(static_cast<int64_t>(id))
                                                                               : nullptr;
    // The root's name is its whole path: never looked at.
    const bool found = n && id > 0 && nameMay && !filter_.byCategory && keep(n->Size, n->Newest) &&
                       n->Name.size() >= minBytes_ && name_.matches(n->Name, scratch);
    if (found) {
      ++part.count;
      part.rows.add({n->Size, static_cast<uint32_t>(id), -1});
    }
    const std::span<const File> recs = run.empty() ? n->FileRecs : order_->files(id);
    int64_t count = 0, size = 0;
    // File k, its name matched already when `named`.
    auto file = [&](size_t k, bool named) {
      const File& f = recs[k];
      if (filter_.byCategory && f.category != filter_.category) return;
      if (!keep(f.Size, f.Modified)) return;
      if (!named && (f.nameLen < minBytes_ || !name_.matches(f.Name(), scratch))) return;
      ++count;
      if (f.counted()) satInc(size, f.Size);
      part.rows.add({f.Size, static_cast<uint32_t>(id), static_cast<int32_t>(k)});
    };
    if (!run.empty()) {
      RunScan scan(name_, run);
      // The name first, from the run: a file's record is read only for a name that matches.
      bool asked = false;
      for (int64_t k = scan.next(); k >= 0; k = scan.next()) {
        if (ending(work)) return false;
        if (scan.name().size() < minBytes_ || !name_.matches(scan.name(), scratch)) continue;
        // A name matched: the folder's other records are likely read too, and lie apart from its names.
        if (!asked) {
          asked = true;
          const auto* from = reinterpret_cast<const char*>(recs.data() + k);
          const auto* to = reinterpret_cast<const char*>(recs.data() + recs.size());
          for (const char* p = from; p < std::min(to, from + 2048); p += 64) __builtin_prefetch(p);
        }
        file(static_cast<size_t>(k), true);
      }
    } else {
      for (size_t k = 0; k < recs.size(); ++k) {
        if (ending(work)) return false;
        if (pairs.empty() || (pairs[k] & need_) == need_) file(k, false);
      }
    }
    part.count += count;
    sums_[id] = found ? -1 - n->Size : size;
    return true;
  }

  const Current& cur_;
  const NameQuery& name_;
  const FindFilter& filter_;
  const std::function<bool()>& superseded_;
  const size_t rows_;
  const size_t minBytes_;
  const uint32_t need_;
  const bool scans_;
  const FileOrder* order_;  // null until worked out
  const size_t folders_;
  const size_t step_;
  std::unique_ptr<int64_t[]> sums_;  // per folder; each written by the worker that took it
  std::vector<Part> parts_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace

Expected<Found> findIn(const Current& cur, const NameQuery& name, const FindFilter& filter, size_t rows,
                       unsigned workers, const std::function<bool()>& superseded) {
  workers = std::max(1u, workers);
  Search s(cur, name, filter, rows, workers, superseded);
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    try {
      for (unsigned k = 1; k < workers; ++k) helpers.emplace_back([&s, k] { s.run(k); });
    } catch (const std::system_error&) {
      // No more threads to be had: those that started share the work.
    }
    s.run(0);
  }
  return s.result();
}

unsigned findWorkers(const Current& cur) {
  // Below this many names a thread costs more to start than it saves.
  constexpr int64_t namesPerWorker = 50000;
  const int64_t names = cur.idx.size() + (cur.res.Root ? cur.res.Root->Files : 0);
  const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<int64_t>(names / namesPerWorker, 1, std::min<int64_t>(cores, 16)));
}

}  // namespace fdsa::app
