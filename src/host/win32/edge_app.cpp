// Edge in app mode for machines without the WebView2 runtime.
#include "host/win32/edge_app.h"

#include <vector>

namespace fdsa::host::win32 {

std::wstring quoteArg(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(arg);
  // Backslashes are literal except before a quote, where they pair up; so double those in front
  // of a quote and those at the end (they precede the closing quote).
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"') {
      out.append(slashes * 2 + 1, L'\\');
    } else {
      out.append(slashes, L'\\');
    }
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring edgeCommandLine(std::wstring_view edgeExe, std::wstring_view url,
                             std::wstring_view dataFolder) {
  std::wstring line = quoteArg(edgeExe);
  // Each flag is quoted together with its value, so a URL or folder with spaces stays inside its
  // flag.
  for (std::wstring arg : {L"--app=" + std::wstring(url), L"--user-data-dir=" + std::wstring(dataFolder),
                           std::wstring(L"--no-first-run"), std::wstring(L"--no-default-browser-check")}) {
    line += L' ';
    line += quoteArg(arg);
  }
  return line;
}

std::wstring unquotePath(std::wstring_view path) {
  while (!path.empty() && (path.front() == L' ' || path.front() == L'\t')) path.remove_prefix(1);
  while (!path.empty() && (path.back() == L' ' || path.back() == L'\t')) path.remove_suffix(1);
  // After trimming, only one matching pair of quotes is removed: " "C:\x\msedge.exe" " gives
  // C:\x\msedge.exe, while a lone leading quote stays.
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  return std::wstring(path);
}

namespace {

// Reads the key's unnamed default value; empty when the key or value is missing, is not a string,
// or is 64 KiB or larger.
std::wstring defaultValue(HKEY root, const wchar_t* subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  std::wstring value;
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 0 && bytes < 65536) {
    // One extra zeroed element keeps the text NUL-ended even when the stored value is not; assign
    // stops at the first NUL.
    std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes) ==
        ERROR_SUCCESS) {
      value.assign(buf.data());
      if (type == REG_EXPAND_SZ) {
        wchar_t expanded[MAX_PATH * 2];
        DWORD n = ExpandEnvironmentStringsW(value.c_str(), expanded, MAX_PATH * 2);
        // n counts the terminator; a result larger than the buffer means truncation, so the
        // unexpanded text is kept.
        if (n > 0 && n <= MAX_PATH * 2) value = expanded;
      }
    }
  }
  RegCloseKey(key);
  return value;
}

}  // namespace

Expected<std::wstring> findEdge() {
  const wchar_t* sub = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    std::wstring exe = unquotePath(defaultValue(root, sub));
    if (exe.empty()) continue;
    DWORD a = GetFileAttributesW(exe.c_str());
    // The App Paths record is used only when it names an existing file, not a folder.
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY)) return exe;
  }
  return fail("Microsoft Edge is not installed");
}

Expected<HANDLE> startEdgeApp(const std::wstring& edgeExe, const std::wstring& url,
                              const std::wstring& dataFolder) {
  std::wstring line = edgeCommandLine(edgeExe, url, dataFolder);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The executable is named explicitly, so no search path and no shell takes part.
  if (!CreateProcessW(edgeExe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return fail("cannot start Microsoft Edge", static_cast<int>(GetLastError()));
  // Only the process handle is kept; the thread handle is closed here.
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

}  // namespace fdsa::host::win32
