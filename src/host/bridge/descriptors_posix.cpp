/*
 * Adjusts the open-file limit and a socket's close-on-exec flag with POSIX calls.
 */
#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>

#include "host/bridge/descriptors.h"
#include "platform/files.h"

namespace fdsa::host {

void raiseDescriptorLimit() {
  rlimit lim{};
  // Nothing is done when the limit cannot be read or when the soft limit already equals the hard
  // one.
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  lim.rlim_cur = lim.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &lim);  // where refused, the old limit stays: still a working server
}

Status closeOnExec(std::uintptr_t socket) {
  const int fd = static_cast<int>(socket);
  // The descriptor's existing flags are read and kept; only FD_CLOEXEC is added to them.
  const int flags = fcntl(fd, F_GETFD);
  if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0)
    return std::unexpected(Error::wrap("cannot keep the socket from programs started later", platform::sysError(errno)));
  return {};
}

}  // namespace fdsa::host
