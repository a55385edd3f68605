/*
 * Formats numbers and text for the console: byte counts with a binary unit, integers grouped by
 * commas and strings quoted with escapes. fmtQuote decodes with nextUTF8 and copies printable
 * characters as their original bytes.
 */
#include "base/format.h"

#include <charconv>
#include <cstdio>

#include "base/utf8.h"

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
  // For 5368709120 the loop stops at div 1024^3 and exp 2, giving "5.0 GB".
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
  // The sign is kept apart so that it takes no part in the grouping.
  if (!s.empty() && s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  for (size_t i = 0; i < s.size(); ++i) {
    // A comma goes before a digit when the count of digits left, that digit included, is a
    // multiple of three: 1048576 becomes 1,048,576.
    if (i > 0 && (s.size() - i) % 3 == 0) out += ',';
    out += s[i];
  }
  return out;
}

namespace {

constexpr char lowerHex[] = "0123456789abcdef";

bool isPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range hidden[] = {
      {0x0080, 0x00A0}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C},
      {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x180E, 0x180E}, {0x1680, 0x1680},
      {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000},
      {0xE000, 0xF8FF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  // Bounds are inclusive; a code point in any listed range is not printable.
  for (const Range& h : hidden)
    if (r >= h.lo && r <= h.hi) return false;
  return true;
}

void appendHex(std::string& out, uint32_t v, int digits) {
  // Writes exactly `digits` lowercase hex digits from the high nibble down: 0x1F with 4 digits is
  // "001f".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += lowerHex[(v >> shift) & 0xF];
}

}  // namespace

std::string fmtQuote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const UTF8Char u = nextUTF8(s, i);
    // raw holds the exact bytes this step consumed, so printable characters keep their original
    // encoding.
    const std::string_view raw = s.substr(i, u.len);
    i += u.len;
    if (!u.valid) {
      // Each byte of a run that is not UTF-8 on its own.
      for (char b : raw) {
        out += "\\x";
        appendHex(out, static_cast<unsigned char>(b), 2);
      }
      continue;
    }
    const char32_t r = u.c;
    if (r == '"' || r == '\\') {
      out += '\\';
      out += raw;
      continue;
    }
    if (isPrint(r)) {
      out += raw;
      continue;
    }
    switch (r) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        // The remaining ASCII controls and DEL take two hex digits; other hidden code points take
        // four, or eight above the Basic Multilingual Plane.
        if (r < 0x20 || r == 0x7F) {
          out += "\\x";
          appendHex(out, r, 2);
        } else if (r < 0x10000) {
          out += "\\u";
          appendHex(out, r, 4);
        } else {
          out += "\\U";
          appendHex(out, r, 8);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace fdsa
