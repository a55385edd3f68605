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
      // A byte at or above 0x80 stays in the run only when keepBytes is set and escapeBytes is
      // not; then it is copied unchecked. Otherwise it ends the run and is validated below.
      if (c >= 0x80 ? !style_.keepBytes || style_.escapeBytes : !plain(c, html)) break;
      ++j;
    }
    out_.append(v.data() + i, j - i);
    i = j;
    if (i == v.size()) break;
    const auto c = static_cast<unsigned char>(v[i]);
    if (c >= 0x80) {
      const UTF8Char u = nextUTF8(v, i);
      if (!u.valid && style_.escapeBytes) {
        for (size_t k = i; k < i + u.len; ++k) {
          const auto b = static_cast<unsigned char>(v[k]);
          out_ += "\\udc";
          out_ += hex[b >> 4];
          out_ += hex[b & 15];
        }
      } else if (!u.valid) putUTF8(out_, replacementChar);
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

namespace {

// The value of four hex digits at `s`, or -1.
int hex4(std::string_view s) {
  if (s.size() < 4) return -1;
  int v = 0;
  for (char c : s.substr(0, 4)) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

std::string unescapeBytes(std::string_view json) {
  if (json.find("\\u") == std::string_view::npos) return std::string(json);
  std::string out;
  out.reserve(json.size());
  bool inString = false;
  size_t i = 0;
  while (i < json.size()) {
    const char c = json[i];
    if (c == '"') inString = !inString;
    // A backslash outside a string, or as the last character, is copied like any other byte.
    if (!inString || c != '\\' || i + 1 >= json.size()) {
      out += c;
      ++i;
      continue;
    }
    // An escape: \uXXXX, a pair of them, or a character.
    auto from = [&](size_t p) { return p <= json.size() ? json.substr(p) : std::string_view{}; };
    const int v = json[i + 1] == 'u' ? hex4(from(i + 2)) : -1;
    const int low = from(i + 6).starts_with("\\u") ? hex4(from(i + 8)) : -1;
    if (v >= 0xD800 && v <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
      out.append(json.substr(i, 12));
      i += 12;
    } else if (v >= 0xDC80 && v <= 0xDCFF) {
      out += static_cast<char>(v & 0xFF);
      i += 6;
    } else {
      out.append(json.substr(i, 2));
      i += 2;
    }
  }
  return out;
}

}  // namespace fdsa
