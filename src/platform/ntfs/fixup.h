#pragma once
// The update-sequence repair of a multi-sector record (file records, index blocks).
#include "platform/ntfs/le.h"

namespace fdsa::ntfs {

// Puts back the last word of every 512-byte sector from the update sequence array, in place.
// False when the array does not fit or a sector was torn. A sector that already holds the saved
// word is accepted, because the file system may hand out records already repaired.
bool fixup(MutBytes rec);

}  // namespace fdsa::ntfs
