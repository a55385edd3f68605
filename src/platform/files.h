#pragma once
// Files and folders: listing a folder, the entries it yields, paths, and creating files. posix/
// and win32/ implement it; nothing above this layer includes an OS header.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fnref.h"
#include "platform/fileattrs.h"

namespace fdsa::platform {

// One directory entry. `name` points into the lister's buffer and is valid during the callback only.
struct Entry {
  std::string_view name;
  int64_t size = 0;       // logical size
  int64_t alloc = 0;      // size on disk
  uint32_t attrs = 0;
  uint32_t tag = 0;       // reparse tag, only when attrs has attrReparse
  int64_t mtime = 0;      // 100 ns ticks since 1601-01-01 UTC, 0 when unknown
  uint64_t fileID = 0;
  uint64_t device = 0;    // volume of the file or folder where file IDs are unique per device only, else 0
  uint32_t linkCount = 0; // names of the file; 0 when the listing does not say
  uint32_t uid = 0;       // owner, where the listing carries it (posix)
  bool hasUID = false;

  bool isDir() const { return attrs & attrDirectory; }
  bool isReparse() const { return attrs & attrReparse; }
  bool isLink() const { return isReparse() && (tag & tagNameSurrogate); }
  // Neither a regular file, a folder nor a link.
  bool isSpecial() const { return attrs & attrDevice; }
  bool isCloudOnly() const {
    return attrs & (attrOffline | attrRecallOnOpen | attrRecallOnDataAccess);
  }
  bool needsRealAlloc() const {
    if (isCloudOnly()) return false;
    return (attrs & attrSparse) || (isReparse() && tag == tagWOF) || (alloc == 0 && size > 0);
  }
  // Whether this file may have other names elsewhere, which the hard-link set must settle.
  bool mayHaveOtherNames() const { return linkCount != 1; }
};

// The size every listing buffer has.
inline constexpr size_t listBufferSize = 65536;

// What the caller already knows of a folder it lists.
struct ListHints {
  bool followLink = false;  // list the folder even if it is a link (the scan root only)
  uint64_t device = 0;      // the folder's `device` as its parent's listing gave it; 0 if unknown
};

// Lists one folder into `buffer`, calling onEntry for every entry but "." and "..". Entries
// delivered before a failure stay delivered. A folder that is itself a link is not followed
// unless the hints say so.
Status listDir(const std::string& path, std::span<std::byte> buffer, FnRef<void(Entry&)> onEntry,
               ListHints hints = {});

// The file's allocation as the volume reports it, or `listed` when that cannot be learned.
int64_t realAlloc(const std::string& path, int64_t listed);

// The short reason shown for an unreadable folder.
std::string friendlyErr(const Error& err);

// Whether the error says that the path, or a folder on its way, does not exist.
bool notFound(const Error& err);

// An error for a system error code, with the system's text.
Error sysError(int code);

// The absolute, cleaned form of a path typed by the user; a ".." goes where the system takes it.
Expected<std::string> absPath(std::string_view path);

// The separator appendPath puts between a folder and a name.
char pathSeparator();

// Whether a path is whole, not relative to a current folder: "/x"; "C:\x", "C:" or "\\server\share".
bool isAbsolute(std::string_view path);

// dir and name joined by the platform's separator.
std::string joinPath(std::string_view dir, std::string_view name);
void appendPath(std::string& dir, std::string_view name);

// Creates or empties a file for writing bytes; the error's text is the system's reason.
Expected<std::FILE*> createFile(const std::string& path);

// The error of a failed C library file call, from its errno value.
Error ioError(int errnoValue);

// The form of a path handed to the system's file calls (extended-length on Windows).
std::string longPath(const std::string& path);

// Owner of a counted file as SID text, and the account name of a SID text.
std::string ownerSID(const std::string& path, const Entry& e);
std::string accountName(const std::string& sid);

// The last element of a path: "Temp" of C:\Windows\Temp; empty for a drive root or "/".
std::string_view baseName(std::string_view path);

}  // namespace fdsa::platform
