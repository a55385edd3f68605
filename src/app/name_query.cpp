#include "app/name_query.h"

#include "base/utf8.h"
#include "platform/platform.h"

namespace fdsa::app {

namespace {

constexpr char32_t anyOne = 0xFFFFFFFF;  // `?` inside a folded pattern
constexpr char32_t notText = 0x110000;   // plus the byte: a byte that is no character

// Whether `seg` (which may hold anyOne) matches `name` at `at`.
bool segmentAt(std::u32string_view name, size_t at, std::u32string_view seg) {
  for (size_t k = 0; k < seg.size(); ++k)
    if (seg[k] != anyOne && seg[k] != name[at + k]) return false;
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
    char32_t c;
    const size_t n = decodeUTF8(s, i, c);
    if (n == 0) {
      out += notText + ch;
      ++i;
      continue;
    }
    out += platform::lowerRune(c);
    i += n;
  }
}

NameQuery::NameQuery(std::string_view text) {
  glob_ = text.find_first_of("*?") != std::string_view::npos;
  std::u32string folded;
  fold(text, folded);
  if (!glob_) {
    needle_ = std::move(folded);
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
    seg += c == U'?' ? anyOne : c;
  }
  if (!seg.empty()) segments_.push_back(std::move(seg));
  for (const auto& s : segments_) fixed_ += s.size();
}

bool NameQuery::matches(std::string_view name, std::u32string& scratch) const {
  if (empty()) return true;
  fold(name, scratch);
  if (!glob_) return std::u32string_view(scratch).find(needle_) != std::u32string_view::npos;
  return globMatch(scratch);
}

// Segments between stars match leftmost, each after the one before: with only `*` between
// them, the leftmost place of a segment never loses a match that a later place would find.
bool NameQuery::globMatch(std::u32string_view name) const {
  if (fixed_ > name.size()) return false;
  if (segments_.empty()) return starFirst_ ? true : name.empty();
  size_t first = 0, last = segments_.size();
  size_t from = 0, to = name.size();
  if (!starFirst_) {
    const auto& s = segments_.front();
    if (!segmentAt(name, 0, s)) return false;
    from = s.size();
    ++first;
    if (!starLast_ && segments_.size() == 1) return name.size() == s.size();
  }
  if (!starLast_ && first < last) {
    const auto& s = segments_.back();
    if (to - from < s.size() || !segmentAt(name, to - s.size(), s)) return false;
    to -= s.size();
    --last;
  }
  for (size_t k = first; k < last; ++k) {
    const auto& s = segments_[k];
    bool found = false;
    for (; from + s.size() <= to; ++from)
      if (segmentAt(name, from, s)) {
        found = true;
        break;
      }
    if (!found) return false;
    from += s.size();
  }
  return true;
}

}  // namespace fdsa::app
