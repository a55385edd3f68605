#pragma once
// A scan's progress while it runs: the counters the sources raise, the folder being read, the live
// sizes of the folders directly in the root, and the thread that hands a record to the caller's
// callback at every interval.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scan/failure.h"
#include "scan/model.h"
#include "scan/progress.h"

namespace fdsa {

// The progress counters a source shows while it runs.
struct ProgressCounts {
  std::atomic<int64_t> files{0}, dirs{0}, bytes{0};
};

class Reporter {
 public:
  Reporter(std::function<void(Progress)> callback, std::chrono::nanoseconds every, Node* root, TaskFailure& failure);
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  bool watched() const { return static_cast<bool>(callback_); }
  ProgressCounts& counts() { return counts_; }
  void errorMet() { errCount_.fetch_add(1, std::memory_order_relaxed); }
  int64_t errors() const { return errCount_.load(); }
  void setCurrent(std::string_view text);
  void groupsKnown(std::span<Node*> groups);
  ProgressCounts& beginEstimate();
  void endEstimate() { estimating_.store(false, std::memory_order_release); }

  void start();
  // Ends the thread and sends the last record.
  void stop();
  void hashing(int64_t done, int64_t total);
  Progress progress() const;
  std::chrono::steady_clock::time_point started() const { return startedClock_; }
  std::string current() const;

 private:
  std::vector<LiveFolder> live() const;

  std::function<void(Progress)> callback_;
  std::chrono::nanoseconds every_;
  Node* root_;
  TaskFailure& failure_;
  std::chrono::steady_clock::time_point startedClock_;
  ProgressCounts counts_, estimate_;
  std::atomic<bool> estimating_{false};
  std::atomic<int64_t> errCount_{0};
  std::span<Node*> groups_;
  std::atomic<bool> groupsReady_{false};
  mutable std::mutex currentMu_;
  std::string current_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::jthread thread_;  // last: stopped and joined before anything it reads goes
};

}  // namespace fdsa
