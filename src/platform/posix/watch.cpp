#include "platform/watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_set>

#include "platform/files.h"

namespace fdsa::platform {

namespace {

using FeedClock = std::chrono::steady_clock;

// A descriptor closed on every way out.
struct OwnedFd {
  int fd = -1;
  explicit OwnedFd(int f = -1) : fd(f) {}
  OwnedFd(OwnedFd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  OwnedFd& operator=(OwnedFd&&) = delete;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// What both feeds share: the thread that waits for events or the stop, gathers the changed
// folders from the first event on for `gather`, then hands them over.
class Feed : public ChangeFeed {
 public:
  Feed(OwnedFd events, OwnedFd stop, std::chrono::milliseconds gather, ChangeFn onChanges)
      : events_(std::move(events)), stop_(std::move(stop)), gather_(gather), onChanges_(std::move(onChanges)) {}

  WatchState state() const override {
    std::lock_guard lock(mu_);
    return state_;
  }

 protected:
  void start() {
    thread_ = std::jthread([this] { run(); });
  }
  // Ends the thread; the derived feed calls it first in its destructor, before its own state goes.
  void end() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    (void)!::write(stop_.fd, &one, sizeof one);
    thread_.join();
  }
  // Reads what is waiting on the descriptor into the gathering.
  virtual void drain() = 0;
  // Turns the gathering into full paths below the root, each once.
  virtual void flush(Changes& out) = 0;

  void changed() { pending_ = true; }
  void lost() { lost_ = pending_ = true; }
  void setState(auto&& f) {
    std::lock_guard lock(mu_);
    f(state_);
  }

  OwnedFd events_;

 private:
  void run() {
    pollfd fds[2] = {{events_.fd, POLLIN, 0}, {stop_.fd, POLLIN, 0}};
    FeedClock::time_point due{};
    for (;;) {
      int timeout = -1;
      if (pending_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - FeedClock::now()).count();
        timeout = left > 0 ? static_cast<int>(left) : 0;
      }
      const int n = ::poll(fds, 2, timeout);
      if (n < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      if (n > 0 && (fds[0].revents & POLLIN)) {
        const bool was = pending_;
        drain();
        if (!was && pending_) due = FeedClock::now() + gather_;
      }
      if (pending_ && FeedClock::now() >= due) {
        Changes c;
        c.lost = lost_;
        flush(c);
        pending_ = lost_ = false;
        if (!c.folders.empty() || c.lost) onChanges_(std::move(c));
      }
    }
  }

  OwnedFd stop_;
  std::chrono::milliseconds gather_;
  ChangeFn onChanges_;
  bool pending_ = false, lost_ = false;
  mutable std::mutex mu_;
  WatchState state_;
  std::jthread thread_;
};

bool isBelow(std::string_view path, std::string_view root) {
  if (!path.starts_with(root)) return false;
  return path.size() == root.size() || root.ends_with('/') || path[root.size()] == '/';
}

// ---- fanotify: one mark on the file system; each event names its folder by handle ----

class FanotifyFeed final : public Feed {
 public:
  FanotifyFeed(OwnedFd events, OwnedFd stop, OwnedFd mount, std::string root, std::chrono::milliseconds gather,
               ChangeFn f)
      : Feed(std::move(events), std::move(stop), gather, std::move(f)),
        mount_(std::move(mount)),
        root_(std::move(root)) {
    setState([](WatchState& s) { s.method = "fanotify"; });
    start();
  }
  ~FanotifyFeed() override { end(); }

 private:
  void drain() override {
    alignas(fanotify_event_metadata) char buf[16384];
    for (;;) {
      const ssize_t got = ::read(events_.fd, buf, sizeof buf);
      if (got <= 0) return;
      // Records follow each other by their lengths, not aligned: each is copied out before use.
      fanotify_event_metadata m;
      for (size_t off = 0; off + sizeof m <= static_cast<size_t>(got); off += m.event_len) {
        std::memcpy(&m, buf + off, sizeof m);
        if (m.event_len < sizeof m || off + m.event_len > static_cast<size_t>(got)) break;
        if (m.mask & FAN_Q_OVERFLOW) {
          lost();
          continue;
        }
        const char* p = buf + off + m.metadata_len;
        const char* end = buf + off + m.event_len;
        while (p + sizeof(fanotify_event_info_header) <= end) {
          fanotify_event_info_header h;
          std::memcpy(&h, p, sizeof h);
          if (h.len == 0 || p + h.len > end) break;
          if (h.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME || h.info_type == FAN_EVENT_INFO_TYPE_DFID) {
            const char* handle = p + sizeof(fanotify_event_info_fid);
            file_handle fh;
            std::memcpy(&fh, handle, sizeof fh);
            // The folder by its handle, compared as bytes: a storm in one folder is one entry.
            dirs_.emplace(handle, sizeof(file_handle) + fh.handle_bytes);
            changed();
          }
          p += h.len;
        }
      }
    }
  }

