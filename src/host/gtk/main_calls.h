#pragma once
// Runs work on the GTK main thread for callers on other threads and waits for its answer. App
// calls the host's dialogs and clipboard from the bridge's threads, but GTK may only be used from
// the thread that runs its main loop.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"

namespace fdsa::host {

// One call waiting for its answer. The work answers it once, possibly later (a dialog's response).
class PendingCall {
 public:
  void answer(Expected<std::string> value);  // the first answer counts; later ones are ignored
  Expected<std::string> wait();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  Expected<std::string> value_;
};

class MainCalls {
 public:
  using Work = std::function<void(std::shared_ptr<PendingCall>)>;

  // Runs `work` on the main thread and returns what it answers; fails at once, without running
  // it, when the window has closed. From the main thread itself it runs the loop while waiting.
  Expected<std::string> run(Work work);

  // Main thread, when the window closes: every waiting and later call fails with `why`.
  void close(const std::string& why);

 private:
  struct Job;
  bool closedFor(const std::shared_ptr<PendingCall>& call);  // answers `call` when closed

  std::mutex mu_;
  bool closed_ = false;
  std::string why_;
  std::vector<std::weak_ptr<PendingCall>> waiting_;
};

}  // namespace fdsa::host
