#include "base/utf8.h"

namespace fdsa {

std::string validUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Length of the sequence and the range of its second byte, which rules out overlong forms,
    // surrogates and code points above U+10FFFF.
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    size_t good = 1;  // bytes of the maximal subpart seen so far
    bool ok = len != 0;
    for (size_t k = 1; ok && k < len; ++k) {
      if (i + k >= n) {
        ok = false;
        break;
      }
      const auto c = static_cast<unsigned char>(s[i + k]);
      const unsigned char kl = k == 1 ? lo : 0x80, kh = k == 1 ? hi : 0xBF;
      if (c < kl || c > kh) {
        ok = false;
        break;
      }
      ++good;
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += good;
    }
  }
  return out;
}

}  // namespace fdsa
