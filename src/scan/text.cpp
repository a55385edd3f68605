/*
 * Lower-cases UTF-8 text: ASCII letters by adding 32, well-formed multi-byte characters decoded,
 * lowered by the platform and re-encoded, and each byte of a malformed sequence copied unchanged,
 * so no input byte is dropped.
 */
#include "scan/text.h"

#include <cstdint>

#include "platform/platform.h"

namespace fdsa {
namespace {

// Decodes one well-formed UTF-8 character at s[i]; returns its length, 0 when malformed.
size_t decode(std::string_view s, size_t i, char32_t& c) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  uint8_t b0 = b(0);
  // The lead byte fixes the length; continuation bytes and the overlong leads C0 and C1 get 0.
  // E.g. C3 89: n=2, c=0xC3&0x1F=3, then (3<<6)|9 = 0xC9.
  size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (n == 0 || b0 > 0xF4 || i + n > s.size()) return 0;
  c = b0 & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(k) & 0x3F);
  }
  // Overlong three- and four-byte forms, surrogates and values past 0x10FFFF are malformed.
  if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
    return 0;
  return n;
}

void encode(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void appendLower(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto ch = static_cast<uint8_t>(s[i]);
    if (ch < 0x80) {
      out += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
      ++i;
      continue;
    }
    char32_t c;
    size_t n = decode(s, i, c);
    // Only this one byte is copied; the next may start a valid character.
    if (n == 0) {
      out += static_cast<char>(ch);
      ++i;
      continue;
    }
    encode(out, platform::lowerRune(c));
    i += n;
  }
}

}  // namespace fdsa
