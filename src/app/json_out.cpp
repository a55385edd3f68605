/*
 * Writes numbers and strings for JsonOut: strings escape quotes, backslashes and control bytes,
 * pass valid UTF-8 through unchanged and turn invalid bytes into U+FFFD.
 */
#include "app/json_out.h"

#include <charconv>

#include "base/utf8.h"

namespace fdsa::app {

void JsonOut::num(int64_t v) {
  comma();
  // 24 bytes hold any int64_t: the longest, -9223372036854775808, takes 20 characters.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, end);
  needComma_ = true;
}

void JsonOut::string(std::string_view v) {
  static constexpr char hex[] = "0123456789abcdef";
  out_ += '"';
  size_t i = 0;
  while (i < v.size()) {
    // Runs of plain bytes are copied at once.
    size_t j = i;
    while (j < v.size()) {
      const auto c = static_cast<unsigned char>(v[j]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++j;
    }
    out_.append(v.data() + i, j - i);
    i = j;
    if (i == v.size()) break;
    const auto c = static_cast<unsigned char>(v[i]);
    // A byte of 0x80 or more starts a multibyte sequence, copied whole when it is valid.
    if (c >= 0x80) {
      const UTF8Char u = nextUTF8(v, i);
      if (u.valid) out_.append(v.data() + i, u.len);
      else putUTF8(out_, replacementChar);
      i += u.len;
      continue;
    }
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        out_ += "\\u00";
        out_ += hex[c >> 4];
        out_ += hex[c & 15];
    }
    ++i;
  }
  out_ += '"';
}

}  // namespace fdsa::app
