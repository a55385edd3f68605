/*
 * Posix forms of the file helpers: failed C library calls become system errors, files open for
 * writing through fopen, and arguments and paths pass through unchanged.
 */
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/process.h"

namespace fdsa::platform {

Error ioError(int errnoValue) {
  // A zero errno, which a failed call can leave, still gives an error, as EIO.
  return sysError(errnoValue ? errnoValue : EIO);
}

Expected<std::FILE*> createFile(const std::string& path) {
  // Cleared so that a stale errno from an earlier call is never reported for this open.
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::unexpected(ioError(errno));
  return f;
}

std::vector<std::string> programArgs(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::string longPath(const std::string& path) { return path; }

}  // namespace fdsa::platform
