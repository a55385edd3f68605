#include "platform/userdata.h"

#include <cstdlib>
#include <string_view>

namespace fdsa::platform {

std::string localDataFolder() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules ask.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + (std::string_view(home).ends_with('/') ? "" : "/") + ".local/share";
  return {};
}

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? home : "";
}

bool pathsIgnoreCase() { return false; }

}  // namespace fdsa::platform
