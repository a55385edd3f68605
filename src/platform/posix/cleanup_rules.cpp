// Cleanup rules for Linux: trash, temporary folders, crash dumps, package caches, the journal,
// home caches and downloads. Paths and names arrive lower-cased.
#include <algorithm>
#include <array>

#include "platform/platform.h"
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
    CleanupRule{"trash", "Trash", "Deleted files still take space until the Trash is emptied.",
                "Open the Trash in your file manager and choose Empty.", trash},
    CleanupRule{"temp", "Temporary files", "Files programs left behind in temp folders.",
                "Delete old files in /tmp and /var/tmp, or let systemd-tmpfiles clean them.", temp},
    CleanupRule{"dumps", "Crash dumps and error reports", "Core dumps and reports saved after crashes.",
                "Remove them with coredumpctl, or delete the files in /var/crash.", dumps},
    CleanupRule{"pkgcache", "Package caches", "Packages kept after they were installed.",
                "Run 'sudo apt-get clean' (or your package manager's clean command).", pkgcache},
    CleanupRule{"journal", "System logs", "Old system journal files.",
                "Run 'sudo journalctl --vacuum-size=200M'.", journal},
    CleanupRule{"caches", "Browser and app caches",
                "Copies of web pages and app data that are rebuilt when needed.",
                "Clear browsing data in each browser. Apps rebuild their caches on their own.", caches},
    CleanupRule{"downloads", "Downloads folders", "Installers and files downloaded once and often forgotten.",
                "Open the Downloads folder, sort by size and remove what you no longer need.", downloads},
};

}  // namespace

// Crash dumps live in the dump folders above; no single dump file stands elsewhere.
const CleanupRules& cleanupRules() {
  static const CleanupRules rules{folders, {}};
  return rules;
}

std::string_view baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return {};
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace fdsa::platform
