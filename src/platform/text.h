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

// The order of names and paths where one must win (hard-link owners, duplicate lists):
// lower-cased text in byte order, and texts equal that way (case-sensitive file systems) by their
// own bytes, so that the outcome never depends on the order they were met in.
inline bool lowerThenBytesLess(std::string_view lowerA, std::string_view a, std::string_view lowerB,
                               std::string_view b) {
  return lowerA != lowerB ? lowerA < lowerB : a < b;
}

// lowerText(a) against lowerText(b) in byte order (-1, 0, 1), lowering only as far as they agree.
int compareLower(std::string_view a, std::string_view b);

// The same order for two texts not lowered yet.
inline bool lowerThenBytesLess(std::string_view a, std::string_view b) {
  const int c = compareLower(a, b);
  return c != 0 ? c < 0 : a < b;
}

}  // namespace fdsa
