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

}  // namespace

int openLong(const std::string& path, int flags) {
  if (path.size() < PATH_MAX) return open(path.c_str(), flags);
  char piece[PATH_MAX];  // no allocation: this runs once per deep folder
  int at = AT_FDCWD;
  size_t pos = 0;
  while (path.size() - pos >= PATH_MAX) {
    // The longest run of whole names that fits; names are far shorter than the limit.
    const size_t cut = path.rfind('/', pos + PATH_MAX - 2);
    if (cut == std::string::npos || cut <= pos) {
      if (at != AT_FDCWD) close(at);
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(piece, path.data() + pos, cut - pos);
    piece[cut - pos] = 0;
    // A folder reached on the way is only passed through, as the system does for a short path.
    const int fd = openat(at, piece, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at != AT_FDCWD) closeKeepErrno(at);
    if (fd < 0) return -1;
    at = fd;
    pos = cut + 1;
  }
  const int fd = openat(at, path.c_str() + pos, flags);
  closeKeepErrno(at);
  return fd;
}

}  // namespace fdsa::platform
