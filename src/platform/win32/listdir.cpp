// Folder listing by handle: one GetFileInformationByHandleEx call returns a batch of records with
// size, allocation, attributes, reparse tag, time and file ID, so no file is opened.
#include <windows.h>

#include <cstring>

#include "platform/files.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace fdsa::platform {
namespace {

// FILE_ID_BOTH_DIR_INFO, read by offset: the buffer's records need not be aligned for us.
constexpr size_t offNext = 0, offWriteTime = 24, offEndOfFile = 40, offAlloc = 48, offAttrs = 56,
                 offNameLen = 60, offEASize = 64, offFileID = 96, offName = 104;

template <class T>
T at(const std::byte* rec, size_t off) {
  T v;
  std::memcpy(&v, rec + off, sizeof v);
  return v;
}

}  // namespace

std::string longPath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '/') c = '\\';
  if (p.size() > 3 && p.starts_with("\\\\?\\")) return p;
  if (p.size() > 1 && p.starts_with("\\\\")) return "\\\\?\\UNC\\" + p.substr(2);
  return "\\\\?\\" + p;
}

Status listDir(const std::string& path, std::span<std::byte> buffer, FnRef<void(Entry&)> onEntry, ListHints) {
  if (path.find('\0') != std::string::npos) return std::unexpected(sysError(ERROR_INVALID_NAME));
  std::wstring wide = toWide(longPath(path));
  Handle dir(CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!dir.valid()) return std::unexpected(sysError(static_cast<int>(GetLastError())));

  std::string name;
  std::wstring units;
  Entry e;
  FILE_INFO_BY_HANDLE_CLASS cls = FileIdBothDirectoryRestartInfo;
  const auto size = static_cast<DWORD>(buffer.size());
  for (;;) {
    if (!GetFileInformationByHandleEx(dir.get(), cls, buffer.data(), size)) {
      DWORD err = GetLastError();
      if (err == ERROR_NO_MORE_FILES) return {};
      // A plain file opens like a folder and only fails here: say what it is.
      BY_HANDLE_FILE_INFORMATION info;
      if (cls == FileIdBothDirectoryRestartInfo && GetFileInformationByHandle(dir.get(), &info) &&
          !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        err = ERROR_DIRECTORY;
      return std::unexpected(sysError(static_cast<int>(err)));
    }
    cls = FileIdBothDirectoryInfo;
    for (size_t off = 0;;) {
      if (off + offName > buffer.size()) break;  // never read past the buffer, whatever it holds
      const std::byte* rec = buffer.data() + off;
      const auto next = at<uint32_t>(rec, offNext);
      const size_t nameUnits = at<uint32_t>(rec, offNameLen) / 2;
      if (off + offName + nameUnits * 2 > buffer.size()) break;

      units.resize(nameUnits);  // storage reused: nothing is allocated per entry once warm
      std::memcpy(units.data(), rec + offName, nameUnits * 2);
      if (units != L"." && units != L"..") {
        name.clear();
        appendUTF8(name, units.data(), units.size());
        e = Entry{};
        e.name = name;
        e.mtime = at<int64_t>(rec, offWriteTime);
        e.size = at<int64_t>(rec, offEndOfFile);
        e.alloc = at<int64_t>(rec, offAlloc);
        e.attrs = at<uint32_t>(rec, offAttrs);
        if (e.attrs & attrReparse) e.tag = at<uint32_t>(rec, offEASize);
        e.fileID = at<uint64_t>(rec, offFileID);
        onEntry(e);
      }
      if (next == 0) break;
      off += next;
    }
  }
}

int64_t realAlloc(const std::string& path, int64_t listed) {
  using Fn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  static const Fn getCompressedSize = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCompressedFileSizeW")));
  if (!getCompressedSize || path.find('\0') != std::string::npos) return listed;
  std::wstring wide = toWide(longPath(path));
  DWORD high = 0;
  SetLastError(0);
  DWORD low = getCompressedSize(wide.c_str(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return listed;
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

}  // namespace fdsa::platform
