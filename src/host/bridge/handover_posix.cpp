/*
 * Passes the port and token to an elevated copy through a private file under XDG_RUNTIME_DIR.
 * writeHandover creates the file with a random name, mode 0600 and O_EXCL. takeHandover reads it
 * once and deletes it, then parses the magic line, a port line and a 64-hex-digit token line.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "host/bridge/handover.h"
#include "host/bridge/token.h"
#include "platform/files.h"

namespace fdsa::host {

namespace {

// Every handover file starts with this exact line, so any other file is refused.
constexpr std::string_view magic = "ferncove-handover 1\n";
constexpr size_t maxFile = 256;

std::string sysText(int e) { return std::strerror(e); }

}  // namespace

Expected<std::string> writeHandover(const Handover& h) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime)
    return fail("no private folder (XDG_RUNTIME_DIR) to hand the page to an elevated copy through");
  std::array<unsigned char, 12> raw{};
  if (Status st = osRandom(raw); !st) return std::unexpected(st.error());
  std::string name = "ferncove-handover-";
  for (unsigned char b : raw) {
    name += "0123456789abcdef"[b >> 4];
    name += "0123456789abcdef"[b & 15];
  }
  std::string path = platform::joinPath(runtime, name);
  // Fails if the name already exists or is a symbolic link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create " + path + ": " + sysText(errno), errno);
  const std::string text = std::string(magic) + std::to_string(h.port) + "\n" + h.token + "\n";
  const ssize_t n = ::write(fd, text.data(), text.size());
  // errno is saved before close can change it.
  const int e = errno;
  // A short or failed write, or a failed close, removes the partial file.
  if (::close(fd) != 0 || n != static_cast<ssize_t>(text.size())) {
    ::unlink(path.c_str());
    return fail("cannot write " + path + ": " + sysText(n < 0 ? e : EIO), e);
  }
  return path;
}

Expected<Handover> takeHandover(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail("cannot read the handover " + path + ": " + sysText(errno), errno);
  struct stat st{};
  // One byte beyond the limit is read, so an oversized file shows up as n > maxFile.
  std::string text(maxFile + 1, '\0');
  ssize_t n = -1;
  // Reads only a regular file whose group and other permission bits are all clear, and otherwise n
  // stays -1.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0) n = ::read(fd, text.data(), text.size());
  ::close(fd);
  ::unlink(path.c_str());
  if (n < 0 || static_cast<size_t>(n) > maxFile) return fail("the handover " + path + " is not a private file");
  text.resize(static_cast<size_t>(n));
  if (!text.starts_with(magic)) return fail("the handover " + path + " is not one");
  std::string_view rest = std::string_view(text).substr(magic.size());
  Handover h;
  unsigned port = 0;
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
  // For "8080\n…", port becomes 8080 and p points at the '\n'. A zero port, one above 65535, or a
  // missing newline is refused.
  if (ec != std::errc() || port == 0 || port > 65535 || p == rest.data() + rest.size() || *p != '\n')
    return fail("the handover " + path + " holds no port");
  h.port = static_cast<uint16_t>(port);
  rest.remove_prefix(static_cast<size_t>(p - rest.data()) + 1);
  // Exactly 64 token characters and a newline must remain, with nothing after them.
  if (rest.size() != 65 || rest.back() != '\n') return fail("the handover " + path + " holds no token");
  h.token = rest.substr(0, 64);
  for (char c : h.token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return fail("the handover " + path + " holds no token");
  return h;
}

}  // namespace fdsa::host
