#include "base/format.h"

#include <charconv>
#include <cstdio>

namespace fdsa {

std::string fmtSize(int64_t n) {
  char buf[64];
  if (n < 1024) {
    std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(n));
    return buf;
  }
  static constexpr char units[] = "KMGTPE";
  int64_t div = 1024;
  int exp = 0;
  // n <= INT64_MAX < 1024^7, so the loop stops at E before div could overflow.
  while (n / div >= 1024) {
    div *= 1024;
    ++exp;
  }
  std::snprintf(buf, sizeof buf, "%.1f %cB", static_cast<double>(n) / static_cast<double>(div),
                units[exp]);
  return buf;
}

std::string fmtInt(int64_t n) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  (void)ec;  // 24 bytes always fit an int64_t
  std::string_view s(digits, static_cast<size_t>(end - digits));
  std::string out;
  if (!s.empty() && s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  for (size_t i = 0; i < s.size(); ++i) {
    if (i > 0 && (s.size() - i) % 3 == 0) out += ',';
    out += s[i];
  }
  return out;
}

namespace {

constexpr char lowerHex[] = "0123456789abcdef";

// Decodes one rune the way Go does; width 1 with rune -1 means an invalid byte.
struct Rune {
  int32_t r;
  size_t width;
};

Rune decodeRune(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c0 = b(0);
  if (c0 < 0x80) return {c0, 1};
  auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return i < s.size() && b(i) >= lo && b(i) <= hi;
  };
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (cont(1)) return {(c0 & 0x1F) << 6 | (b(1) & 0x3F), 2};
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    // E0 excludes overlong forms, ED excludes surrogates.
    unsigned char lo = c0 == 0xE0 ? 0xA0 : 0x80, hi = c0 == 0xED ? 0x9F : 0xBF;
    if (cont(1, lo, hi) && cont(2))
      return {(c0 & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F), 3};
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    // F0 excludes overlong forms, F4 stops at U+10FFFF.
    unsigned char lo = c0 == 0xF0 ? 0x90 : 0x80, hi = c0 == 0xF4 ? 0x8F : 0xBF;
    if (cont(1, lo, hi) && cont(2) && cont(3))
      return {(c0 & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F), 4};
  }
  return {-1, 1};
}

bool isPrint(int32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  struct Range {
    int32_t lo, hi;
  };
  static constexpr Range hidden[] = {
      {0x0080, 0x00A0}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C},
      {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x180E, 0x180E}, {0x1680, 0x1680},
      {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000},
      {0xE000, 0xF8FF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  for (const Range& h : hidden)
    if (r >= h.lo && r <= h.hi) return false;
  return true;
}

void appendHex(std::string& out, uint32_t v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += lowerHex[(v >> shift) & 0xF];
}

}  // namespace

std::string fmtQuote(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    Rune d = decodeRune(s);
    std::string_view raw = s.substr(0, d.width);
    s.remove_prefix(d.width);
    if (d.r < 0) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(raw[0]), 2);
      continue;
    }
    if (d.r == '"' || d.r == '\\') {
      out += '\\';
      out += raw;
      continue;
    }
    if (isPrint(d.r)) {
      out += raw;
      continue;
    }
    switch (d.r) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (d.r < 0x20 || d.r == 0x7F) {
          out += "\\x";
          appendHex(out, static_cast<uint32_t>(d.r), 2);
        } else if (d.r < 0x10000) {
          out += "\\u";
          appendHex(out, static_cast<uint32_t>(d.r), 4);
        } else {
          out += "\\U";
          appendHex(out, static_cast<uint32_t>(d.r), 8);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace fdsa