  void flush(Changes& out) override {
    for (const std::string& h : dirs_) {
      alignas(file_handle) char buf[sizeof(file_handle) + MAX_HANDLE_SZ];
      if (h.size() > sizeof buf) continue;
      std::memcpy(buf, h.data(), h.size());
      OwnedFd dir(::open_by_handle_at(mount_.fd, reinterpret_cast<file_handle*>(buf), O_PATH | O_CLOEXEC));
      if (dir.fd < 0) continue;  // gone since: its parent's change says so
      char link[64];
      std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir.fd);
      std::string path(4096, '\0');
      const ssize_t n = ::readlink(link, path.data(), path.size());
      if (n <= 0 || static_cast<size_t>(n) >= path.size()) continue;
      path.resize(static_cast<size_t>(n));
      if (isBelow(path, root_)) out.folders.push_back(std::move(path));
    }
    dirs_.clear();
  }

  OwnedFd mount_;
  std::string root_;
  std::unordered_set<std::string> dirs_;
};

Expected<std::unique_ptr<ChangeFeed>> tryFanotify(const std::string& root, OwnedFd& stop,
                                                  std::chrono::milliseconds gather, ChangeFn& f) {
  OwnedFd fd(::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_DFID_NAME,
                        O_RDONLY | O_CLOEXEC | O_LARGEFILE));
  if (fd.fd < 0) return std::unexpected(sysError(errno));
  const uint64_t mask =
      FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_MODIFY | FAN_ATTRIB | FAN_ONDIR;
  if (::fanotify_mark(fd.fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, mask, AT_FDCWD, root.c_str()) != 0)
    return std::unexpected(sysError(errno));
  OwnedFd mount(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (mount.fd < 0) return std::unexpected(sysError(errno));
  // Handles are opened again only with CAP_DAC_READ_SEARCH: find out now rather than per event.
  alignas(file_handle) char buf[sizeof(file_handle) + MAX_HANDLE_SZ];
  auto* fh = reinterpret_cast<file_handle*>(buf);
  fh->handle_bytes = MAX_HANDLE_SZ;
  int mountID = 0;
  if (::name_to_handle_at(AT_FDCWD, root.c_str(), fh, &mountID, 0) != 0) return std::unexpected(sysError(errno));
  OwnedFd probe(::open_by_handle_at(mount.fd, fh, O_PATH | O_CLOEXEC));
  if (probe.fd < 0) return std::unexpected(sysError(errno));
  return std::make_unique<FanotifyFeed>(std::move(fd), std::move(stop), std::move(mount), root, gather,
                                        std::move(f));
}

// ---- inotify: a watch on every folder, up to the user's limit ----

class InotifyFeed final : public Feed {
 public:
  InotifyFeed(OwnedFd events, OwnedFd stop, const std::string& root, std::chrono::milliseconds gather, ChangeFn f)
      : Feed(std::move(events), std::move(stop), gather, std::move(f)) {
    struct stat st;
    if (::stat(root.c_str(), &st) == 0) dev_ = st.st_dev;
    setState([](WatchState& s) { s.method = "inotify"; });
    addTree(-1, root);
    start();
  }
  ~InotifyFeed() override { end(); }

  bool rootWatched() const { return !folders_.empty(); }

 private:
  static constexpr uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                   IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

  // A watched folder by its watch: its parent's watch and its own name (the root: its path), so
  // that a folder moved within the tree is renamed in one place.
  struct Folder {
    int parent = -1;
    std::string name;
    bool live = false;
  };

