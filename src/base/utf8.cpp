/*
 * Replaces each maximal invalid UTF-8 subsequence with one U+FFFD and copies valid characters
 * unchanged, as nextUTF8 delimits them.
 */
#include "base/utf8.h"

namespace fdsa {

std::string validUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const UTF8Char u = nextUTF8(s, i);
    if (u.valid) out.append(s.substr(i, u.len));
    else putUTF8(out, replacementChar);
    i += u.len;
  }
  return out;
}

}  // namespace fdsa
