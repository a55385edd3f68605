#include "platform/text.h"

#include <cstdint>

#include "base/utf8.h"

namespace fdsa {

void appendLower(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto ch = static_cast<uint8_t>(s[i]);
    if (ch < 0x80) {
      out += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
      ++i;
      continue;
    }
    char32_t c;
    size_t n = decodeUTF8(s, i, c);
    if (n == 0) {
      out += static_cast<char>(ch);
      ++i;
      continue;
    }
    putUTF8(out, platform::lowerRune(c));
    i += n;
  }
}

}  // namespace fdsa
