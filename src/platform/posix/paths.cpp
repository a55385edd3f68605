#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/files.h"

namespace fdsa::platform {

bool isAbsolute(std::string_view path) { return path.starts_with('/'); }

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

  // Cleaned as text: symbolic links are not resolved and the path stays as typed, except at a
  // "..": that goes where the system goes, to the parent of the folder the text before it
  // resolves to (lb/.. where lb links elsewhere is the parent of lb's target, not the folder that
  // holds lb). Text that does not resolve (a folder not there) loses its last name, as before.
  std::string out;
  std::string_view rest = full;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (out.empty()) continue;  // ".." of "/" is "/"
      std::unique_ptr<char, decltype(&std::free)> real(realpath(out.c_str(), nullptr), &std::free);
      if (real) out = real.get();
      out.resize(out.rfind('/'));  // "" for a folder right below "/"
      continue;
    }
    out += '/';
    out += part;
  }
  if (out.empty()) out.push_back('/');
  return out;
}

char pathSeparator() { return '/'; }

void appendPath(std::string& dir, std::string_view name) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  dir += name;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  appendPath(out, name);
  return out;
}

std::string_view baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return {};
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace fdsa::platform
