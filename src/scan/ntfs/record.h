#pragma once
// One file record reduced to what the result needs, and the table of all of them.
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/saturate.h"
#include "platform/fileattrs.h"
#include "platform/ntfs/le.h"
#include "scan/ntfs/names.h"

namespace fdsa::ntfs {

// One entry per record number. All-zero bytes are an unused entry, so the table can be taken
// zero-filled from the system in one piece.
struct MftRec {
  const char* name;  // primary name, UTF-8, in a NameStore
  int64_t mtime;     // NTFS time: 100 ns units since 1601
  int64_t size;      // unnamed stream
  int64_t alloc;     // unnamed stream + WofCompressedData
  uint32_t nameLen;
  uint32_t parent;   // record of the folder holding the primary name
  uint32_t attrs;    // file attribute flags
  uint32_t tag;      // reparse tag, 0 when none
  uint16_t pseq;     // sequence number the primary name expects of its parent
  uint16_t seq;
  bool used;
  bool dir;
  bool data;         // an unnamed stream was found
  bool named;        // a primary name was found

  std::string_view nameText() const { return {name, nameLen}; }
};

// A name of a record beyond its primary one (hard links), or one found in an extension record.
struct MftName {
  uint32_t rec = 0;
  uint32_t parent = 0;
  uint16_t pseq = 0;
  const char* name = nullptr;
  uint32_t nameLen = 0;

  std::string_view nameText() const { return {name, nameLen}; }
};

// What an extension record adds to its base record; its names are partNames[firstName, +nameCount).
struct MftPart {
  uint32_t base = 0;
  uint32_t firstName = 0;
  uint32_t nameCount = 0;
  bool data = false;
  int64_t size = 0;
  int64_t alloc = 0;
  int64_t wof = 0;
  uint32_t tag = 0;
};

// Scratch result of parsing one record, reused from record to record: names point into `text`.
struct ParsedName {
  uint32_t parent = 0;
  uint16_t pseq = 0;
  uint32_t off = 0;
  uint32_t len = 0;
};

struct ParsedRec {
  ParsedRec() {
    names.reserve(16);
    text.reserve(1 << 17);  // more than the names of the largest record can take
  }
  bool used = false;
  bool dir = false;
  uint64_t base = 0;
  uint16_t seq = 0;
  uint32_t attrs = 0;
  int64_t mtime = 0;
  std::vector<ParsedName> names;
  std::string text;
  bool data = false;
  int64_t size = 0;
  int64_t alloc = 0;
  int64_t wof = 0;
  uint32_t tag = 0;

  std::string_view nameOf(const ParsedName& n) const { return std::string_view(text).substr(n.off, n.len); }
};

// Parses a record in place (the update sequence is repaired in the buffer). False for anything
// that is not a valid record in use; the scratch then holds nothing.
bool parseRecord(MutBytes rec, ParsedRec& out);

// What one parser task collects besides the table.
struct ParserLists {
  NameStore store;
  std::vector<MftName> names;
  std::vector<MftPart> parts;
  std::vector<MftName> partNames;
  int64_t files = 0, dirs = 0, bytes = 0;  // progress not yet published
};

// Parses record number r and files it: a base record into table[r], an extension record into
// the parts list. Invalid records change nothing.
void storeRecord(MutBytes rec, uint64_t r, std::span<MftRec> table, ParsedRec& scratch, ParserLists& out);

// Folds extension parts into their base entries; their extra names join `names`.
void mergeParts(std::span<MftRec> table, std::vector<MftName>& names, std::span<const MftPart> parts,
                std::span<const MftName> partNames);

// Sizes beyond what NTFS can hold (8 PiB for one file) come only from damaged records; they are
// cut to that bound, and sums of them saturate, so that no total wraps around.
inline constexpr int64_t maxFileBytes = int64_t{1} << 53;
inline int64_t saneSize(int64_t v) { return v < 0 ? 0 : v > maxFileBytes ? maxFileBytes : v; }

using platform::attrOffline;
using platform::attrRecallOnDataAccess;
using platform::attrReparse;
using platform::tagNameSurrogate;

}  // namespace fdsa::ntfs