  std::string pathOf(int wd) const {
    std::vector<int> chain;
    for (int w = wd; w >= 0; w = folders_[static_cast<size_t>(w)].parent) chain.push_back(w);
    std::string p;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const std::string& n = folders_[static_cast<size_t>(*it)].name;
      if (p.empty()) p = n;
      else appendPath(p, n);
    }
    return p;
  }

  // Watches `name` in the folder of watch `parent` (or the root, by path) and every folder below
  // it on the same device. Past the user's limit the rest stays unwatched, and the state says so.
  // Answers the watch of `name` itself, -1 when it has none.
  int addTree(int parent, const std::string& name) {
    struct Item {
      int parent;
      std::string name, path;
    };
    std::vector<Item> todo{{parent, name, parent < 0 ? name : joinPath(pathOf(parent), name)}};
    int64_t added = 0;
    bool full = false;
    int top = -1;
    while (!todo.empty() && !full) {
      Item it = std::move(todo.back());
      todo.pop_back();
      const int wd = ::inotify_add_watch(events_.fd, it.path.c_str(), mask);
      if (wd < 0) {
        full = errno == ENOSPC;
        continue;  // gone, not a folder, or not readable: nothing to watch there
      }
      if (static_cast<size_t>(wd) >= folders_.size()) folders_.resize(static_cast<size_t>(wd) + 1);
      Folder& f = folders_[static_cast<size_t>(wd)];
      if (!f.live) ++added;
      f = {it.parent, it.name, true};
      if (top < 0) top = wd;
      OwnedFd dir(::open(it.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
      if (dir.fd < 0) continue;
      DIR* d = ::fdopendir(dir.fd);
      if (!d) continue;
      dir.fd = -1;  // the stream owns it now
      while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        struct stat st;
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (st.st_dev != dev_) continue;  // a mount point: not entered, as the walk does not
        todo.push_back({wd, e->d_name, joinPath(it.path, e->d_name)});
      }
      ::closedir(d);
    }
    setState([&](WatchState& s) {
      s.folders += added;
      s.limitReached = s.limitReached || full;
    });
    return top;
  }

  void drain() override {
    alignas(inotify_event) char buf[16384];
    for (;;) {
      const ssize_t got = ::read(events_.fd, buf, sizeof buf);
      if (got <= 0) return;
      for (const char* p = buf; p + sizeof(inotify_event) <= buf + got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);  // the kernel keeps records aligned
        p += sizeof(inotify_event) + e->len;
        if (e->mask & IN_Q_OVERFLOW) {
          lost();
          continue;
        }
        if (e->wd < 0 || static_cast<size_t>(e->wd) >= folders_.size() || !folders_[static_cast<size_t>(e->wd)].live)
          continue;
        if (e->mask & IN_IGNORED) {  // the folder is gone, or was unmounted
          folders_[static_cast<size_t>(e->wd)].live = false;
          setState([](WatchState& s) { --s.folders; });
          continue;
        }
        dirs_.insert(e->wd);
        changed();
        // A folder made or moved in: watched from now on (the same watch, renamed, for one moved
        // within the tree), and read again whole, as it may have filled before its watch.
        if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len > 0)
          if (const int made = addTree(e->wd, e->name); made >= 0) dirs_.insert(made);
      }
    }
  }

  void flush(Changes& out) override {
    for (int wd : dirs_)
      if (folders_[static_cast<size_t>(wd)].live) out.folders.push_back(pathOf(wd));
    dirs_.clear();
  }

  dev_t dev_ = 0;
  std::vector<Folder> folders_;  // by watch descriptor; touched by the feed's thread only once started
  std::unordered_set<int> dirs_;
};

}  // namespace

Expected<std::unique_ptr<ChangeFeed>> watchTree(const std::string& root, std::chrono::milliseconds gather,
                                                ChangeFn onChanges) {
  OwnedFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (stop.fd < 0) return std::unexpected(sysError(errno));
  auto fan = tryFanotify(root, stop, gather, onChanges);
  if (fan) return fan;
  OwnedFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (fd.fd < 0) return std::unexpected(sysError(errno));
  auto feed = std::make_unique<InotifyFeed>(std::move(fd), std::move(stop), root, gather, std::move(onChanges));
  if (!feed->rootWatched()) return fail("cannot watch " + root + ": the folder cannot be read");
  return feed;
}

}  // namespace fdsa::platform
