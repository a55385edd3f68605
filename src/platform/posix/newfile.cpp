#include "platform/newfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace fdsa::platform {

namespace {

// A path holding a NUL would name a shorter path at the system call.
bool hasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

Error nulError() { return Error("a path holds a NUL character", EINVAL); }

}  // namespace

Expected<std::FILE*> createNewFile(const std::string& path) {
  if (hasNul(path)) return std::unexpected(nulError());
  // O_EXCL fails on any existing name, a link included, and so never follows one.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(sysError(errno));
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    close(fd);
    unlink(path.c_str());
    return std::unexpected(sysError(err));
  }
  return f;
}

Status renameFile(const std::string& from, const std::string& to, bool replace) {
  if (hasNul(from) || hasNul(to)) return std::unexpected(nulError());
  if (replace) {
    if (rename(from.c_str(), to.c_str()) != 0) return std::unexpected(sysError(errno));
    return {};
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(sysError(errno));
  // A file system without the flag: a second name, which never replaces, then the first goes.
  if (link(from.c_str(), to.c_str()) != 0) return std::unexpected(sysError(errno));
  unlink(from.c_str());
  return {};
}

Status removeFile(const std::string& path) {
  if (hasNul(path)) return std::unexpected(nulError());
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(sysError(errno));
  return {};
}

bool taken(const Error& e) { return e.code() == EEXIST; }

}  // namespace fdsa::platform
