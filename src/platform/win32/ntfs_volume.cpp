// Raw NTFS volume access on Windows: the volume device named by its GUID path, the file system's
// volume-data and file-record control codes, and reads at explicit offsets.
#include <windows.h>
#include <winioctl.h>

#include <cstring>

#include "platform/files.h"
#include "platform/ntfs/le.h"
#include "platform/volume.h"
#include "platform/win32/handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide.h"
#include "platform/text.h"

#ifndef FSCTL_GET_NTFS_VOLUME_DATA
// Defined only when the included headers lack it; the same goes for the file-record code below.
#define FSCTL_GET_NTFS_VOLUME_DATA 0x00090064
#endif
#ifndef FSCTL_GET_NTFS_FILE_RECORD
#define FSCTL_GET_NTFS_FILE_RECORD 0x00090068
#endif

namespace fdsa::platform {

namespace {

// Copying with memcpy reads a field at any byte offset, with no alignment requirement on the
// buffer.
template <class T>
T fieldAt(const std::byte* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Owns the volume handle through Handle, which closes it when the object is destroyed. Every
// method issues its call on that one handle.
class WinVolume final : public RawVolume {
 public:
  explicit WinVolume(HANDLE h) : h_(h) {}

  Expected<NtfsVolumeData> ntfsData() override {
    // The buffer is zeroed, so any field the call does not fill reads as zero.
    std::byte out[128] = {};
    DWORD got = 0;
    if (!DeviceIoControl(h_.get(), FSCTL_GET_NTFS_VOLUME_DATA, nullptr, 0, out, sizeof out, &got, nullptr))
      return std::unexpected(lastError());
    NtfsVolumeData d;
    // The fields are taken from fixed byte offsets in the returned structure.
    d.bytesPerCluster = fieldAt<uint32_t>(out + 44);
    d.bytesPerRecord = fieldAt<uint32_t>(out + 48);
    d.mftValidLength = fieldAt<int64_t>(out + 56);
    d.mftStartLcn = fieldAt<int64_t>(out + 64);
    return d;
  }

  Expected<size_t> fileRecord(uint64_t n, std::span<std::byte> out) override {
    LARGE_INTEGER in;
    in.QuadPart = static_cast<LONGLONG>(n);
    DWORD got = 0;
    if (!DeviceIoControl(h_.get(), FSCTL_GET_NTFS_FILE_RECORD, &in, sizeof in, out.data(),
                         static_cast<DWORD>(out.size()), &got, nullptr))
      return std::unexpected(lastError());
    // got is the number of bytes the call wrote into out; the caller parses the record from them.
    return static_cast<size_t>(got);
  }

  Expected<size_t> readSome(std::span<std::byte> buf, int64_t offset) override {
    OVERLAPPED at{};
    // The offset is split into two 32-bit halves; for example, 0x100000200 gives Offset 0x200 and
    // OffsetHigh 1. The handle is not opened for overlapped I/O, so the read is synchronous and
    // the OVERLAPPED only carries the position.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD got = 0;
    // This is a single read with no retry loop, so it may return fewer bytes than asked for.
    if (!ReadFile(h_.get(), buf.data(), static_cast<DWORD>(buf.size()), &got, &at)) {
      // Reading past the end of the volume yields zero bytes rather than an error.
      if (GetLastError() == ERROR_HANDLE_EOF) return size_t{0};
      return std::unexpected(lastError());
    }
    return static_cast<size_t>(got);
  }

 private:
  Handle h_;
};

// A path without a leading \\?\ or \\.\ and without one trailing backslash, for comparing.
std::string cleaned(std::string p) {
  // For example, "\\?\C:\" and "C:\" both become "C:".
  if (p.starts_with("\\\\?\\")) p.erase(0, 4);
  if (p.starts_with("\\\\.\\")) p.erase(0, 4);
  if (!p.empty() && p.back() == '\\') p.pop_back();
  return p;
}

}  // namespace

Expected<std::unique_ptr<RawVolume>> openVolume(const std::string& device) {
  // Without FILE_FLAG_OVERLAPPED every read is synchronous; full sharing lets other programs keep
  // using the volume.
  HANDLE h = CreateFileW(toWide(device).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(lastError());
  return std::unique_ptr<RawVolume>(std::make_unique<WinVolume>(h));
}

Expected<VolumeDevice> volumeDevice(const std::string& path) {
  const std::wstring wide = toWide(longPath(path));
  wchar_t mount[261];
  // This finds the mount point that holds the path; for example, "C:\" for a file on drive C.
  if (!GetVolumePathNameW(wide.c_str(), mount, 261)) return std::unexpected(lastError());
  wchar_t name[64];
  // The result is the volume's GUID path, which ends in a backslash. That backslash is dropped
  // below, because opening the volume device needs the name without it.
  if (!GetVolumeNameForVolumeMountPointW(mount, name, 64)) return std::unexpected(lastError());
  VolumeDevice v;
  v.device = fromWide(name);
  if (!v.device.empty() && v.device.back() == '\\') v.device.pop_back();
  // isRoot is set only when the path is the mount point itself, compared case-insensitively.
  v.isRoot = sameMountPoint(path, fromWide(mount));
  return v;
}

bool sameMountPoint(const std::string& path, const std::string& mountPoint) {
  return lowerText(cleaned(path)) == lowerText(cleaned(mountPoint));
}

Expected<uint64_t> fileRecordOf(const std::string& path) {
  // Access 0 with backup semantics opens a file or a folder just to query it, without asking for
  // read rights.
  Handle h(CreateFileW(toWide(longPath(path)).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return std::unexpected(lastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return std::unexpected(lastError());
  // The two halves form the 64-bit file index; for example, high 1 and low 5 give 0x100000005,
  // which is then masked with ntfs::low48.
  const uint64_t index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return index & ntfs::low48;
}

}  // namespace fdsa::platform
