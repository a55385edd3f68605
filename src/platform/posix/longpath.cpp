#include "platform/posix/longpath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace fdsa::platform {

namespace {

void closeKeepErrno(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

// `path` (NUL-terminated at its end) opened relative to `base`, piece by piece when it is long.
int openLongAt(int base, std::string_view path, int flags) {
  if (path.size() < PATH_MAX) return openat(base, path.data(), flags);
  char piece[PATH_MAX];  // no allocation: this runs once per deep folder
  int at = base;
  auto release = [&] {
    if (at != base) closeKeepErrno(at);
  };
  size_t pos = 0;
  while (path.size() - pos >= PATH_MAX) {
    // The longest run of whole names that fits; names are far shorter than the limit.
    const size_t cut = path.rfind('/', pos + PATH_MAX - 2);
    if (cut == std::string_view::npos || cut <= pos) {
      release();
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(piece, path.data() + pos, cut - pos);
    piece[cut - pos] = 0;
    // A folder reached on the way is only passed through, as the system does for a short path.
    const int fd = openat(at, piece, O_PATH | O_DIRECTORY | O_CLOEXEC);
    release();
    if (fd < 0) return -1;
    at = fd;
    pos = cut + 1;
  }
  const int fd = openat(at, path.data() + pos, flags);
  release();
  return fd;
}

// Paths shorter than this cost little to resolve whole; deeper ones go through the anchor.
constexpr size_t anchorFrom = 1024;

// The deep folder this thread opened last.
struct Anchor {
  int fd = -1;
  std::string path;
  ~Anchor() {
    if (fd >= 0) close(fd);
  }
};
thread_local Anchor anchor;

}  // namespace

int openLong(const std::string& path, int flags) { return openLongAt(AT_FDCWD, path, flags); }

int openDirLong(const std::string& path, int flags) {
  if (path.size() < anchorFrom) return openLong(path, flags);
  Anchor& a = anchor;
  const bool below = a.fd >= 0 && path.size() > a.path.size() + 1 && path.starts_with(a.path) &&
                     path[a.path.size()] == '/';
  const int fd = below ? openLongAt(a.fd, std::string_view(path).substr(a.path.size() + 1), flags)
                       : openLong(path, flags);
  if (fd < 0) return fd;
  const int keep = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (keep >= 0) {
    if (a.fd >= 0) close(a.fd);
    a.fd = keep;
    a.path.assign(path);
  }
  return fd;
}

}  // namespace fdsa::platform
