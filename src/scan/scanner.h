#pragma once
// The state of one scan run, shared by the driver, the walker tasks and the progress reporter.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "scan/failure.h"
#include "scan/hardlinks.h"
#include "scan/model.h"
#include "scan/progress.h"
#include "scan/topfiles.h"

namespace fdsa {

struct Work {
  Node* n;
  std::string path;
  uint64_t device = 0;  // as the parent's listing gave it
};

class Scanner {
 public:
  Scanner(std::stop_token c, Options o, Result& r, Node* rootNode);

  // Walks the tree with opts.Workers tasks and settles the hard links.
  void walk();
  // Starts the periodic reporter (when there is a callback). stopProgress ends it and sends the
  // last record; destroying the scanner ends it too, on every way out.
  void startProgress();
  void stopProgress();
  // The duplicate search's progress hook.
  void report(int64_t done, int64_t total);
  // Moves the collected statistics and counters into the result.
  void fill(Result& r);

  std::vector<LiveFolder> live() const;
  void mergeAcc(const Acc& acc);
  bool cancelled() const { return ctx.stop_requested(); }

  std::stop_token ctx;
  Options opts;
  int64_t now;
  bool dedupe;
  LinkSet ids;
  TopFiles top;
  FileOwnerTable fileOwners;  // when files are kept with their owners
  Node* root;
  std::chrono::steady_clock::time_point startedClock;

  std::span<Node*> groups;             // the root's children, once groupsReady
  std::atomic<bool> groupsReady{false};

  std::mutex mu;
  std::condition_variable cond;
  std::vector<Work> stack;
  int64_t pending = 1;

  std::atomic<int64_t> files{0}, dirs{0}, bytes{0};
  std::atomic<int64_t> errCount{0};
  std::atomic<int64_t> links{0};
  std::atomic<int64_t> cloudFiles{0}, cloudSize{0};
  std::atomic<int64_t> hlFiles{0}, hlSize{0};

  // The folder most recently started; kept only when someone watches progress.
  mutable std::mutex currentMu;
  std::string current;

  std::mutex errMu;
  std::vector<ScanError> errors;
  std::vector<dupCand> cands;
  Acc totals;

  std::vector<std::unique_ptr<Arena>> arenas;  // one per walker task, handed to the result

  // What a walker or the reporter threw; the walk stops and the scan fails with it.
  TaskFailure failure;

 private:
  struct Task;
  void worker(Task& t);
  void readDir(const Work& w, Task& t);
  void setCurrent(std::string_view text);
  Progress snapshot() const;

  std::mutex repMu_;
  std::condition_variable_any repCv_;
  std::jthread reporter_;  // last: stopped and joined before anything it reads goes
};

inline constexpr size_t maxErrors = 500;

}  // namespace fdsa
