// Cleanup rules for Linux: trash, temporary folders, crash dumps, package caches, the journal,
// home caches and downloads. Paths and names arrive lower-cased.
#include <algorithm>
#include <array>

#include "platform/cleanup.h"
#include "platform/posix/mounts.h"
#include "platform/text.h"

namespace fdsa::platform {

namespace {

bool endsWithAny(std::string_view path, std::initializer_list<std::string_view> ends) {
  return std::any_of(ends.begin(), ends.end(), [&](std::string_view e) { return path.ends_with(e); });
}

// A volume's trash folder is ".Trash-<uid>" right at the root of the mounted file system.
bool volumeTrash(std::string_view path, std::string_view name) {
  constexpr std::string_view prefix = ".trash-";
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  if (!std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  if (!path.ends_with(name) || path.size() == name.size()) return false;
  std::string_view parent = path.substr(0, path.size() - name.size());
  if (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  for (const Mount& m : readMounts())
    if (lowerText(m.point) == parent) return true;
  return false;
}

bool trash(std::string_view path, std::string_view name) {
  return path.ends_with("/.local/share/trash") || volumeTrash(path, name);
}

bool temp(std::string_view path, std::string_view) { return path == "/tmp" || path.ends_with("/var/tmp"); }

bool dumps(std::string_view path, std::string_view) {
  return endsWithAny(path, {"/var/crash", "/var/lib/systemd/coredump"});
}

bool pkgcache(std::string_view path, std::string_view) {
  return endsWithAny(path, {"/var/cache/apt/archives", "/var/cache/dnf", "/var/cache/pacman/pkg"});
}

bool journal(std::string_view path, std::string_view) { return path.ends_with("/var/log/journal"); }

// /home/<user>/<name>: the folder lies directly in a home folder under /home.
bool inHome(std::string_view path) {
  return path.starts_with("/home/") && std::count(path.begin(), path.end(), '/') == 3;
}

bool caches(std::string_view path, std::string_view name) {
  return name == ".cache" && (inHome(path) || path == "/root/.cache");
}

bool downloads(std::string_view path, std::string_view name) { return name == "downloads" && inHome(path); }

constexpr std::array folders{
    CleanupLocation{"trash", trash},
    CleanupLocation{"temp", temp},
    CleanupLocation{"dumps", dumps},
    CleanupLocation{"pkgcache", pkgcache},
    CleanupLocation{"journal", journal},
    CleanupLocation{"caches", caches},
    CleanupLocation{"downloads", downloads},
};

bool managed(std::string_view path) {
  for (std::string_view place :
       {"/usr", "/opt", "/var/lib", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/boot", "/snap"})
    if (path.starts_with(place) && (path.size() == place.size() || path[place.size()] == '/')) return true;
  return false;
}

}  // namespace

// Crash dumps live in the dump folders above; no single dump file stands elsewhere.
const CleanupLocations& cleanupLocations() {
  static const CleanupLocations rules{folders, {}, managed};
  return rules;
}

}  // namespace fdsa::platform
