#pragma once
// Files whose data lives elsewhere: offline or recalled on access, or cloud placeholders (the
// cloud-files reparse tags) that hold no clusters yet. The recall-on-open bit does not count here.
#include "scan/ntfs/record.h"

namespace fdsa::ntfs {

inline constexpr uint32_t tagCloudFamily = 0x9000001A;  // the tags 0x9000x01A, x any nibble

inline bool isCloudOnly(const MftRec& e) {
  if (e.attrs & (attrOffline | attrRecallOnDataAccess)) return true;
  return (e.tag & ~0xF000u) == tagCloudFamily && e.alloc == 0 && e.size > 0;
}

}  // namespace fdsa::ntfs
