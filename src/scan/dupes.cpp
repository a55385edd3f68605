#include "scan/dupes.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>
#include <tuple>

#include "platform/hash.h"
#include "platform/text.h"
#include "scan/failure.h"
#include "scan/hardlinks.h"

namespace fdsa {
namespace {

constexpr int64_t edgeBytes = 65536;           // read at each end of a file by the partial digest
constexpr int64_t wholeLimit = 2 * edgeBytes;  // files up to this size are digested whole at once
constexpr size_t pieceBytes = 1 << 20;         // one read of the full digest
constexpr int hashTasks = 4;
constexpr int64_t reportEveryNs = 200'000'000;

}  // namespace

struct HashScratch::Impl {
  platform::Sha256 sha;
  std::vector<std::byte> buf = std::vector<std::byte>(pieceBytes);
  std::function<void()> onPiece;  // after each piece of a full digest: lets progress show inside big files
};

namespace {

FileKey keyOf(const dupCand& c) { return FileKey::of(c.device, c.fileID); }

bool nameBefore(const std::string& a, const std::string& b) {
  return lowerThenBytesLess(a, b);
}

// Merges the names of one file among the candidate indexes `run` (one size). `keys` is scratch.
void mergeLinks(std::span<const dupCand> c, std::vector<uint32_t>& run,
                std::vector<std::pair<FileKey, uint32_t>>& keys) {
  keys.clear();
  for (uint32_t p = 0; p < run.size(); ++p) keys.push_back({keyOf(c[run[p]]), p});
  std::sort(keys.begin(), keys.end());
  bool shared = false;
  for (size_t i = 1; i < keys.size() && !shared; ++i) shared = keys[i].first == keys[i - 1].first;
  if (!shared) return;  // the usual case: no two names of one file
  constexpr uint32_t gone = UINT32_MAX;
  for (size_t i = 0; i < keys.size();) {
    size_t j = i + 1;
    while (j < keys.size() && keys[j].first == keys[i].first) ++j;
    // keys[i] is the first name met; it keeps its place and takes the smallest name.
    uint32_t best = run[keys[i].second];
    for (size_t k = i + 1; k < j; ++k) {
      uint32_t cand = run[keys[k].second];
      if (nameBefore(c[cand].path, c[best].path)) best = cand;
      run[keys[k].second] = gone;
    }
    run[keys[i].second] = best;
    i = j;
  }
  std::erase(run, gone);
}

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Slot {
  std::array<uint8_t, 32> sum{};
  bool ok = false;
};

// The hashing tasks of one search and what they share.
class Pool {
 public:
  Pool(std::stop_token c, std::span<const dupCand> cands, int64_t total,
       const std::function<void(int64_t, int64_t)>& report)
      : ctx_(std::move(c)), cands_(cands), total_(total), report_(report) {}

  std::atomic<int64_t> done{0};
  std::atomic<int64_t> skipped{0};

  // Reports (done, total): always when forced, else at most once per 200 ms across all tasks.
  void progress(bool force) {
    if (!report_) return;
    const int64_t now = steadyNs();
    if (force) {
      lastReport_.store(now, std::memory_order_relaxed);
    } else {
      int64_t last = lastReport_.load(std::memory_order_relaxed);
      if (now - last < reportEveryNs) return;
      if (!lastReport_.compare_exchange_strong(last, now, std::memory_order_relaxed)) return;
    }
    report_(done.load(std::memory_order_relaxed), total_);
  }

  // Digests the candidates `jobs` names into the slot of each job, with up to 4 tasks, the
  // calling thread being one of them.
  void run(const std::vector<uint32_t>& jobs, bool full, std::vector<Slot>& slots) {
    slots.assign(jobs.size(), Slot{});
    if (jobs.empty()) return;
    const int tasks = static_cast<int>(std::min<size_t>(hashTasks, jobs.size()));
    while (scratch_.size() < static_cast<size_t>(tasks)) {
      scratch_.push_back(std::make_unique<HashScratch>());
      scratch_.back()->impl->onPiece = [this] { progress(false); };
    }
    std::atomic<size_t> next{0};
    TaskFailure failure;
    auto task = [&](HashScratch& s) {
      failure.guard([&] {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < jobs.size();) {
          // Queued jobs are dropped once cancelled, or once another task failed.
          if (ctx_.stop_requested() || failure.failed()) continue;
          const dupCand& c = cands_[jobs[i]];
          auto d = hashFile(ctx_, c.path, c.size, full, done, s);
          if (!d) {
            skipped.fetch_add(1, std::memory_order_relaxed);
            continue;
          }
          slots[i] = {d->sum, true};
          progress(false);
        }
      });
    };
    {
      std::vector<std::jthread> helpers;
      failure.guard([&] {
        helpers.reserve(tasks - 1);
        for (int t = 1; t < tasks; ++t) helpers.emplace_back(task, std::ref(*scratch_[t]));
      });
      task(*scratch_[0]);
    }
    failure.rethrow();
  }

