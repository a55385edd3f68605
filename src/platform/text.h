#pragma once
// Case folding of names that may not be valid UTF-8: bytes that do not form a character pass
// through unchanged, so distinct names stay distinct.
#include <string>
#include <string_view>

namespace fdsa {

namespace platform {
// Unicode simple lower case of one code point.
char32_t lowerRune(char32_t c);
}  // namespace platform

void appendLower(std::string& out, std::string_view s);

inline std::string lowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendLower(out, s);
  return out;
}

}  // namespace fdsa
