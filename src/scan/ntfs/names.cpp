/*
 * Converts on-disk UTF-16LE names to UTF-8 through the shared decoder.
 */
#include "scan/ntfs/names.h"

#include "base/utf8.h"

namespace fdsa::ntfs {

void appendUtf16(std::string& out, Bytes utf16) {
  appendUTF16(out, utf16.size() / 2, [&](size_t i) { return le16(utf16, 2 * i); }, true);
}

}  // namespace fdsa::ntfs
