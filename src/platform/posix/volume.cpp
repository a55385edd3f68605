// The file system of a folder, from the mount table.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/volume.h"
#include "platform/posix/mounts.h"

namespace fdsa::platform {

namespace {

std::string unescape(std::string_view s) {  // mountinfo writes blanks and the like as \ooo
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool under(std::string_view path, std::string_view mountPoint) {
  if (mountPoint == "/") return true;
  return path.starts_with(mountPoint) && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

std::vector<Mount> readMounts() {
  std::ifstream in("/proc/self/mountinfo");
  std::ostringstream text;
  text << in.rdbuf();
  return parseMounts(text.str());
}

std::vector<Mount> parseMounts(std::string_view mountinfo) {
  std::vector<Mount> out;
  std::istringstream in{std::string(mountinfo)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string id, parent, devno, root, point, opts, field;
    if (!(ls >> id >> parent >> devno >> root >> point >> opts)) continue;
    while (ls >> field && field != "-") {
    }
    Mount m;
    if (!(ls >> m.type >> m.source)) continue;
    unsigned maj = 0, min = 0;
    if (std::sscanf(devno.c_str(), "%u:%u", &maj, &min) != 2) continue;
    m.device = makedev(maj, min);
    m.point = unescape(point);
    m.root = unescape(root);
    m.source = unescape(m.source);
    out.push_back(std::move(m));
  }
  return out;
}

std::string fileSystemName(std::string_view type) {
  if (type == "ntfs" || type == "ntfs3" || type == "ntfs-3g" || type == "fuse.ntfs-3g") return "NTFS";
  for (std::string_view net : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p"})
    if (type == net) return "network";
  return std::string(type);
}

namespace {

// Whether the first sector of a mount's source (an image file or a block device) names NTFS; for
// a block device this process may not read, udev's record of its file system type.
bool ntfsSource(const std::string& source) {
  struct stat st;
  if (source.empty() || source[0] != '/' || stat(source.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) return false;
  int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    char head[11];
    ssize_t n = pread(fd, head, sizeof head, 0);
    close(fd);
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head + 3, "NTFS    ", 8) == 0;
  }
  if (!S_ISBLK(st.st_mode)) return false;
  std::ifstream udev("/run/udev/data/b" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
  std::string line;
  while (std::getline(udev, line))
    if (line == "E:ID_FS_TYPE=ntfs") return true;
  return false;
}

}  // namespace

// ntfs-3g mounts show as "fuse" (an image file) or "fuseblk" (a block device) without a subtype.
std::string fileSystemOf(const Mount& m) {
  if ((m.type == "fuse" || m.type == "fuseblk") && ntfsSource(m.source)) return "NTFS";
  return fileSystemName(m.type);
}

const Mount* mountOf(const std::vector<Mount>& mounts, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  char* real = realpath(path.c_str(), nullptr);
  std::string resolved = real ? real : path;
  std::free(real);
  // The mount of this device with the longest mount point above the folder; any mount of the
  // device when none is above it (a bind mount seen from elsewhere).
  const Mount* best = nullptr;
  const Mount* any = nullptr;
  for (const Mount& m : mounts) {
    if (m.device != st.st_dev) continue;
    any = &m;
    if (under(resolved, m.point) && (!best || m.point.size() >= best->point.size())) best = &m;
  }
  if (!best) best = any;
  return best;
}

VolumeInfo volumeInfo(const std::string& path) {
  std::vector<Mount> mounts = readMounts();
  const Mount* m = mountOf(mounts, path);
  if (!m) return {};
  VolumeInfo v;
  v.fileSystem = fileSystemOf(*m);
  static constexpr std::string_view noLinks[] = {"network", "vfat", "msdos", "fat", "exfat", "fuse.exfat",
                                                 "iso9660", "udf"};
  v.hardLinkCheck = true;
  for (auto t : noLinks)
    if (v.fileSystem == t) v.hardLinkCheck = false;
  return v;
}

}  // namespace fdsa::platform
