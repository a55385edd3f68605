#pragma once
// Changes below a folder as the system reports them: the folders whose entries were created,
// deleted, moved, written or changed, gathered for a short moment and handed over together.
// posix/watch.cpp: fanotify marks on the whole file system (directory handle and name of every
// change) where the process may use them, else inotify on every folder up to the user's limit of
// watches; win32/watch.cpp: ReadDirectoryChangesW on the folder with its subtree.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace fdsa::platform {

struct WatchState {
  std::string method;         // "fanotify", "inotify" or "ReadDirectoryChangesW"
  int64_t folders = 0;        // folders watched one by one (inotify); 0 when the whole tree is
  bool limitReached = false;  // some folders are not watched: the user's limit of watches was reached
};

// One gathering of changes: the folders whose entries changed, full paths, each once, in no
// particular order. `lost` when the system dropped events: anything below the root may have
// changed. Called on the watcher's own thread.
struct Changes {
  std::vector<std::string> folders;
  bool lost = false;
};
using ChangeFn = std::function<void(Changes)>;

class ChangeFeed {
 public:
  virtual ~ChangeFeed() = default;  // stops watching; no call follows its end
  virtual WatchState state() const = 0;
};

// Watches `root` and every folder below it. Changes are gathered from the first one for `gather`,
// then handed to `onChanges`.
Expected<std::unique_ptr<ChangeFeed>> watchTree(const std::string& root, std::chrono::milliseconds gather,
                                                ChangeFn onChanges);

}  // namespace fdsa::platform
