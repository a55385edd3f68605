#pragma once
// Everything the program asks of the operating system. posix/ and win32/ implement it; nothing
// above this layer includes an OS header.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fnref.h"

namespace fdsa::platform {

// Windows file attribute bits and reparse tags. Entries carry them on every platform, so that the
// walker decides the same way everywhere; the posix layer maps its file types onto them.
inline constexpr uint32_t attrDirectory = 0x10;
inline constexpr uint32_t attrSparse = 0x200;
inline constexpr uint32_t attrReparse = 0x400;
inline constexpr uint32_t attrOffline = 0x1000;
inline constexpr uint32_t attrRecallOnOpen = 0x40000;
inline constexpr uint32_t attrRecallOnDataAccess = 0x400000;
inline constexpr uint32_t tagNameSurrogate = 0x20000000;
inline constexpr uint32_t tagMountPoint = 0xA0000003;
inline constexpr uint32_t tagSymlink = 0xA000000C;
inline constexpr uint32_t tagWOF = 0x80000017;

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

struct VolumeInfo {
  std::string fileSystem;   // "NTFS", "ext4", "network", ...; empty when unknown
  bool hardLinkCheck = false;
};
VolumeInfo volumeInfo(const std::string& path);

// The short reason shown for an unreadable folder.
std::string friendlyErr(const Error& err);

// An error for a system error code, with the system's text.
Error sysError(int code);

// The absolute, cleaned form of a path typed by the user; a ".." goes where the system takes it.
Expected<std::string> absPath(std::string_view path);

// dir and name joined by the platform's separator.
std::string joinPath(std::string_view dir, std::string_view name);
void appendPath(std::string& dir, std::string_view name);

// Creates or empties a file for writing bytes; the error's text is the system's reason.
Expected<std::FILE*> createFile(const std::string& path);

// The error of a failed C library file call, from its errno value.
Error ioError(int errnoValue);

// The program's arguments after its name, as UTF-8.
std::vector<std::string> programArgs(int argc, char** argv);

// The form of a path handed to the system's file calls (extended-length on Windows).
std::string longPath(const std::string& path);

// Enables the backup privilege where there is one; true when the process runs elevated.
bool enableBackupPrivilege();

// Logical processors available to this process.
int logicalProcessors();

// Large buffers that are streamed through (the file table's read chunks and record table) are
// best backed by huge pages: far fewer page faults and TLB misses. `p` should be aligned to
// hugePageBytes. A hint only; nothing happens where the system has no such thing.
inline constexpr size_t hugePageBytes = size_t{2} << 20;
void preferHugePages(void* p, size_t n);

// Owner of a counted file as SID text, and the account name of a SID text.
std::string ownerSID(const std::string& path, const Entry& e);
std::string accountName(const std::string& sid);

// Unicode simple lower case of one code point.
char32_t lowerRune(char32_t c);

// Offset of local time from UTC, in seconds, at the given moment.
int64_t utcOffsetSeconds(int64_t unixSeconds);

// Calls `fire` (from another thread) when the user interrupts the program (Ctrl+C), until the
// returned guard is destroyed.
std::unique_ptr<void, void (*)(void*)> onInterrupt(std::function<void()> fire);

// Console texts that name the platform's own program file, paths and habits.
struct ConsoleTexts {
  std::string_view usageCommands;  // the lines under "Usage:"
  std::string_view usageClosing;   // the paragraph after the options
  std::string_view noFolder;       // said when no folder is given
};
const ConsoleTexts& consoleTexts();
// The advice after the count of unreadable folders; empty where elevation would not help.
std::string_view unreadableHint(bool elevated);

// The console streams of the console mode.
struct Console {
  FILE* out;
  FILE* err;
};
Console attachConsole();

}  // namespace fdsa::platform

// ------------------------------------------------------------------------------------------------
// Reading files for the duplicate search (posix/hash.cpp, win32/hash.cpp).

#include <array>
#include <utility>

namespace fdsa::platform {

// A file opened for sequential reading by the duplicate search; closed when destroyed.
class HashFile {
 public:
  HashFile() = default;
  ~HashFile();
  HashFile(HashFile&& o) noexcept : h_(std::exchange(o.h_, invalid)) {}
  HashFile& operator=(HashFile&& o) noexcept;
  HashFile(const HashFile&) = delete;
  HashFile& operator=(const HashFile&) = delete;

  // Fills `buf` from the current position as far as the file goes; fewer bytes only at its end.
  Expected<size_t> read(std::span<std::byte> buf);
  // The same from `offset`.
  Expected<size_t> readAt(std::span<std::byte> buf, int64_t offset);
  // The file's size now.
  Expected<int64_t> size() const;

 private:
  friend Expected<HashFile> openForHash(const std::string& path);
  static constexpr intptr_t invalid = -1;
  explicit HashFile(intptr_t h) : h_(h) {}
  intptr_t h_ = invalid;  // a descriptor or a HANDLE
};

// Opens a regular file for reading with the sequential hint, keeping its last-access time
// unchanged where the system allows it.
Expected<HashFile> openForHash(const std::string& path);

using Sha256Sum = std::array<uint8_t, 32>;

// A SHA-256 context, reused from one file to the next.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  Status begin();
  Status update(std::span<const std::byte> data);
  Expected<Sha256Sum> finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// SHA-256 of one piece of bytes.
inline Expected<Sha256Sum> sha256Of(std::span<const std::byte> data) {
  Sha256 h;
  if (auto st = h.begin(); !st) return std::unexpected(st.error());
  if (auto st = h.update(data); !st) return std::unexpected(st.error());
  return h.finish();
}

}  // namespace fdsa::platform

// ---------------------------------------------------------------------------------------------
// Cleanup rules: the places where space can usually be freed, which differ by platform.

namespace fdsa::platform {

struct CleanupRule {
  std::string_view id, title, why, how;
  // Tested on a folder's full path and its name, both lower-cased.
  bool (*matches)(std::string_view path, std::string_view name);
};

struct CleanupRules {
  std::span<const CleanupRule> folders;      // in the order they are tested
  std::span<const std::string_view> dumps;   // lower-cased endings of memory-dump file paths
};
const CleanupRules& cleanupRules();

// The last element of a path: "Temp" of C:\Windows\Temp; empty for a drive root or "/".
std::string_view baseName(std::string_view path);

}  // namespace fdsa::platform
