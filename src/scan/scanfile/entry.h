#pragma once
// What a scan file holds, one entry at a time: the fields of the export format shared with the
// terminal disk-usage tools, and the fields of our own (named with the "ferncove_" prefix, which
// other readers ignore) for facts that format has no place for.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa::scanfile {

inline constexpr int64_t formatMajor = 1;
inline constexpr int64_t formatMinor = 2;

// The metadata block.
struct Header {
  int64_t major = formatMajor;
  int64_t minor = formatMinor;
  std::string progname;
  std::string progver;
  int64_t timestamp = 0;  // Unix seconds when the file was written; 0 when absent
  // Ours: what the scan was.
  std::string rootKind;    // "folder", "volume" or "drive"; empty when the file does not say
  std::string fileSystem;
  int64_t startedMs = 0;   // Unix milliseconds when the scan started; 0 when absent
  int64_t elapsedMs = -1;  // -1 when absent
  bool fastScan = false;
  bool elevated = false;
  bool hardLinkCheck = false;
  bool cancelled = false;
};

// One info block: a folder (the first element of its array) or anything else in a folder.
// Views point into the reader's buffers and hold only until the next event.
struct Entry {
  std::string_view name;  // raw bytes; the root folder's is its full path
  int64_t asize = 0;      // apparent size
  int64_t dsize = 0;      // size on disk
  uint64_t dev = 0;       // device; a folder's entries share it unless they say otherwise
  uint64_t ino = 0;
  uint32_t nlink = 0;     // 0 when absent
  bool hasDev = false;
  bool hasIno = false;
  bool hlnkc = false;     // the file has more than one name (counted once by its dev and ino)
  bool readError = false;
  bool notreg = false;    // neither a regular file nor a folder (a link, a fifo, a device)
  std::string_view excluded;  // "pattern", "otherfs", "kernfs", "frmlnk" or empty
  bool hasMtime = false;
  int64_t mtime = 0;      // Unix seconds
  bool hasUid = false, hasGid = false, hasMode = false;
  uint32_t uid = 0, gid = 0;
  uint16_t mode = 0;
  // Ours.
  std::string_view skipped;  // a folder not read: "link", "cloud", "cancelled" or the listing error
  std::string_view link;     // the kind of link this entry is ("symlink", "mount", "junction")
  std::string_view owner;    // the owner's SID text
  bool cloud = false;        // online-only: its data is not on this disk
  bool furtherName = false;  // another name of a file counted elsewhere, its identity not known
  bool special = false;      // with notreg: a fifo, socket or device, a file of its folder (not a link)
  int64_t files = 0;         // a folder's files not listed as entries (a saved scan lists none)
};

// Receives a scan file's contents in file order. An error returned stops the reading with it.
class Consumer {
 public:
  virtual ~Consumer() = default;
  virtual Status header(const Header& h) = 0;
  virtual Status enterFolder(const Entry& e) = 0;
  virtual Status file(const Entry& e) = 0;
  virtual Status leaveFolder() = 0;
};

}  // namespace fdsa::scanfile
