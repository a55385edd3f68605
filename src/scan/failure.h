#pragma once
// What a task of the scan throws (an allocation that fails) must not end the process: the task
// keeps the exception here, the others see that and stop, and the thread that waits for them
// raises it again, where the scan turns it into its error.
#include <atomic>
#include <exception>
#include <mutex>

#include "base/error.h"

namespace fdsa {

class TaskFailure {
 public:
  // Runs f; true when it returned, false when it threw (the first exception is kept).
  template <class F>
  bool guard(F&& f) noexcept {
    try {
      f();
      return true;
    } catch (...) {
      keep(std::current_exception());
      return false;
    }
  }

  void keep(std::exception_ptr e) noexcept {
    std::lock_guard lock(mu_);
    if (!first_) first_ = std::move(e);
    failed_.store(true, std::memory_order_relaxed);
  }
  bool failed() const noexcept { return failed_.load(std::memory_order_relaxed); }

  // Raises the kept exception, if any, on the calling thread.
  void rethrow() {
    std::exception_ptr e;
    {
      std::lock_guard lock(mu_);
      e = first_;
    }
    if (e) std::rethrow_exception(e);
  }

 private:
  std::mutex mu_;
  std::exception_ptr first_;
  std::atomic<bool> failed_{false};
};

// The error a scan ends with when an exception reached it: "not enough memory" for a failed
// allocation.
Error errorOf(std::exception_ptr e);

}  // namespace fdsa
