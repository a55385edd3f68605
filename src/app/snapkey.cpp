/*
 * Turns an earlier-format name back into its bytes. Text without the leading NUL marker is
 * returned unchanged. In marked text the marker is dropped and each "%XX" becomes its byte.
 */
#include "app/snapkey.h"

namespace fdsa::app {

namespace {

constexpr char marker = '\0';

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Expected<std::string> snapTextBack(std::string_view text) {
  if (text.empty() || text.front() != marker) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two more characters must follow, both 0-9 or upper-case A-F. For example, "%25" gives 2*16+5
    // = 37, which is '%', while "%2f" and a trailing "%2" fail.
    const int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
    if (lo < 0) return fail("a broken escape in a name");
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace fdsa::app
