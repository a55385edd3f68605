#include "app/name_query.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "platform/text.h"

namespace fdsa::app {

namespace {

// `?` inside a folded pattern: no name holds it (a name has no NUL byte, and no folded character
// is this large).
template <class C>
constexpr C anyOne = C(~C(0));
template <>
constexpr char anyOne<char> = '\0';
constexpr char32_t notText = 0x110000;  // plus the byte: a byte that is no character

// Whether `seg` (which may hold anyOne) matches `name` folded by `fold` at `at`.
template <class C, class Fold>
bool segmentAt(std::basic_string_view<C> name, size_t at, std::basic_string_view<C> seg, Fold fold) {
  for (size_t k = 0; k < seg.size(); ++k)
    if (seg[k] != anyOne<C> && seg[k] != fold(name[at + k])) return false;
  return true;
}

// Whether `needle` (no anyOne in it) occurs in `name` folded by `fold`.
template <class C, class Fold>
bool contains(std::basic_string_view<C> name, std::basic_string_view<C> needle, Fold fold) {
  if (needle.size() > name.size()) return false;
  const C first = needle[0];
  const size_t last = name.size() - needle.size();
  for (size_t i = 0; i <= last; ++i) {
    if (fold(name[i]) != first) continue;
    size_t k = 1;
    while (k < needle.size() && fold(name[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

// A name's byte as an ASCII query compares it: letters lower-cased, every other byte as it is
// (a byte of 0x80 or more then equals no byte of the query).
struct LowerByte {
  char operator()(char c) const {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<unsigned>(u - 'A') < 26u ? static_cast<char>(u + 32) : c;
  }
};
constexpr LowerByte lowerByte;

constexpr uint64_t eachByte = 0x0101010101010101ull;
constexpr uint64_t highBits = 0x8080808080808080ull;
static_assert(std::endian::native == std::endian::little, "byte places are read from the low end of a word");

// Up to eight bytes of `s` from `at` (inside `s`) as a word, zero past its end. Never reads
// outside `s`; a short tail is read as the last eight bytes, shifted.
uint64_t wordAt(std::string_view s, size_t at) {
  const size_t left = s.size() - at;
  uint64_t w = 0;
  if (left >= 8) {
    std::memcpy(&w, s.data() + at, 8);
  } else if (s.size() >= 8) {
    std::memcpy(&w, s.data() + s.size() - 8, 8);
    w >>= (8 - left) * 8;
  } else {
    for (size_t i = 0; i < left; ++i) w |= uint64_t{static_cast<unsigned char>(s[at + i])} << (8 * i);
  }
  return w;
}

// Whether `needle` (folded, ASCII, not empty) occurs in `name` with its ASCII letters folded;
// `high` tells whether the name holds a byte of 0x80 or more, when it does not. The places where
// the needle's first byte may start are found eight bytes at a time, each then checked.
bool containsASCII(std::string_view name, std::string_view needle, bool& high) {
  const auto first = static_cast<unsigned char>(needle[0]);
  // OR-ing 0x20 into a byte makes an upper-case letter lower-case and leaves no other byte equal
  // to a lower-case letter.
  const uint64_t fold = static_cast<unsigned>(first - 'a') < 26u ? 0x20 * eachByte : 0;
  const uint64_t want = first * eachByte;
  const size_t last = name.size() >= needle.size() ? name.size() - needle.size() : 0;
  const bool fits = name.size() >= needle.size();
  uint64_t any = 0;
  for (size_t base = 0; base < name.size(); base += 8) {
    const uint64_t w = wordAt(name, base);
    any |= w;
    if (!fits || base > last) continue;
    const uint64_t x = (w | fold) ^ want;
    // A high bit in every byte that is zero (and maybe in some above one, checked below as well).
    for (uint64_t hits = (x - eachByte) & ~x & highBits; hits != 0; hits &= hits - 1) {
      const size_t at = base + static_cast<size_t>(std::countr_zero(hits)) / 8;
      if (at > last) break;
      size_t k = 1;
      while (k < needle.size() && lowerByte(name[at + k]) == needle[k]) ++k;
      if (k == needle.size()) return true;
    }
  }
  high = (any & highBits) != 0;
  return false;
}

// Whether `s` holds a byte of 0x80 or more; eight at a time.
bool hasHighByte(std::string_view s) {
  uint64_t any = 0;
  for (size_t i = 0; i < s.size(); i += 8) any |= wordAt(s, i);
  return (any & highBits) != 0;
}

uint32_t pairBit(char a, char b) {
  const uint32_t pair = uint32_t{static_cast<unsigned char>(a)} << 8 | static_cast<unsigned char>(b);
  return uint32_t{1} << ((pair * 2654435761u) >> 27);
}

// The pair bits of an ASCII text already folded; `?` (anyOne) pairs with nothing.
uint32_t foldedPairs(std::string_view s) {
  uint32_t bits = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i - 1] != anyOne<char> && s[i] != anyOne<char>) bits |= pairBit(s[i - 1], s[i]);
  return bits;
}

}  // namespace

uint32_t NameQuery::pairBits(std::string_view name, std::u32string& scratch) {
  uint32_t bits = 0;
  if (!hasHighByte(name)) {
    for (size_t i = 1; i < name.size(); ++i) bits |= pairBit(lowerByte(name[i - 1]), lowerByte(name[i]));
    return bits;
  }
  fold(name, scratch);
  for (size_t i = 1; i < scratch.size(); ++i)
    if (scratch[i - 1] < 0x80 && scratch[i] < 0x80)
      bits |= pairBit(static_cast<char>(scratch[i - 1]), static_cast<char>(scratch[i]));
  return bits;
}

void NameQuery::fold(std::string_view s, std::u32string& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    const auto ch = static_cast<unsigned char>(s[i]);
    if (ch < 0x80) {
      out += static_cast<char32_t>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
      ++i;
      continue;
    }
    const UTF8Char u = nextUTF8(s, i);
    if (!u.valid) {
      out += notText + ch;
      ++i;
      continue;
    }
    out += platform::lowerRune(u.c);
    i += u.len;
  }
}

NameQuery::NameQuery(std::string_view text) {
  glob_ = text.find_first_of("*?") != std::string_view::npos;
  std::u32string folded;
  fold(text, folded);
  // A NUL in the query would read as `?` among bytes; no name holds one, so the folded way is as good.
  ascii_ = !hasHighByte(text) && text.find('\0') == std::string_view::npos;
  anyOne_ = text.find('?') != std::string_view::npos;
  auto bytes = [](std::u32string_view u) {
    std::string b;
    for (char32_t c : u) b += c == anyOne<char32_t> ? anyOne<char> : static_cast<char>(c);
    return b;
  };
  if (!glob_) {
    needle_ = std::move(folded);
    if (ascii_) needle8_ = bytes(needle_), pairs_ = foldedPairs(needle8_);
    return;
  }
  starFirst_ = folded.front() == U'*';
  starLast_ = folded.back() == U'*';
  std::u32string seg;
  for (char32_t c : folded) {
    if (c == U'*') {
      if (!seg.empty()) segments_.push_back(std::move(seg)), seg.clear();
      continue;
    }
    seg += c == U'?' ? anyOne<char32_t> : c;
  }
  if (!seg.empty()) segments_.push_back(std::move(seg));
  for (const auto& s : segments_) fixed_ += s.size();
  if (ascii_)
    for (const auto& s : segments_) segments8_.push_back(bytes(s)), pairs_ |= foldedPairs(segments8_.back());
}

// An ASCII query matched on the raw bytes finds what the folded name holds: an ASCII byte is a
// character of its own there, and no other byte equals a byte of the query. What it does not
// find, another character may still fold into (the Kelvin sign into k); and `?` is one character,
// which may take several bytes.
bool NameQuery::matches(std::string_view name, std::u32string& scratch) const {
  if (empty()) return true;
  if (ascii_ && !glob_) {
    bool high = false;
    if (containsASCII(name, needle8_, high)) return true;
    if (!high) return false;
  } else if (ascii_ && !anyOne_) {
    if (match<char>(name, needle8_, segments8_, lowerByte)) return true;
    if (!hasHighByte(name)) return false;
  } else if (ascii_ && !hasHighByte(name)) {
    return match<char>(name, needle8_, segments8_, lowerByte);
  }
  return matchesFolded(name, scratch);
}

bool NameQuery::matchesFolded(std::string_view name, std::u32string& scratch) const {
  if (empty()) return true;
  fold(name, scratch);
  return match<char32_t>(scratch, needle_, segments_, [](char32_t c) { return c; });
}

// Segments between stars match leftmost, each after the one before: with only `*` between
// them, the leftmost place of a segment never loses a match that a later place would find.
template <class C, class Fold>
bool NameQuery::match(std::basic_string_view<C> name, std::basic_string_view<C> needle,
                      const std::vector<std::basic_string<C>>& segs, Fold lower) const {
  if (!glob_) return contains<C>(name, needle, lower);
  if (fixed_ > name.size()) return false;
  if (segs.empty()) return starFirst_ ? true : name.empty();
  size_t first = 0, last = segs.size();
  size_t from = 0, to = name.size();
  if (!starFirst_) {
    const auto& s = segs.front();
    if (!segmentAt<C>(name, 0, s, lower)) return false;
    from = s.size();
    ++first;
    if (!starLast_ && segs.size() == 1) return name.size() == s.size();
  }
  if (!starLast_ && first < last) {
    const auto& s = segs.back();
    if (to - from < s.size() || !segmentAt<C>(name, to - s.size(), s, lower)) return false;
    to -= s.size();
    --last;
  }
  for (size_t k = first; k < last; ++k) {
    const auto& s = segs[k];
    bool found = false;
    for (; from + s.size() <= to; ++from)
      if (segmentAt<C>(name, from, s, lower)) {
        found = true;
        break;
      }
    if (!found) return false;
    from += s.size();
  }
  return true;
}

}  // namespace fdsa::app
