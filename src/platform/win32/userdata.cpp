/*
 * Gives the per-user folders from LOCALAPPDATA and USERPROFILE, empty when a variable is unset or
 * empty, and makes paths compare ignoring case.
 */
#include "platform/userdata.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace fdsa::platform {

std::string localDataFolder() {
  const wchar_t* v = _wgetenv(L"LOCALAPPDATA");
  if (!v || !*v) return {};
  return fromWide(v);
}

std::string homeFolder() {
  const wchar_t* v = _wgetenv(L"USERPROFILE");
  if (!v || !*v) return {};
  return fromWide(v);
}

bool pathsIgnoreCase() { return true; }

}  // namespace fdsa::platform
