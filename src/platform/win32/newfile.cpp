/*
 * Creates, renames and removes files by their long-path wide names, refusing any path that holds a
 * NUL before calling the system. createNewFile opens the file with CREATE_NEW and then wraps the
 * handle in a C runtime descriptor and a FILE stream. If either wrap fails, it deletes the file it
 * just made. removeFile counts an already missing file as removed, and taken tells a name
 * collision apart from other errors.
 */
#include "platform/newfile.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include "platform/files.h"
#include "platform/win32/wide.h"

namespace fdsa::platform {

namespace {

bool hasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

Error nulError() { return Error("a path holds a NUL character", ERROR_INVALID_NAME); }

std::wstring wideLong(const std::string& path) { return toWide(longPath(path)); }

}  // namespace

Expected<std::FILE*> createNewFile(const std::string& path) {
  // The wide string reaches the system through c_str(), which would stop at an embedded NUL and
  // name a shorter, different path.
  if (hasNul(path)) return std::unexpected(nulError());
  const std::wstring w = wideLong(path);
  // CREATE_NEW fails on any existing name, a link included, and so never follows one.
  HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(sysError(static_cast<int>(GetLastError())));
  // From here on the descriptor owns the handle, so later cleanup closes it with _close rather
  // than CloseHandle.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    // The empty file just created is deleted, so a failed call leaves no name behind.
    DeleteFileW(w.c_str());
    return std::unexpected(Error("cannot open the new file", ERROR_INVALID_HANDLE));
  }
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) {
    _close(fd);
    DeleteFileW(w.c_str());
    return std::unexpected(Error("cannot open the new file", ERROR_INVALID_HANDLE));
  }
  return f;
}

Status renameFile(const std::string& from, const std::string& to, bool replace) {
  if (hasNul(from) || hasNul(to)) return std::unexpected(nulError());
  if (!MoveFileExW(wideLong(from).c_str(), wideLong(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
    return std::unexpected(sysError(static_cast<int>(GetLastError())));
  return {};
}

Status removeFile(const std::string& path) {
  if (hasNul(path)) return std::unexpected(nulError());
  if (!DeleteFileW(wideLong(path).c_str())) {
    const DWORD err = GetLastError();
    // A file that is already gone counts as removed, so removing twice succeeds.
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) return std::unexpected(sysError(static_cast<int>(err)));
  }
  return {};
}

// CREATE_NEW reports an existing name as ERROR_FILE_EXISTS; both codes are accepted as a taken
// name.
bool taken(const Error& e) { return e.code() == ERROR_ALREADY_EXISTS || e.code() == ERROR_FILE_EXISTS; }

}  // namespace fdsa::platform
