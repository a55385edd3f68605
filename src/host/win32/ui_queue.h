#pragma once
// Work for the UI thread from other threads: App's calls into the host arrive on the bridge's
// threads, but dialogs, the clipboard and the web view belong to the window's thread.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace fdsa::host::win32 {

class UiQueue {
 public:
  // `message` is posted to `window` when work arrives; its handler calls drain().
  UiQueue(HWND window, UINT message) : window_(window), message_(message) {}

  // Runs `task` on the UI thread and waits for it. False (task not run) once the window is
  // closing, so no caller waits on a thread that has stopped draining.
  bool runAndWait(std::function<void()> task);
  // Runs `task` on the UI thread later; false when the window is closing.
  bool post(std::function<void()> task);

  // UI thread: runs the waiting tasks. A task that runs a modal loop (a dialog) may see the
  // message again; that nested call returns at once and the outer one goes on afterwards.
  void drain();
  // UI thread, as the window goes: later work is refused, waiting callers are released.
  void close();

 private:
  struct Waiter {
    std::mutex mu;
    std::condition_variable cv;
    bool finished = false;
    bool ran = false;
  };
  struct Job {
    std::function<void()> task;
    std::shared_ptr<Waiter> waiter;  // null for posted work
  };
  bool push(Job job);
  static void finish(Waiter* w, bool ran);

  HWND window_;
  UINT message_;
  std::mutex mu_;
  std::deque<Job> jobs_;
  bool closed_ = false;
  bool draining_ = false;  // UI thread only
};

}  // namespace fdsa::host::win32
