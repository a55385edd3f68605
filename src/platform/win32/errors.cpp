/*
 * Turns Windows error codes and C errno values into the platform layer's Error, and maps a few
 * Windows codes to a not-found test or a short message. sysError asks the system for the code's
 * text and falls back to a numbered message. ioError keeps only the strerror text, without any
 * code.
 */
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/win32/wide.h"

namespace fdsa::platform {

Error sysError(int code) {
  wchar_t* text = nullptr;
  // The system allocates the text, so the address of the pointer is passed cast as the buffer. It
  // is freed with LocalFree further down whether or not the conversion worked.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string msg;
  if (n > 0 && text) {
    msg = utf16At(text, n);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' ')) msg.pop_back();
  }
  if (text) LocalFree(text);
  // A code the system has no text for still gets a message; for example, 12345 gives "system error
  // 12345".
  if (msg.empty()) msg = "system error " + std::to_string(code);
  return Error(std::move(msg), code);
}

bool notFound(const Error& err) {
  return err.code() == ERROR_FILE_NOT_FOUND || err.code() == ERROR_PATH_NOT_FOUND;
}

std::string friendlyErr(const Error& err) {
  switch (err.code()) {
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "not found (deleted during the scan?)";
    case ERROR_SHARING_VIOLATION:
      return "in use by another program";
    default:
      return err.text;
  }
}

Error ioError(int errnoValue) {
  // errno values are the C library's, not Windows codes: keep the text only.
  std::string text = std::strerror(errnoValue ? errnoValue : EIO);
  // Only an ASCII capital first letter is lowered, so "Permission denied" becomes "permission
  // denied".
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return Error(std::move(text));
}

}  // namespace fdsa::platform