 private:
  std::stop_token ctx_;
  std::span<const dupCand> cands_;
  int64_t total_;
  const std::function<void(int64_t, int64_t)>& report_;
  std::atomic<int64_t> lastReport_{0};
  std::vector<std::unique_ptr<HashScratch>> scratch_;
};

// Orders the jobs [from, to) that succeeded by digest into `order` (job positions) and marks in
// `runs` the ranges of `order` that share a digest. Every job in that range has the same size.
void sameDigest(const std::vector<Slot>& slots, size_t from, size_t to, std::vector<uint32_t>& order,
                std::vector<std::pair<size_t, size_t>>& runs) {
  order.clear();
  runs.clear();
  for (size_t i = from; i < to; ++i)
    if (slots[i].ok) order.push_back(static_cast<uint32_t>(i));
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return slots[a].sum < slots[b].sum; });
  for (size_t i = 0; i < order.size();) {
    size_t j = i + 1;
    while (j < order.size() && slots[order[j]].sum == slots[order[i]].sum) ++j;
    runs.push_back({i, j});
    i = j;
  }
}

}  // namespace


HashScratch::HashScratch() : impl(std::make_unique<Impl>()) {}
HashScratch::~HashScratch() = default;

Expected<FileDigest> hashFile(std::stop_token ctx, const std::string& path, int64_t size, bool full,
                              std::atomic<int64_t>& done, HashScratch& scratch) {
  auto f = platform::openForHash(path);
  if (!f) return std::unexpected(f.error());
  auto now = f->size();
  if (!now) return std::unexpected(now.error());
  if (*now != size) return fail("size changed");
  platform::Sha256& sha = scratch.impl->sha;
  const std::span<std::byte> buf(scratch.impl->buf);
  if (Status st = sha.begin(); !st) return std::unexpected(st.error());

  FileDigest out;
  auto take = [&](Expected<size_t> n) -> Status {
    if (!n) return std::unexpected(n.error());
    out.bytes += static_cast<int64_t>(*n);
    return sha.update(buf.first(*n));
  };
  if (!full) {
    auto head = f->read(buf.first(edgeBytes));
    if (head && *head == 0) return fail("unexpected EOF");
    if (Status st = take(head); !st) return std::unexpected(st.error());
    Status st;
    if (size > wholeLimit)
      st = take(f->readAt(buf.first(edgeBytes), size - edgeBytes));
    else if (size > edgeBytes && *head == static_cast<size_t>(edgeBytes))
      st = take(f->read(buf));  // the rest, to the end of the file
    if (!st) return std::unexpected(st.error());
  } else {
    for (;;) {
      if (ctx.stop_requested()) return fail("cancelled");
      auto n = f->read(buf);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) break;
      satInc(done, static_cast<int64_t>(*n));
      if (Status st = take(n); !st) return std::unexpected(st.error());
      if (scratch.impl->onPiece) scratch.impl->onPiece();
      // A short piece is the end of the file; a file read past its size has grown.
      if (*n < buf.size() || out.bytes > size) break;
    }
    if (out.bytes != size) return fail("unexpected EOF");
  }
  auto sum = sha.finish();
  if (!sum) return std::unexpected(sum.error());
  out.sum = *sum;
  return out;
}

std::vector<dupCand> uniqueByID(std::vector<dupCand> candidates) {
  std::vector<uint32_t> run(candidates.size());
  std::iota(run.begin(), run.end(), 0u);
  std::vector<std::pair<FileKey, uint32_t>> keys;
  mergeLinks(candidates, run, keys);
  std::vector<dupCand> out;
  out.reserve(run.size());
  for (uint32_t i : run) out.push_back(std::move(candidates[i]));
  return out;
}

