#include "base/json_out.h"

#include "base/utf8.h"

namespace fdsa {

namespace {

// Whether a byte below 0x80 is copied as it is. Control characters, DEL among them, are escaped:
// the terminal disk-usage tools refuse a scan file holding a raw DEL.
constexpr bool plain(unsigned char c, bool htmlSafe) {
  if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') return false;
  return !htmlSafe || (c != '<' && c != '>' && c != '&');
}

}  // namespace

void JsonOut::string(std::string_view v) {
  static constexpr char hex[] = "0123456789abcdef";
  const bool html = style_.htmlSafe;
  out_ += '"';
  size_t i = 0;
  while (i < v.size()) {
    // Runs of plain bytes are copied at once.
    size_t j = i;
    while (j < v.size()) {
      const auto c = static_cast<unsigned char>(v[j]);
      if (c >= 0x80 ? !style_.keepBytes : !plain(c, html)) break;
      ++j;
    }
    out_.append(v.data() + i, j - i);
    i = j;
    if (i == v.size()) break;
    const auto c = static_cast<unsigned char>(v[i]);
    if (c >= 0x80) {
      const UTF8Char u = nextUTF8(v, i);
      if (!u.valid) putUTF8(out_, replacementChar);
      else if (html && (u.c == 0x2028 || u.c == 0x2029)) out_ += u.c == 0x2028 ? "\\u2028" : "\\u2029";
      else out_.append(v.data() + i, u.len);
      i += u.len;
      continue;
    }
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      default:
        out_ += "\\u00";
        out_ += hex[c >> 4];
        out_ += hex[c & 15];
    }
    ++i;
  }
  out_ += '"';
}

}  // namespace fdsa
