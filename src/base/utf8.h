#pragma once
// UTF-8 and UTF-16 conversion shared by the engine and the platform layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fdsa {

inline constexpr char32_t replacementChar = 0xFFFD;

// Writes the UTF-8 form of code point `c` (at most U+10FFFF) to `out`; gives its length (1 to 4).
inline size_t encodeUTF8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Appends the UTF-8 form of code point `c` (at most U+10FFFF).
inline void putUTF8(std::string& out, char32_t c) {
  char buf[4];
  out.append(buf, encodeUTF8(c, buf));
}

// One character read from UTF-8 text.
struct UTF8Char {
  char32_t c = 0;    // U+FFFD where the bytes do not form a character
  size_t len = 0;    // bytes taken, at least 1
  bool valid = false;
};

// Reads the character at s[i] (i < s.size()). Bytes that do not form one (overlong forms,
// surrogates, values above U+10FFFF, cut-off sequences) are taken as one maximal invalid
// subsequence: the longest start of a well-formed sequence there, or one byte. Each such run
// stands for one U+FFFD, the way Unicode recommends, wherever text is decoded.
inline UTF8Char nextUTF8(std::string_view s, size_t i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  // Length of the sequence and the range of its second byte, which rules out overlong forms,
  // surrogates and code points above U+10FFFF.
  size_t n = 0;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  }
  if (n == 0) return {replacementChar, 1, false};
  char32_t c = b0 & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if (i + k >= s.size()) return {replacementChar, k, false};
    const auto b = static_cast<uint8_t>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {replacementChar, k, false};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, n, true};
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

// `s` as valid UTF-8, each maximal invalid subsequence replaced by U+FFFD, so that raw file-name
// bytes can go into UTF-8 reports. Inline: the window module, which links no library of ours,
// uses it too.
inline std::string validUTF8(std::string_view s) {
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
