// The drive list on Linux: the mounted real file systems of the mount table, with their labels,
// kinds and sizes.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/actions.h"
#include "platform/posix/actions.h"

namespace fdsa::platform {

namespace {

bool under(std::string_view path, std::string_view dir) {
  return path == dir || (path.starts_with(dir) && path.size() > dir.size() && path[dir.size()] == '/');
}

bool blockDevice(const std::string& source) {
  struct stat st;
  return !source.empty() && source[0] == '/' && stat(source.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

// The kernel's removable flag of the disk a device belongs to (a partition asks its disk).
bool removable(const std::string& source) {
  struct stat st;
  if (stat(source.c_str(), &st) != 0) return false;
  const std::string dev = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  for (const char* file : {"/removable", "/../removable"}) {
    std::ifstream in(dev + file);
    char c = 0;
    if (in.get(c)) return c == '1';
  }
  return false;
}

// Labels by the device they name: /dev/disk/by-label holds one link per labelled file system.
std::string labelOf(const std::string& source) {
  constexpr const char* byLabel = "/dev/disk/by-label";
  char* dev = realpath(source.c_str(), nullptr);
  if (!dev) return {};
  const std::string device = dev;
  std::free(dev);
  std::string label;
  if (DIR* d = opendir(byLabel)) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const std::string link = std::string(byLabel) + "/" + e->d_name;
      char* target = realpath(link.c_str(), nullptr);
      if (!target) continue;
      const bool same = device == target;
      std::free(target);
      if (same) {
        label = unescapeLabel(e->d_name);
        break;
      }
    }
    closedir(d);
  }
  return label;
}

}  // namespace

std::string unescapeLabel(std::string_view name) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) >= 0 && hex(name[i + 3]) >= 0) {
      out += static_cast<char>(hex(name[i + 2]) * 16 + hex(name[i + 3]));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::optional<std::string_view> driveKind(const Mount& m, bool sourceIsBlock) {
  // Kernel and desktop internals, and optical media, which the list leaves out everywhere.
  static constexpr std::array<std::string_view, 26> never = {
      "proc",      "sysfs",       "cgroup",     "cgroup2",  "devtmpfs", "devpts",    "mqueue",
      "securityfs", "debugfs",    "tracefs",    "pstore",   "bpf",      "configfs",  "fusectl",
      "hugetlbfs", "autofs",      "binfmt_misc", "efivarfs", "nsfs",    "rpc_pipefs", "selinuxfs",
      "squashfs",  "iso9660",     "udf",        "fuse.gvfsd-fuse", "fuse.portal"};
  if (std::find(never.begin(), never.end(), m.type) != never.end()) return std::nullopt;
  if (fileSystemName(m.type) == "network") return "Network";
  if (m.type == "tmpfs" || m.type == "ramfs") {
    // The system's own memory folders (/dev/shm, /run, ...) are not drives a user scans.
    for (std::string_view sys : {"/dev", "/run", "/sys", "/proc"})
      if (under(m.point, sys)) return std::nullopt;
    return "RAM disk";
  }
  // An overlay is the root of a container; elsewhere it is some program's internal layer.
  if (m.type == "overlay") return m.point == "/" ? std::optional<std::string_view>("Local") : std::nullopt;
  if (sourceIsBlock || m.type == "zfs") return "Local";
  return std::nullopt;
}

std::vector<const Mount*> driveMounts(const std::vector<Mount>& mounts, bool (*isBlock)(const std::string&)) {
  // Whole file systems first, then bind mounts of parts of file systems not yet listed.
  std::vector<const Mount*> out;
  std::set<uint64_t> seen;
  for (bool whole : {true, false}) {
    for (const Mount& m : mounts) {
      if ((m.root == "/") != whole || seen.count(m.device)) continue;
      if (!driveKind(m, isBlock(m.source))) continue;
      seen.insert(m.device);
      out.push_back(&m);
    }
  }
  // Back to mount-table order: the pointers run through one vector.
  std::sort(out.begin(), out.end(), std::less<const Mount*>());
  return out;
}

std::vector<Drive> drives() {
  const std::vector<Mount> mounts = readMounts();
  std::vector<Drive> out;
  for (const Mount* m : driveMounts(mounts, blockDevice)) {
    struct stat st;
    struct statvfs vfs;
    // A file bound over a file (a container's /etc/hosts) is no drive; nor is one without sizes.
    if (stat(m->point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || statvfs(m->point.c_str(), &vfs) != 0) continue;
    const bool block = blockDevice(m->source);
    Drive d;
    d.Path = m->point;
    d.Type = std::string(*driveKind(*m, block));
    if (block) {
      if (removable(m->source)) d.Type = "Removable";
      d.Label = labelOf(m->source);
    }
    d.Total = static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
    // What df calls available: the blocks reserved for root are not space a user can fill.
    d.Free = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
    out.push_back(std::move(d));
  }
  std::sort(out.begin(), out.end(), [](const Drive& a, const Drive& b) { return a.Path < b.Path; });
  return out;
}

}  // namespace fdsa::platform
