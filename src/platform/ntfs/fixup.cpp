/*
 * Restores the last word of each sector of a multi-sector record from its update sequence array,
 * in place.
 */
#include "platform/ntfs/fixup.h"

namespace fdsa::ntfs {

bool fixup(MutBytes rec) {
  const size_t len = rec.size();
  if (len < 8) return false;
  const size_t a = le16(rec, 4);
  const size_t c = le16(rec, 6);
  if (c == 0 || len < a + 2 * c) return false;
  const uint16_t s = le16(rec, a);
  // Entry 0 is the check word; sectors past the buffer's end are skipped.
  for (size_t i = 1; i < c && len >= 512 * i; ++i) {
    const size_t end = 512 * i - 2;
    const uint16_t w = le16(rec, end);
    const uint16_t r = le16(rec, a + 2 * i);
    if (w == s) {
      storeLE16(rec.data() + end, r);
    } else if (w != r) {
      return false;
    }
  }
  return true;
}

}  // namespace fdsa::ntfs
