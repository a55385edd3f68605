#pragma once
// Volumes: the file system that holds a folder, and raw access to the volume behind it for the
// NTFS fast scan (which device holds the folder, the folder's file-table record, the volume's
// NTFS geometry, single file records as the file system hands them out, and positioned reads).
// Nothing here ever writes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/error.h"

namespace fdsa::platform {

// What the scan needs to know of the file system that holds a folder.
struct VolumeInfo {
  std::string fileSystem;   // "NTFS", "ext4", "network", ...; empty when unknown
  bool hardLinkCheck = false;
};
VolumeInfo volumeInfo(const std::string& path);

struct VolumeDevice {
  std::string device;   // what openVolume opens
  bool isRoot = false;  // the path is the root folder of that volume
};

// The device of the volume that holds `path`, and whether `path` is that volume's root folder.
Expected<VolumeDevice> volumeDevice(const std::string& path);

// Whether `path` names the mount point `mountPoint`, as the platform compares folder paths: on
// Windows without regard to case, a leading \\?\ or \\.\ and one trailing backslash.
bool sameMountPoint(const std::string& path, const std::string& mountPoint);

// The number of the file-table record of a file or folder (the low 48 bits of its file ID).
Expected<uint64_t> fileRecordOf(const std::string& path);

// The NTFS volume data the fast scan uses.
struct NtfsVolumeData {
  int64_t bytesPerCluster = 0;
  int64_t bytesPerRecord = 0;
  int64_t mftValidLength = 0;  // valid data length of the file table, in bytes
  int64_t mftStartLcn = 0;
};

// One volume opened for reading. Destroying it closes the device.
class RawVolume {
 public:
  RawVolume() = default;
  RawVolume(const RawVolume&) = delete;
  RawVolume& operator=(const RawVolume&) = delete;
  virtual ~RawVolume() = default;

  // Fails on a volume that is not NTFS.
  virtual Expected<NtfsVolumeData> ntfsData() = 0;
  // File record `n` laid out as the file system's answer: the reference of the record returned
  // (8 bytes) at 0, its length (4 bytes) at 8 and its bytes from 12. When record n is not in use
  // another record comes back, whose reference then differs. Returns the bytes filled.
  virtual Expected<size_t> fileRecord(uint64_t n, std::span<std::byte> out) = 0;
  // One read at an explicit offset; it may deliver fewer bytes than asked, and 0 past the end.
  virtual Expected<size_t> readSome(std::span<std::byte> buf, int64_t offset) = 0;

  // Reads until `buf` is full; a read that delivers nothing is "unexpected end of volume".
  Status readFull(std::span<std::byte> buf, int64_t offset) {
    size_t done = 0;
    while (done < buf.size()) {
      auto got = readSome(buf.subspan(done), offset + static_cast<int64_t>(done));
      if (!got) return std::unexpected(got.error());
      if (*got == 0) return fail("unexpected end of volume");
      done += std::min(*got, buf.size() - done);
    }
    return {};
  }
};

// Opens a device named by volumeDevice for raw reading.
Expected<std::unique_ptr<RawVolume>> openVolume(const std::string& device);

}  // namespace fdsa::platform
