#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/win32/wide.h"

namespace fdsa::platform {

Expected<std::FILE*> createFile(const std::string& path) {
  errno = 0;
  std::FILE* f = _wfopen(toWide(path).c_str(), L"wb");
  if (!f) return std::unexpected(ioError(errno));
  return f;
}

// The C runtime's argv is in the ANSI code page; the wide command line keeps every name.
std::vector<std::string> programArgs(int argc, char** argv) {
  int n = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wargv) return {argv + 1, argv + argc};
  std::vector<std::string> out;
  for (int i = 1; i < n; ++i) out.push_back(fromWide(wargv[i]));
  LocalFree(wargv);
  return out;
}

}  // namespace fdsa::platform