DupResult findDuplicates(std::stop_token ctx, std::vector<dupCand> cands, bool dedupe,
                         const std::function<void(int64_t, int64_t)>& report) {
  DupResult res;

  // Same-size groups, laid one after another in `jobs`; ends[g] closes group g.
  std::vector<uint32_t> bySize(cands.size());
  std::iota(bySize.begin(), bySize.end(), 0u);
  std::stable_sort(bySize.begin(), bySize.end(),
                   [&](uint32_t a, uint32_t b) { return cands[a].size < cands[b].size; });
  std::vector<uint32_t> jobs, run;
  std::vector<size_t> ends;
  std::vector<std::pair<FileKey, uint32_t>> keys;
  int64_t total = 0;
  for (size_t i = 0; i < bySize.size();) {
    size_t j = i + 1;
    while (j < bySize.size() && cands[bySize[j]].size == cands[bySize[i]].size) ++j;
    if (j - i >= 2) {
      run.assign(bySize.begin() + static_cast<ptrdiff_t>(i), bySize.begin() + static_cast<ptrdiff_t>(j));
      if (dedupe) mergeLinks(cands, run, keys);
      if (run.size() >= 2) {
        jobs.insert(jobs.end(), run.begin(), run.end());
        ends.push_back(jobs.size());
        satInc(total, satMul(cands[run[0]].size, static_cast<int64_t>(run.size())));
      }
    }
    i = j;
  }
  std::vector<uint32_t>().swap(bySize);

  Pool pool(ctx, cands, total, report);
  pool.progress(true);

  // Partial stage.
  res.Checked = static_cast<int64_t>(jobs.size());
  std::vector<Slot> slots;
  pool.run(jobs, false, slots);

  std::vector<std::vector<uint32_t>> final;  // candidate indexes of each group found
  std::vector<uint32_t> fullJobs, order;
  std::vector<size_t> fullEnds;
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t g = 0, from = 0; g < ends.size(); from = ends[g++]) {
    const int64_t size = cands[jobs[from]].size;
    for (size_t i = from; i < ends[g]; ++i)
      if (!slots[i].ok) satInc(pool.done, size);
    sameDigest(slots, from, ends[g], order, runs);
    for (auto [a, b] : runs) {
      const auto n = static_cast<int64_t>(b - a);
      if (n == 1) {
        satInc(pool.done, size);
      } else if (size <= wholeLimit) {  // the partial digest saw the whole file
        satInc(pool.done, satMul(n, size));
        auto& grp = final.emplace_back();
        for (size_t k = a; k < b; ++k) grp.push_back(jobs[order[k]]);
      } else {
        for (size_t k = a; k < b; ++k) fullJobs.push_back(jobs[order[k]]);
        fullEnds.push_back(fullJobs.size());
      }
    }
  }

  // Full stage.
  pool.run(fullJobs, true, slots);
  for (size_t g = 0, from = 0; g < fullEnds.size(); from = fullEnds[g++]) {
    sameDigest(slots, from, fullEnds[g], order, runs);
    for (auto [a, b] : runs) {
      if (b - a < 2) continue;
      auto& grp = final.emplace_back();
      for (size_t k = a; k < b; ++k) grp.push_back(fullJobs[order[k]]);
    }
  }
  pool.progress(true);
  res.Skipped = pool.skipped.load();

  std::vector<std::pair<std::string, uint32_t>> names;  // lower-cased path, candidate
  for (const auto& grp : final) {
    names.clear();
    for (uint32_t c : grp) names.push_back({lowerText(cands[c].path), c});
    std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) {
      return lowerThenBytesLess(a.first, cands[a.second].path, b.first, cands[b.second].path);
    });
    DupGroup dg;
    dg.Size = cands[grp[0]].size;
    dg.Files.reserve(names.size());
    for (const auto& n : names) dg.Files.push_back(std::move(cands[n.second].path));
    satInc(res.Wasted, dg.Wasted());
    res.Files += static_cast<int64_t>(dg.Files.size());
    res.Groups.push_back(std::move(dg));
  }
  std::sort(res.Groups.begin(), res.Groups.end(), [](const DupGroup& a, const DupGroup& b) {
    if (a.Wasted() != b.Wasted()) return a.Wasted() > b.Wasted();
    return a.Files[0] < b.Files[0];
  });
  return res;
}

}  // namespace fdsa
