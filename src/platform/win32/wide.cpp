/*
 * Converts between the program's UTF-8 text and the UTF-16 units of Windows calls, leaving the
 * decoding to the base/utf8 helpers.
 */
#include "platform/win32/wide.h"

#include <cstdint>

#include "base/utf8.h"

namespace fdsa::platform {

void appendUTF8(std::string& out, const wchar_t* units, size_t count) {
  appendUTF16(out, count, [&](size_t i) { return units[i]; }, false);
}

std::string utf16At(const wchar_t* units, size_t count) {
  std::string out;
  out.reserve(count);
  appendUTF8(out, units, count);
  return out;
}

std::wstring toWide(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  auto put = [&](char32_t c) {
    // Above U+FFFF a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving 0xD83D then
    // 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  };
  for (size_t i = 0; i < s.size();) {
    const UTF8Char u = nextUTF8(s, i);
    put(u.c);
    i += u.len;
  }
  return out;
}

}  // namespace fdsa::platform
