// Raw NTFS volume access on Linux: the device is the mount's source (a block device, or the image
// file behind an ntfs-3g mount), read with pread. Windows answers the geometry and single-record
// requests from its file system; here they come from the boot sector and record 0's run list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/posix/mounts.h"
#include "platform/volume.h"
#include "platform/ntfs/attrs.h"
#include "platform/ntfs/boot.h"
#include "platform/ntfs/fixup.h"
#include "platform/ntfs/runs.h"
#include "platform/ntfs/readruns.h"

namespace fdsa::platform {

namespace {

using ntfs::MftRun;

class ImageVolume final : public RawVolume {
 public:
  explicit ImageVolume(int fd) : fd_(fd) {}
  ~ImageVolume() override { ::close(fd_); }

  Expected<NtfsVolumeData> ntfsData() override;
  Expected<size_t> fileRecord(uint64_t n, std::span<std::byte> out) override;
  Expected<size_t> readSome(std::span<std::byte> buf, int64_t offset) override;

 private:
  Status readRecord(uint64_t n, std::span<std::byte> out);

  int fd_;
  bool loaded_ = false;
  NtfsVolumeData data_;
  std::vector<MftRun> runs_;  // of the file table, as far as record 0 holds them
};

Expected<size_t> ImageVolume::readSome(std::span<std::byte> buf, int64_t offset) {
  if (offset < 0) return std::unexpected(sysError(EINVAL));
  for (;;) {
    ssize_t n = pread(fd_, buf.data(), buf.size(), offset);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return std::unexpected(sysError(errno));
  }
}

Expected<NtfsVolumeData> ImageVolume::ntfsData() {
  if (loaded_) return data_;
  std::vector<std::byte> sector(512);
  if (Status st = readFull(sector, 0); !st) return std::unexpected(st.error());
  ntfs::BootSector boot;
  if (const char* err = ntfs::decodeBoot(sector, boot)) return fail(err);
  NtfsVolumeData d;
  d.bytesPerCluster = boot.cluster;
  d.bytesPerRecord = boot.recSize;
  d.mftStartLcn = boot.mftLcn;
  // The valid length comes from record 0; with a geometry out of range it stays 0, which the
  // caller turns down as unexpected volume data.
  if (d.bytesPerCluster > 0 && d.bytesPerRecord >= 512 && d.bytesPerRecord <= 65536 && d.mftStartLcn >= 0 &&
      d.mftStartLcn <= INT64_MAX / d.bytesPerCluster) {
    std::vector<std::byte> rec(static_cast<size_t>(d.bytesPerRecord));
    if (Status st = readFull(rec, d.mftStartLcn * d.bytesPerCluster); !st) return std::unexpected(st.error());
    if (ntfs::fixup(rec)) {
      ntfs::walkAttrs(rec, [&](const ntfs::Attr& a) {
        if (a.type != ntfs::typeData || a.named() || !a.nonResident() || a.b.size() < 64 || a.lowestVcn() != 0)
          return;
        std::vector<MftRun> runs;
        if (ntfs::decodeRuns(a.runList(), 0, runs)) return;
        d.mftValidLength = a.initialized();
        runs_ = std::move(runs);
      });
    }
  }
  data_ = d;
  loaded_ = true;
  return d;
}

// Record n as stored, read through the run map of record 0.
Status ImageVolume::readRecord(uint64_t n, std::span<std::byte> out) {
  if (n > static_cast<uint64_t>(INT64_MAX) / out.size()) return fail("read past the MFT map");
  return ntfs::readRuns(runs_, data_.bytesPerCluster, static_cast<int64_t>(n * out.size()), out,
                        [this](std::span<std::byte> piece, int64_t at) { return readFull(piece, at); });
}

// As on Windows, a record not in use is answered with another record, so that the caller sees a
// different reference: here record 0, which is always in use. (Searching downwards for the nearest
// record in use could take billions of reads on a damaged table.)
Expected<size_t> ImageVolume::fileRecord(uint64_t n, std::span<std::byte> out) {
  auto d = ntfsData();
  if (!d) return std::unexpected(d.error());
  const auto recSize = static_cast<size_t>(d->bytesPerRecord);
  const int64_t count = d->bytesPerRecord > 0 ? d->mftValidLength / d->bytesPerRecord : 0;
  if (count <= 0 || out.size() < recSize + 12) return std::unexpected(sysError(EINVAL));
  std::span<std::byte> rec = out.subspan(12, recSize);
  uint64_t m = n < static_cast<uint64_t>(count) ? n : 0;
  if (Status st = readRecord(m, rec); !st) return std::unexpected(st.error());
  const bool inUse = std::memcmp(rec.data(), "FILE", 4) == 0 && (ntfs::le16(rec, 22) & 1);
  if (!inUse && m != 0) {
    m = 0;
    if (Status st = readRecord(m, rec); !st) return std::unexpected(st.error());
  }
  const uint64_t ref = m | (uint64_t{ntfs::le16(rec, 16)} << 48);
  std::memcpy(out.data(), &ref, 8);
  const auto len = static_cast<uint32_t>(recSize);
  std::memcpy(out.data() + 8, &len, 4);
  return recSize + 12;
}

}  // namespace

Expected<std::unique_ptr<RawVolume>> openVolume(const std::string& device) {
  int fd = open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(sysError(errno));
  return std::unique_ptr<RawVolume>(std::make_unique<ImageVolume>(fd));
}

Expected<VolumeDevice> volumeDevice(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::unexpected(sysError(errno));
  std::vector<Mount> mounts = readMounts();
  const Mount* m = mountOf(mounts, path);
  if (!m) return std::unexpected(sysError(ENOENT));
  // A mount without a device or image behind it (tmpfs, proc, a network share) has no volume.
  if (m->source.empty() || m->source[0] != '/') return std::unexpected(sysError(ENODEV));
  VolumeDevice v;
  v.device = m->source;
  char* real = realpath(path.c_str(), nullptr);
  v.isRoot = real && sameMountPoint(real, m->point);
  std::free(real);
  return v;
}

// Linux paths keep their case; the mount table writes mount points without a trailing slash.
bool sameMountPoint(const std::string& path, const std::string& mountPoint) {
  std::string_view p = path;
  if (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p == mountPoint;
}

Expected<uint64_t> fileRecordOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::unexpected(sysError(errno));
  return static_cast<uint64_t>(st.st_ino) & ntfs::low48;
}

}  // namespace fdsa::platform
