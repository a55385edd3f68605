#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/platform.h"

namespace fdsa::platform {

Expected<std::string> absPath(std::string_view path) {
  std::string full;
  if (path.empty() || path[0] != '/') {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
      if (errno != ERANGE) return std::unexpected(sysError(errno));
      buf.resize(buf.size() * 2);
    }
    full = buf.data();
    full += '/';
  }
  full += path;

  // Lexical cleaning: symbolic links are not resolved, so ".." removes the previous name.
  std::vector<std::string_view> parts;
  std::string_view rest = full;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (auto p : parts) {
    out += '/';
    out += p;
  }
  if (out.empty()) out.push_back('/');
  return out;
}

void appendPath(std::string& dir, std::string_view name) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  dir += name;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  appendPath(out, name);
  return out;
}

}  // namespace fdsa::platform
