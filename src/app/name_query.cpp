#include "app/name_query.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "platform/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define FDSA_VECTOR_NAMES 1
#else
#define FDSA_VECTOR_NAMES 0
#endif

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

// The bit that OR-ed into a byte makes an upper-case letter lower-case, for a folded needle's
// byte: 0x20 where that byte is a letter. It leaves no other byte equal to a lower-case letter.
char foldBit(char folded) { return static_cast<unsigned>(static_cast<unsigned char>(folded) - 'a') < 26u ? 0x20 : 0; }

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

#if FDSA_VECTOR_NAMES
// Whether the 16 bytes from each place before `end` can be loaded: a load may read past a name's
// end (up to 15 bytes), which is safe while it stays on the page of the name's last byte.
bool loadsStayOnPage(const char* last) {
  constexpr uintptr_t page = 4096;  // the smallest page there is on these processors
  const auto at = reinterpret_cast<uintptr_t>(last);
  return (at & (page - 1)) <= page - 16;
}

// Those loads reach bytes after the name that belong to the same arena block or page; the address
// and thread sanitizers, which know only the name's own bytes in a test's string, would stop on them.
#if defined(__GNUC__)
#define FDSA_LOADS_PAST_END __attribute__((no_sanitize("address", "thread")))
#else
#define FDSA_LOADS_PAST_END
#endif

FDSA_LOADS_PAST_END inline __m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// containsASCII sixteen places at a time: a place is a candidate where the needle's first and
// last bytes both match (folded), and a candidate is checked whole in one compare when the needle
// fits 16 bytes. `name` must end where loadsStayOnPage allows.
FDSA_LOADS_PAST_END bool containsVector(std::string_view name, const NeedleVector& v, std::string_view needle,
                                        bool& high) {
  const char* s = name.data();
  const size_t n = name.size(), m = needle.size();
  const __m128i fold0 = _mm_set1_epi8(v.fold[0]), want0 = _mm_set1_epi8(needle[0]);
  const __m128i foldZ = _mm_set1_epi8(foldBit(needle[m - 1])), wantZ = _mm_set1_epi8(needle[m - 1]);
  const __m128i whole = load16(v.bytes), wholeFold = load16(v.fold);
  const unsigned wholeMask = m >= 16 ? 0xFFFFu : (1u << m) - 1;
  unsigned any = 0;
  for (size_t base = 0; base < n; base += 16) {
    const __m128i a = load16(s + base);
    const size_t inside = n - base;
    any |= static_cast<unsigned>(_mm_movemask_epi8(a)) & (inside >= 16 ? 0xFFFFu : (1u << inside) - 1);
    if (base + m > n) continue;
    const __m128i z = load16(s + base + m - 1);
    const __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold0), want0),
                                     _mm_cmpeq_epi8(_mm_or_si128(z, foldZ), wantZ));
    auto places = static_cast<unsigned>(_mm_movemask_epi8(eq));
    const size_t last = n - m - base;  // the last place that fits, from base
    if (last < 15) places &= (2u << last) - 1;
    for (; places != 0; places &= places - 1) {
      const size_t at = base + static_cast<size_t>(std::countr_zero(places));
      if (m <= 16) {
        const __m128i got = _mm_cmpeq_epi8(_mm_or_si128(load16(s + at), wholeFold), whole);
        if ((static_cast<unsigned>(_mm_movemask_epi8(got)) & wholeMask) == wholeMask) return true;
        continue;
      }
      size_t k = 1;
      while (k < m && lowerByte(s[at + k]) == needle[k]) ++k;
      if (k == m) return true;
    }
  }
  high = any != 0;
  return false;
}
#endif

// Whether `s` holds a byte of 0x80 or more; eight at a time.
bool hasHighByte(std::string_view s) {
  uint64_t any = 0;
  for (size_t i = 0; i < s.size(); i += 8) any |= wordAt(s, i);
  return (any & highBits) != 0;
}

// The characters beyond ASCII that fold into ASCII (the Kelvin sign into k), as UTF-8: a name holding
// none of them matches a query of ASCII on its bytes alone. Few, and found once.
const std::vector<std::string>& intoASCII() {
  static const std::vector<std::string> found = [] {
    std::vector<std::string> out;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      if (platform::lowerRune(c) >= 0x80) continue;
      char b[4];
      out.emplace_back(b, encodeUTF8(c, b));
    }
    return out;
  }();
  return found;
}

