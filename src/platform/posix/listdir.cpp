// Folder listing: getdents64 into the caller's buffer and one statx per entry, relative to the
// folder's descriptor, so no file is opened and no path is built per entry. A folder whose path
// is longer than the system allows is reached from an ancestor's descriptor (openLong).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/ticks.h"
#include "platform/files.h"
#include "platform/posix/longpath.h"

namespace fdsa::platform {
namespace {

int64_t ticks1601(const statx_timestamp& t) {
  // Seconds outside the known dates (tmpfs keeps any 64-bit value) are unknown, and would not
  // fit in ticks.
  if (!knownTime(t.tv_sec)) return 0;
  return (t.tv_sec + unixEpochIn1601Seconds) * ticksPerSecond + t.tv_nsec / 100;
}

uint64_t deviceOf(const struct statx& st) { return makedev(st.stx_dev_major, st.stx_dev_minor); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void asSymlink(Entry& e) {
  e.attrs = attrReparse;
  e.tag = tagSymlink;
}

}  // namespace

Status listDir(const std::string& path, std::span<std::byte> buffer, FnRef<void(Entry&)> onEntry,
               ListHints hints) {
  if (path.find('\0') != std::string::npos) return std::unexpected(sysError(EINVAL));
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (hints.followLink ? 0 : O_NOFOLLOW);
  Fd dir(openDirLong(path, flags));  // a deep folder's path may exceed the system's limit
  if (dir.get() < 0) return std::unexpected(sysError(errno));

  // Sub-folders on another device are mount points. The folder's own device normally comes from
  // the parent's listing, which saves a call per folder.
  uint64_t dirDevice = hints.device;
  if (dirDevice == 0) {
    struct statx self;
    if (statx(dir.get(), "", AT_EMPTY_PATH, STATX_INO, &self) != 0) return std::unexpected(sysError(errno));
    dirDevice = deviceOf(self);
  }

  constexpr unsigned mask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_MTIME | STATX_INO |
                            STATX_SIZE | STATX_BLOCKS;
  constexpr int statFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
  Entry e;
  struct statx st;
  for (;;) {
    ssize_t n = getdents64(dir.get(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(sysError(errno));
    if (n == 0) return {};
    for (ssize_t off = 0; off < n;) {
      auto* d = reinterpret_cast<const dirent64*>(buffer.data() + off);
      off += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;

      e = Entry{};
      e.name = std::string_view(name);
      if (d->d_type == DT_LNK) {  // a link is never stat-ed through; it only counts as a link
        asSymlink(e);
        onEntry(e);
        continue;
      }
      if (statx(dir.get(), name, statFlags, mask, &st) != 0) {
        if (errno == ENOENT) continue;  // removed since it was listed
        return std::unexpected(sysError(errno));
      }
      const bool mountRoot = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                             (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
      if (S_ISLNK(st.stx_mode)) {
        asSymlink(e);
      } else if (S_ISDIR(st.stx_mode)) {
        e.attrs = attrDirectory;
        e.device = deviceOf(st);
        if (mountRoot || e.device != dirDevice) {  // another file system: not entered
          e.attrs |= attrReparse;
          e.tag = tagMountPoint;
        }
      } else {
        e.size = static_cast<int64_t>(st.stx_size);
        e.alloc = static_cast<int64_t>(st.stx_blocks) * 512;
        e.mtime = ticks1601(st.stx_mtime);
        e.fileID = st.stx_ino;
        e.device = deviceOf(st);
        e.linkCount = st.stx_nlink;
        e.uid = st.stx_uid;
        e.hasUID = true;
        if (!S_ISREG(st.stx_mode)) e.attrs = attrDevice;
        if (mountRoot) {  // a file mounted over another: counted as a link, like a folder mount
          e.attrs = attrReparse;
          e.tag = tagMountPoint;
        }
      }
      onEntry(e);
    }
  }
}

int64_t realAlloc(const std::string&, int64_t listed) { return listed; }

}  // namespace fdsa::platform
