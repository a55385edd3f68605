/*
 * Fills the buffer from getrandom. It loops because a call may return fewer bytes than asked, and
 * retries when a signal interrupts it with EINTR.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "host/bridge/token.h"
#include "platform/files.h"

namespace fdsa::host {

Status osRandom(std::span<unsigned char> out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("the system's random source failed: ") + platform::sysError(errno).text, errno);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace fdsa::host
