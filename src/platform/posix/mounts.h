#pragma once
// The mount table, for the posix layer only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fdsa::platform {

struct Mount {
  uint64_t device = 0;
  std::string point;
  std::string root;    // the part of the file system mounted there: "/" unless a bind mount
  std::string type;    // as the kernel names it: "ext4", "ntfs3", "fuseblk", ...
  std::string source;  // device or image the file system comes from
};

std::vector<Mount> readMounts();
// The lines of a mountinfo text; malformed lines are left out.
std::vector<Mount> parseMounts(std::string_view mountinfo);
// The name shown for a kernel file system type: "NTFS" for every NTFS driver, "network" for shares.
std::string fileSystemName(std::string_view type);
// The same for one mount, which also recognises NTFS behind a bare "fuse" or "fuseblk" type.
std::string fileSystemOf(const Mount& m);
const Mount* mountOf(const std::vector<Mount>& mounts, const std::string& path);

}  // namespace fdsa::platform
