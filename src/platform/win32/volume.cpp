/*
 * Reports the file system of the volume that holds a path. A remote drive reports "network".
 * Otherwise the file system's name is returned, with the flag set only for NTFS. When a query
 * fails, the result is empty.
 */
#include <windows.h>

#include "platform/files.h"
#include "platform/volume.h"
#include "platform/win32/wide.h"

namespace fdsa::platform {

VolumeInfo volumeInfo(const std::string& path) {
  std::wstring wide = toWide(longPath(path));
  wchar_t mount[261];
  if (!GetVolumePathNameW(wide.c_str(), mount, 261)) return {};
  if (GetDriveTypeW(mount) == DRIVE_REMOTE) return {"network", false};
  wchar_t fs[261];
  if (!GetVolumeInformationW(mount, nullptr, 0, nullptr, nullptr, nullptr, fs, 261)) return {};
  std::string name = fromWide(fs);
  return {name, name == "NTFS"};
}

}  // namespace fdsa::platform
