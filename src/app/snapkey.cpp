#include "app/snapkey.h"

#include "base/utf8.h"

namespace fdsa::app {

namespace {

constexpr char marker = '\0';

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string snapText(std::string_view raw) {
  bool valid = true;
  for (size_t i = 0; i < raw.size() && valid;) {
    const UTF8Char u = nextUTF8(raw, i);
    valid = u.valid;
    i += u.len;
  }
  if (valid && (raw.empty() || raw.front() != marker)) return std::string(raw);
  std::string out(1, marker);
  out.reserve(raw.size() + 8);
  auto escape = [&out](unsigned char b) {
    out += '%';
    out += "0123456789ABCDEF"[b >> 4];
    out += "0123456789ABCDEF"[b & 15];
  };
  for (size_t i = 0; i < raw.size();) {
    const UTF8Char u = nextUTF8(raw, i);
    if (!u.valid || raw[i] == '%' || raw[i] == marker) {
      escape(static_cast<unsigned char>(raw[i]));
      ++i;
    } else {
      out.append(raw, i, u.len);
      i += u.len;
    }
  }
  return out;
}

Expected<std::string> snapTextBack(std::string_view text) {
  if (text.empty() || text.front() != marker) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
    if (lo < 0) return fail("a broken escape in a name");
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace fdsa::app
