/*
 * Each caller blocks on its own PendingCall while a Job carrying the work runs on the GLib default
 * main context. run records the call as a weak pointer in waiting_, queues the Job with
 * g_main_context_invoke_full, then waits. On the main thread the Job first asks closedFor, so work
 * never starts after close. close sets closed_ and answers every call still alive in waiting_ with
 * the reason, so no caller is left waiting once the window has closed.
 */
#include "host/gtk/main_calls.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace fdsa::host {

void PendingCall::answer(Expected<std::string> value) {
  {
    std::lock_guard lock(mu_);
    // A later answer, such as close's failure after the work has already answered, is dropped so
    // the first value stands.
    if (done_) return;
    value_ = std::move(value);
    done_ = true;
  }
  // Notifying after the lock is released lets the woken waiter take mu_ at once.
  cv_.notify_all();
}

Expected<std::string> PendingCall::wait() {
  GMainContext* main = g_main_context_default();
  // True only on the thread that holds the default context, which is the thread running the GTK
  // loop.
  if (g_main_context_is_owner(main)) {
    // Blocking here would stop the loop that must answer: run it instead.
    for (;;) {
      {
        std::lock_guard lock(mu_);
        if (done_) return value_;
      }
      // With TRUE this blocks until some source is ready, then dispatches it: the queued Job or a
      // dialog's response, either of which may answer this call.
      g_main_context_iteration(main, TRUE);
    }
  }
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return done_; });
  return value_;
}

struct MainCalls::Job {
  MainCalls* calls;
  Work work;
  std::shared_ptr<PendingCall> call;
};

bool MainCalls::closedFor(const std::shared_ptr<PendingCall>& call) {
  std::lock_guard lock(mu_);
  if (closed_) call->answer(fail(why_));
  return closed_;
}

Expected<std::string> MainCalls::run(Work work) {
  auto call = std::make_shared<PendingCall>();
  {
    std::lock_guard lock(mu_);
    if (closed_) return fail(why_);
    // Pruning expired entries keeps waiting_ from growing with calls that have already returned.
    std::erase_if(waiting_, [](const std::weak_ptr<PendingCall>& w) { return w.expired(); });
    waiting_.push_back(call);
  }
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        // Checked at dispatch time because close may run between queueing and dispatch; in that
        // case the call is answered with why_ and the work is skipped.
        if (!job->calls->closedFor(job->call)) job->work(job->call);
        return G_SOURCE_REMOVE;
      },
      new Job{this, std::move(work), call}, [](gpointer data) { delete static_cast<Job*>(data); });
  return call->wait();
}

void MainCalls::close(const std::string& why) {
  std::vector<std::weak_ptr<PendingCall>> waiting;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    why_ = why;
    // Swapping under the lock and answering afterwards keeps mu_ from being held while each call
    // takes its own lock.
    waiting.swap(waiting_);
  }
  for (auto& w : waiting)
    if (auto call = w.lock()) call->answer(fail(why));
}

}  // namespace fdsa::host
