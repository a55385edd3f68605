#include "app/name_query.h"

#include <algorithm>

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

// Whether `seg` (which may hold anyOne) matches `name` at `at`.
template <class C>
bool segmentAt(std::basic_string_view<C> name, size_t at, std::basic_string_view<C> seg) {
  for (size_t k = 0; k < seg.size(); ++k)
    if (seg[k] != anyOne<C> && seg[k] != name[at + k]) return false;
  return true;
}

// `s` lower-cased into `out` when it is ASCII alone; false (and `out` unusable) when it is not.
bool foldASCII(std::string_view s, std::string& out) {
  out.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto ch = static_cast<unsigned char>(s[i]);
    if (ch >= 0x80) return false;
    out[i] = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  }
  return true;
}

}  // namespace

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
  ascii_ = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  auto bytes = [](std::u32string_view u) {
    std::string b;
    for (char32_t c : u) b += c == anyOne<char32_t> ? anyOne<char> : static_cast<char>(c);
    return b;
  };
  if (!glob_) {
    needle_ = std::move(folded);
    if (ascii_) needle8_ = bytes(needle_);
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
    for (const auto& s : segments_) segments8_.push_back(bytes(s));
}

bool NameQuery::matches(std::string_view name, std::u32string& scratch) const {
  if (empty()) return true;
  fold(name, scratch);
  return match<char32_t>(scratch, needle_, segments_);
}

bool NameQuery::matches(std::string_view name, std::string& bytes, std::u32string& scratch) const {
  if (empty()) return true;
  if (ascii_ && foldASCII(name, bytes)) return match<char>(bytes, needle8_, segments8_);
  return matches(name, scratch);
}

// Segments between stars match leftmost, each after the one before: with only `*` between
// them, the leftmost place of a segment never loses a match that a later place would find.
template <class C>
bool NameQuery::match(std::basic_string_view<C> name, std::basic_string_view<C> needle,
                      const std::vector<std::basic_string<C>>& segs) const {
  if (!glob_) return name.find(needle) != std::basic_string_view<C>::npos;
  if (fixed_ > name.size()) return false;
  if (segs.empty()) return starFirst_ ? true : name.empty();
  size_t first = 0, last = segs.size();
  size_t from = 0, to = name.size();
  if (!starFirst_) {
    const auto& s = segs.front();
    if (!segmentAt<C>(name, 0, s)) return false;
    from = s.size();
    ++first;
    if (!starLast_ && segs.size() == 1) return name.size() == s.size();
  }
  if (!starLast_ && first < last) {
    const auto& s = segs.back();
    if (to - from < s.size() || !segmentAt<C>(name, to - s.size(), s)) return false;
    to -= s.size();
    --last;
  }
  for (size_t k = first; k < last; ++k) {
    const auto& s = segs[k];
    bool found = false;
    for (; from + s.size() <= to; ++from)
      if (segmentAt<C>(name, from, s)) {
        found = true;
        break;
      }
    if (!found) return false;
    from += s.size();
  }
  return true;
}

}  // namespace fdsa::app
