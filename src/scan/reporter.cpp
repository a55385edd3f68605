/*
 * Collects a scan's counters, current folder and live folder sizes, and turns them into Progress
 * records for the caller's callback. start runs a thread that sends one record per interval; stop
 * joins it, rethrows any failure the thread caught, then sends a last record with no current
 * folder. Without a callback no thread runs and stop sends nothing. beginEstimate switches the
 * records to a second set of counters until endEstimate; hashing sends a duplicate-search record
 * at once, from the calling thread.
 */
#include "scan/reporter.h"

#include <algorithm>

#include "scan/stats.h"

namespace fdsa {

Reporter::Reporter(std::function<void(Progress)> callback, std::chrono::nanoseconds every, Node* root,
                   TaskFailure& failure)
    : callback_(std::move(callback)),
      every_(every),
      root_(root),
      failure_(failure),
      startedClock_(std::chrono::steady_clock::now()) {}

void Reporter::setCurrent(std::string_view text) {
  std::lock_guard lock(currentMu_);
  current_.assign(text);
}

std::string Reporter::current() const {
  std::lock_guard lock(currentMu_);
  return current_;
}

void Reporter::groupsKnown(std::span<Node*> groups) {
  groups_ = groups;
  // The release store publishes groups_ to live, which reads nothing before it sees the flag.
  groupsReady_.store(true, std::memory_order_release);
}

ProgressCounts& Reporter::beginEstimate() {
  estimating_.store(true, std::memory_order_release);
  return estimate_;
}

std::vector<LiveFolder> Reporter::live() const {
  std::vector<LiveFolder> out;
  if (!groupsReady_.load(std::memory_order_acquire)) return out;
  out.reserve(groups_.size() + 1);
  int64_t rootFiles = root_->liveFiles.load(std::memory_order_relaxed);
  // Files directly in the root count as one unnamed folder, listed only when there is at least
  // one.
  if (rootFiles > 0) out.push_back({"", root_->liveSize.load(std::memory_order_relaxed), rootFiles});
  for (const Node* g : groups_)
    out.push_back({std::string(g->Name), g->liveSize.load(std::memory_order_relaxed),
                   g->liveFiles.load(std::memory_order_relaxed)});
  std::sort(out.begin(), out.end(), [](const LiveFolder& a, const LiveFolder& b) {
    return bySizeThen(a.Size, a.Name, b.Size, b.Name);
  });
  return out;
}

Progress Reporter::progress() const {
  Progress p;
  const ProgressCounts& c = estimating_.load(std::memory_order_acquire) ? estimate_ : counts_;
  p.Files = c.files.load();
  p.Dirs = c.dirs.load();
  p.Bytes = c.bytes.load();
  p.Errors = errCount_.load();
  p.Current = current();
  p.Elapsed = std::chrono::steady_clock::now() - startedClock_;
  p.Live = live();
  return p;
}

void Reporter::start() {
  if (!callback_) return;
  thread_ = std::jthread([this](std::stop_token stop) {
    failure_.guard([&] {
      std::unique_lock lock(mu_);
      auto next = std::chrono::steady_clock::now() + every_;
      for (;;) {
        // The predicate is always false, so the wait ends only at the deadline or when stop is
        // requested.
        cv_.wait_until(lock, stop, next, [] { return false; });
        if (stop.stop_requested() || failure_.failed()) return;
        lock.unlock();
        callback_(progress());
        lock.lock();
        next += every_;
        auto t = std::chrono::steady_clock::now();
        // With a 1 s interval and a 3 s callback, next lands 2 s in the past and is moved to now
        // plus 1 s.
        if (next < t) next = t + every_;  // a slow callback must not cause a burst
      }
    });
  });
}

void Reporter::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
  failure_.rethrow();
  Progress last = progress();
  last.Current.clear();
  callback_(std::move(last));
}

void Reporter::hashing(int64_t done, int64_t total) {
  if (!callback_) return;
  Progress p;
  p.Files = counts_.files.load();
  p.Dirs = counts_.dirs.load();
  p.Bytes = counts_.bytes.load();
  p.Errors = errCount_.load();
  p.Elapsed = std::chrono::steady_clock::now() - startedClock_;
  p.Phase = "duplicates";
  p.HashDone = done;
  p.HashTotal = total;
  callback_(std::move(p));
}

}  // namespace fdsa
