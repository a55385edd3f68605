#pragma once
// UTF-8 and UTF-16 conversion shared by the engine and the platform layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fdsa {

inline constexpr char32_t replacementChar = 0xFFFD;

// Appends the UTF-8 form of code point `c` (at most U+10FFFF).
inline void putUTF8(std::string& out, char32_t c) {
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

// Decodes one well-formed UTF-8 character at s[i] (i < s.size()); returns its length, or 0 when
// the bytes there do not form one (overlong forms, surrogates and values above U+10FFFF included).
inline size_t decodeUTF8(std::string_view s, size_t i, char32_t& c) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  const uint8_t b0 = b(0);
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  const size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (n == 0 || b0 > 0xF4 || i + n > s.size()) return 0;
  c = b0 & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(k) & 0x3F);
  }
  if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
    return 0;
  return n;
}

// Appends the UTF-8 form of `count` UTF-16 units, unit i being unitAt(i): a surrogate pair
// becomes its code point, an unpaired surrogate U+FFFD. With stopAtZero, a zero unit ends the text.
template <class UnitAt>
void appendUTF16(std::string& out, size_t count, UnitAt unitAt, bool stopAtZero) {
  for (size_t i = 0; i < count; ++i) {
    char32_t c = static_cast<uint16_t>(unitAt(i));
    if (c == 0 && stopAtZero) return;
    if (c >= 0xD800 && c <= 0xDFFF) {
      const char32_t next = i + 1 < count ? static_cast<uint16_t>(unitAt(i + 1)) : 0;
      if (c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      } else {
        c = replacementChar;
      }
    }
    putUTF8(out, c);
  }
}

// `s` as valid UTF-8: each maximal invalid subsequence becomes U+FFFD, the way Unicode
// recommends, so that raw file-name bytes can go into UTF-8 reports.
std::string validUTF8(std::string_view s);

}  // namespace fdsa
