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
    const UTF8Char u = nextUTF8(s, i);
    if (u.valid) putUTF8(out, platform::lowerRune(u.c));
    else out.append(s.substr(i, u.len));
    i += u.len;
  }
}

}  // namespace fdsa
