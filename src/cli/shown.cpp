/*
 * Makes a name printable on a terminal: it decodes the text one UTF-8 character at a time, copies
 * printable ones byte for byte, and replaces controls and undecodable bytes with escapes written
 * by appendHex.
 */
#include "cli/shown.h"

#include <cstdint>

#include "base/utf8.h"

namespace fdsa {

namespace {

// Writes the prefix and then `digits` lowercase hex digits, highest first: for 0x1b and 2 digits
// the shifts are 4 and 0, giving "1b".
void appendHex(std::string& out, const char* prefix, uint32_t v, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(v >> shift) & 0xF];
}

}  // namespace

std::string shown(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const UTF8Char u = nextUTF8(s, i);
    if (!u.valid) {  // every byte shows, so that names that differ in them stay apart
      for (size_t k = 0; k < u.len; ++k) appendHex(out, "\\x", static_cast<uint8_t>(s[i + k]), 2);
      i += u.len;
      continue;
    }
    const char32_t c = u.c;
    i += u.len;
    switch (c) {
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      appendHex(out, "\\x", static_cast<uint32_t>(c), 2);
    } else if (c >= 0x80 && c < 0xA0) {  // C1 controls: U+009B starts a sequence like ESC [
      appendHex(out, "\\u", static_cast<uint32_t>(c), 4);
    } else {
      // i has already moved past the character, so i - u.len is its start and its original bytes
      // are copied unchanged.
      out.append(s.substr(i - u.len, u.len));
    }
  }
  return out;
}

}  // namespace fdsa
