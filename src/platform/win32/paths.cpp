/*
 * Windows path handling. It tells absolute paths apart (UNC, long-path prefixes, and drive letters
 * followed by a separator) and makes paths absolute with GetFullPathNameW. When splitting, both
 * slash kinds count as separators; when joining, a backslash is written.
 */
#include <windows.h>

#include <vector>

#include "platform/files.h"
#include "platform/win32/wide.h"

namespace fdsa::platform {

bool isAbsolute(std::string_view path) {
  const auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && sep(path[0]) && sep(path[1])) return true;  // \\server\share, \\?\C:\x
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  // "C:" and "C:\x" count as absolute, but "C:x" is relative to the drive's current folder and
  // returns false.
  return drive && (path.size() == 2 || sep(path[2]));
}

Expected<std::string> absPath(std::string_view path) {
  std::string p(path);
  if (p.size() == 2 && p[1] == ':') p += '\\';  // "D:" is the drive's root, not its current folder
  if (p.find('\0') != std::string::npos) return std::unexpected(sysError(ERROR_INVALID_NAME));
  std::wstring wide = toWide(p);
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) return std::unexpected(sysError(static_cast<int>(GetLastError())));
    // A result below the buffer size is the length without the terminator. Anything else is the
    // size needed, terminator included. For example, a 300-character path returns 301 against
    // MAX_PATH, so the buffer grows to 302 and the call is repeated.
    if (n < buf.size()) return utf16At(buf.data(), n);
    buf.resize(n + 1);
  }
}

char pathSeparator() { return '\\'; }

void appendPath(std::string& dir, std::string_view name) {
  // An empty dir gets a separator too, so joining "" and "a" gives "\a".
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
  dir += name;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  appendPath(out, name);
  return out;
}

std::string_view baseName(std::string_view path) {
  auto isSep = [](char c) { return c == '\\' || c == '/'; };
  while (!path.empty() && isSep(path.back())) path.remove_suffix(1);
  const size_t sep = path.find_last_of("\\/");
  std::string_view last = sep == std::string_view::npos ? path : path.substr(sep + 1);
  // For example, "C:\" is trimmed to "C:" and returns an empty name.
  if (last.size() == 2 && last[1] == ':') return {};  // a drive root such as C:
  return last;
}

}  // namespace fdsa::platform
