/*
 * Hands work from any thread to the window's thread: push appends a job under the mutex and posts
 * the window's message, whose handler calls drain to run the jobs in order. A waiting caller
 * sleeps on its own Waiter until drain or close marks it finished.
 */
#include "host/win32/ui_queue.h"

namespace fdsa::host::win32 {

bool UiQueue::push(Job job) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    jobs_.push_back(std::move(job));
  }
  // A lost post is harmless while the window lives: the next one drains everything.
  PostMessageW(window_, message_, 0, 0);
  return true;
}

void UiQueue::finish(Waiter* w, bool ran) {
  if (!w) return;
  {
    std::lock_guard lock(w->mu);
    w->finished = true;
    w->ran = ran;
  }
  w->cv.notify_all();
}

bool UiQueue::runAndWait(std::function<void()> task) {
  auto waiter = std::make_shared<Waiter>();
  if (!push(Job{std::move(task), waiter})) return false;
  std::unique_lock lock(waiter->mu);
  waiter->cv.wait(lock, [&] { return waiter->finished; });
  return waiter->ran;
}

bool UiQueue::post(std::function<void()> task) { return push(Job{std::move(task), nullptr}); }

void UiQueue::drain() {
  if (draining_) return;
  draining_ = true;
  for (;;) {
    Job job;
    {
      std::lock_guard lock(mu_);
      // Checked before each job, so close called from inside a task stops the loop.
      if (jobs_.empty() || closed_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job.task();
    finish(job.waiter.get(), true);
  }
  draining_ = false;
}

void UiQueue::close() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(jobs_);
  }
  for (Job& job : dropped) finish(job.waiter.get(), false);
}

}  // namespace fdsa::host::win32
