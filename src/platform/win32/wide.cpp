#include "platform/win32/wide.h"

#include <cstdint>

namespace fdsa::platform {
namespace {

void putUTF8(std::string& out, char32_t c) {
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

constexpr char32_t replacement = 0xFFFD;

}  // namespace

void appendUTF8(std::string& out, const wchar_t* units, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    char32_t u = static_cast<uint16_t>(units[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      char32_t lo = static_cast<uint16_t>(units[i + 1]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        putUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    putUTF8(out, u >= 0xD800 && u <= 0xDFFF ? replacement : u);
  }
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
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  };
  for (size_t i = 0; i < s.size();) {
    auto b0 = static_cast<uint8_t>(s[i]);
    size_t n = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (n == 1) {
      put(b0);
      ++i;
      continue;
    }
    bool ok = n != 0 && b0 <= 0xF4 && i + n <= s.size();
    char32_t c = ok ? (b0 & (0x7F >> n)) : 0;
    for (size_t k = 1; ok && k < n; ++k) {
      auto b = static_cast<uint8_t>(s[i + k]);
      ok = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    if (ok && ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF))))
      ok = false;
    if (!ok) {
      put(replacement);
      ++i;
      continue;
    }
    put(c);
    i += n;
  }
  return out;
}

}  // namespace fdsa::platform
