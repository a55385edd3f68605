#include "host/bridge/disposition.h"

#include "base/utf8.h"

namespace fdsa::host {

namespace {

// Characters a file name may not hold on Windows, or that a quoted header value cannot carry.
bool refused(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return true;
  // Bidirectional controls would show the name in another order than it is saved.
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F) return true;
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

// RFC 5987's attr-char: what the extended form carries unencoded.
bool attrChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '&': case '+': case '-': case '.': case '^': case '_': case '`':
    case '|': case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string safeFileName(std::string_view name) {
  const std::string valid = validUTF8(name);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    const UTF8Char ch = nextUTF8(valid, i);
    if (refused(ch.c))
      out += '_';
    else
      out.append(valid, i, ch.len);
    i += ch.len;
  }
  const auto trimmed = [](char c) { return c == ' ' || c == '.'; };
  size_t from = 0;
  while (from < out.size() && trimmed(out[from])) ++from;
  size_t to = out.size();
  while (to > from && trimmed(out[to - 1])) --to;
  out = out.substr(from, to - from);
  return out.empty() ? std::string("download") : out;
}

std::string attachmentHeader(std::string_view name) {
  const std::string safe = safeFileName(name);
  std::string ascii, encoded;
  for (size_t i = 0; i < safe.size();) {
    const UTF8Char ch = nextUTF8(safe, i);
    // '%' too: some browsers decode it in the plain form.
    ascii += ch.c < 0x80 && ch.c != '%' ? static_cast<char>(ch.c) : '_';
    i += ch.len;
  }
  for (unsigned char c : safe) {
    if (attrChar(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += "0123456789ABCDEF"[c >> 4];
      encoded += "0123456789ABCDEF"[c & 15];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace fdsa::host
