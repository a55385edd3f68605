/*
 * Implements the desktop bridge calls on Windows: it opens a URL with the shell, finds the
 * Downloads folder and tests whether a path exists. Strings are UTF-8 in the program and are
 * turned into UTF-16 around each API call.
 */
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "host/bridge/desktop.h"
#include "platform/files.h"

namespace fdsa::host {

namespace {

// Converts in two passes: the first call, given no buffer, returns the UTF-16 length, and the
// second fills a string of exactly that size. The input's size is passed, so no terminator is
// counted.
std::wstring wide(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const wchar_t* w) {
  // A length of -1 counts the terminator in n, so the string holds n-1 characters and the
  // converter writes its terminator into the string's own trailing slot.
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace

bool hasDesktop() { return true; }

Status openInBrowser(std::string_view url) {
  auto r = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW signals success with a value above 32, and smaller values are error codes.
  if (r <= 32) return fail("cannot open the browser", static_cast<int>(r));
  return {};
}

Expected<std::string> downloadFolder() {
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &path);
  if (FAILED(hr)) {
    // The buffer is freed even when the call failed.
    CoTaskMemFree(path);
    return fail("the Downloads folder cannot be found", static_cast<int>(hr));
  }
  std::string dir = narrow(path);
  CoTaskMemFree(path);
  return dir;
}

void endPrompts() {}

Expected<bool> pathExists(const std::string& path) {
  if (GetFileAttributesW(wide(platform::longPath(path)).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD err = GetLastError();
  // Only a missing file counts as absent, and any other failure becomes an error.
  if (err == ERROR_FILE_NOT_FOUND) return false;
  return std::unexpected(platform::sysError(static_cast<int>(err)));
}

}  // namespace fdsa::host
