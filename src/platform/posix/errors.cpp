#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace fdsa::platform {

Error sysError(int code) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  std::string text = strerror_r(code, buf, sizeof buf);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return Error(std::move(text), code);
}

bool notFound(const Error& err) { return err.code() == ENOENT; }

std::string friendlyErr(const Error& err) {
  switch (err.code()) {
    case EACCES:
    case EPERM:
      return "access denied";
    case ENOENT:
      return "not found (deleted during the scan?)";
    case EBUSY:
    case ETXTBSY:
      return "in use by another program";
    default:
      return err.text;
  }
}

}  // namespace fdsa::platform