bool holdsIntoASCII(std::string_view name) {
  for (const std::string& c : intoASCII())
    if (name.find(c) != std::string_view::npos) return true;
  return false;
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
  needsHigh_ = std::any_of(folded.begin(), folded.end(), [](char32_t c) { return c >= 0x80 && c != U'*' && c != U'?'; });
  if (!glob_) {
    needle_ = std::move(folded);
    if (ascii_) needle8_ = bytes(needle_), pairs_ = foldedPairs(needle8_), literal_ = needle8_;
    for (size_t k = 0; k < std::min<size_t>(needle8_.size(), 16); ++k)
      vec_.bytes[k] = needle8_[k], vec_.fold[k] = foldBit(needle8_[k]);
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
  if (!ascii_) return;
  for (const auto& s : segments_) segments8_.push_back(bytes(s)), pairs_ |= foldedPairs(segments8_.back());
  // The longest stretch between stars and `?`s.
  for (const std::string& stretch : segments8_)
    for (size_t from = 0; from < stretch.size();) {
      const size_t to = std::min(stretch.find(anyOne<char>, from), stretch.size());
      if (to - from > literal_.size()) literal_ = stretch.substr(from, to - from);
      from = to + 1;
    }
}

// An ASCII query matched on the raw bytes finds what the folded name holds: an ASCII byte is a
// character of its own there, and no other byte equals a byte of the query. What it does not
// find, another character may still fold into (the Kelvin sign into k); and `?` is one character,
// which may take several bytes.
bool NameQuery::matches(std::string_view name, std::u32string& scratch) const {
  if (empty()) return true;
  // A character beyond ASCII folds from one beyond ASCII only: a name of ASCII alone holds none.
  if (needsHigh_ && !hasHighByte(name)) return false;
  if (ascii_ && !glob_) {
    bool high = false;
#if FDSA_VECTOR_NAMES
    const bool found = vectors_ && !name.empty() && loadsStayOnPage(name.data() + name.size() - 1)
                           ? containsVector(name, vec_, needle8_, high)
                           : containsASCII(name, needle8_, high);
#else
    const bool found = containsASCII(name, needle8_, high);
#endif
    if (found) return true;
    // What no character there folds into, folding the name whole finds no more than its bytes did.
    if (!high || !holdsIntoASCII(name)) return false;
  } else if (ascii_ && !anyOne_) {
    if (match<char>(name, needle8_, segments8_, lowerByte)) return true;
    if (!hasHighByte(name) || !holdsIntoASCII(name)) return false;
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

namespace fdsa::app {

RunScan::RunScan(const NameQuery& q, std::string_view run)
    : q_(q), s_(run.data()), n_(run.size()), m_(q.needsHigh_ ? 0 : q.literal_.size()) {
  if (m_ == 0) return;
  want0_ = q.literal_[0], fold0_ = foldBit(want0_);
  wantZ_ = q.literal_[m_ - 1], foldZ_ = foldBit(wantZ_);
}

// Gives the name that holds byte `at` and goes on after it.
int64_t RunScan::passName(size_t at) {
  const auto* end = static_cast<const char*>(std::memchr(s_ + at, '\0', n_ - at));
  pos_ = end ? static_cast<size_t>(end - s_) + 1 : n_;
  name_ = {s_ + start_, (end ? static_cast<size_t>(end - s_) : n_) - start_};
  start_ = pos_;
  return names_++;
}

int64_t RunScan::nextScalar() {
  for (; pos_ < n_; ++pos_) {
    const auto c = static_cast<unsigned char>(s_[pos_]);
    if (c == 0) {
      ++names_;
      start_ = pos_ + 1;
      continue;
    }
    const bool may = c >= 0x80 || (m_ > 0 && pos_ + m_ <= n_ && (c | static_cast<unsigned char>(fold0_)) ==
                                                                    static_cast<unsigned char>(want0_) &&
                                   (s_[pos_ + m_ - 1] | foldZ_) == wantZ_);
    if (may) return passName(pos_);
  }
  return -1;
}

// Set bits of a 16-bit mask: a few operations where the processor has no instruction for it.
int ones16(unsigned x) {
  x -= (x >> 1) & 0x5555u;
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return static_cast<int>((x + (x >> 8)) & 0x1Fu);
}

int64_t RunScan::next() {
#if FDSA_VECTOR_NAMES
  if (q_.vectors_) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i fold0 = _mm_set1_epi8(fold0_), want0 = _mm_set1_epi8(want0_);
    const __m128i foldZ = _mm_set1_epi8(foldZ_), wantZ = _mm_set1_epi8(wantZ_);
    const size_t reach = 16 + (m_ > 0 ? m_ - 1 : 0);  // the bytes one step reads
    while (pos_ + reach <= n_) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + pos_));
      const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero)));
      auto may = static_cast<unsigned>(_mm_movemask_epi8(a));
      if (m_ > 0) {
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + pos_ + m_ - 1));
        may |= static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(_mm_or_si128(a, fold0), want0), _mm_cmpeq_epi8(_mm_or_si128(z, foldZ), wantZ))));
      }
      if (may == 0) {
        names_ += ones16(ends);
        if (ends) start_ = pos_ + static_cast<size_t>(std::bit_width(ends));
        pos_ += 16;
        continue;
      }
      const int at = std::countr_zero(may);
      const unsigned before = ends & ((1u << at) - 1);
      names_ += ones16(before);
      if (before) start_ = pos_ + static_cast<size_t>(std::bit_width(before));
      return passName(pos_ + static_cast<size_t>(at));
    }
  }
#endif
  return nextScalar();
}

}  // namespace fdsa::app
