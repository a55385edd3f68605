#include "platform/text.h"

#include <cstdint>

#include "base/utf8.h"

namespace fdsa {

namespace {

constexpr char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The lower-cased bytes of the character at s[i] (not ASCII) into `buf`; moves i past it. Bytes
// that do not form a character (at most three) are kept as they are.
size_t lowerAt(std::string_view s, size_t& i, char (&buf)[4]) {
  const UTF8Char u = nextUTF8(s, i);
  size_t n = u.len;
  if (u.valid) n = encodeUTF8(platform::lowerRune(u.c), buf);
  else s.copy(buf, u.len, i);
  i += u.len;
  return n;
}

// The bytes of a lower-cased text one by one, made as they are asked for.
class LowerBytes {
 public:
  explicit LowerBytes(std::string_view s) : s_(s) {}
  // The next byte, or -1 at the end.
  int next() {
    if (at_ < n_) return static_cast<uint8_t>(buf_[at_++]);
    if (i_ == s_.size()) return -1;
    if (static_cast<uint8_t>(s_[i_]) < 0x80) return static_cast<uint8_t>(lowerASCII(s_[i_++]));
    n_ = lowerAt(s_, i_, buf_);
    at_ = 1;
    return static_cast<uint8_t>(buf_[0]);
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
  char buf_[4] = {};
  size_t n_ = 0, at_ = 0;
};

}  // namespace

void appendLower(std::string& out, std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // Runs of ASCII are copied at once and lowered in place.
    size_t j = i;
    while (j < s.size() && static_cast<uint8_t>(s[j]) < 0x80) ++j;
    if (j > i) {
      const size_t at = out.size();
      out.append(s, i, j - i);
      for (size_t k = at; k < out.size(); ++k) out[k] = lowerASCII(out[k]);
      i = j;
      continue;
    }
    char buf[4];
    out.append(buf, lowerAt(s, i, buf));
  }
}

int compareLower(std::string_view a, std::string_view b) {
  LowerBytes x(a), y(b);
  for (;;) {
    const int p = x.next(), q = y.next();
    if (p != q) return p < q ? -1 : 1;
    if (p < 0) return 0;
  }
}

}  // namespace fdsa
