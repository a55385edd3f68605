/*
 * Compiles exclusion patterns once and matches folder entries against them. compile hands each
 * pattern to add, which splits it at slashes and lets part turn each piece into a literal, suffix,
 * glob or "**" part. A lone unanchored piece goes to the name map, the suffix list or the glob
 * list; anything else becomes an Anchored pattern with depth bounds. For each folder, enter must
 * run before match: it keeps in the Scope the anchored patterns whose folder parts fit that
 * folder's path, and match then checks names, suffixes, globs and those kept patterns in that
 * order.
 */
#include "scan/exclude.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "platform/hash.h"
#include "scan/stats.h"

namespace fdsa {

// The compiled pieces, named rather than anonymous: the compiled patterns hold them.
namespace exclusion {

// Only the bytes 'A' to 'Z' change, by adding 32, so bytes of multi-byte UTF-8 characters pass
// through unchanged.
constexpr char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Resizing the reused buffer, rather than appending to it, keeps its capacity from one call to the
// next.
void foldInto(std::string& out, std::string_view s) {
  out.resize(s.size());
  std::transform(s.begin(), s.end(), out.begin(), foldAscii);
}

using ByteSet = std::array<uint64_t, 4>;

// A ByteSet is 256 bits: c >> 6 picks the word and c & 63 the bit, so 'A' (65) is bit 1 of word 1.
bool inSet(const ByteSet& b, unsigned char c) { return (b[c >> 6] >> (c & 63)) & 1; }
void addByte(ByteSet& b, unsigned char c) { b[c >> 6] |= uint64_t{1} << (c & 63); }

// One token of a glob within a name.
struct Tok {
  // lit matches one byte, one matches one UTF-8 character ("?"), star matches any run of bytes,
  // and cls matches one byte from sets[setIndex].
  enum Kind : uint8_t { lit, one, star, cls } kind;
  char ch = 0;
  uint32_t setIndex = 0;  // into the compiled sets
};

// One part of a pattern between slashes.
struct Seg {
  // anyFolders is a whole "**" part.
  enum Kind : uint8_t { literal, suffix, glob, anyFolders } kind = literal;
  std::string text;       // the name (literal) or the ending (suffix)
  std::vector<Tok> toks;  // glob
};

// Bytes of the character that starts at s[i]: "?" takes a whole UTF-8 character.
size_t utf8Width(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the expected width, and a byte below 0xC0 counts as one.
  size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  size_t k = 1;
  while (k < n && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) ++k;
  // Counting stops at the first byte that does not continue the character or at the end, so the
  // result is always at least 1 and "?" always moves forward.
  return k;
}

// The matching both levels share: a star (`*` over a name's bytes, `**` over a path's folders)
// takes any run, and a mismatch goes back to the last star to let it take one more. take(pi, si)
// is how many items token pi takes at si, 0 when it does not fit.
template <class IsStar, class Take>
bool starMatch(size_t np, size_t ns, IsStar isStar, Take take) {
  constexpr size_t none = std::numeric_limits<size_t>::max();
  // Trace with the tokens a,*,c against "abbc": 'a' fits, then the star sets starP=2 and starS=1.
  // 'c' fails at 'b', so the match retries from si=2, fails again, retries from si=3, and 'c' fits
  // there, giving true.
  size_t pi = 0, si = 0, starP = none, starS = 0;
  while (si < ns) {
    if (pi < np) {
      if (isStar(pi)) {
        starP = ++pi;
        starS = si;
        continue;
      }
      if (const size_t k = take(pi, si)) {
        ++pi;
        si += k;
        continue;
      }
    }
    // When there is no earlier star to fall back on, any mismatch, or leftover input once the
    // tokens run out, ends the match.
    if (starP == none) return false;
    pi = starP;
    si = ++starS;
  }
  while (pi < np && isStar(pi)) ++pi;
  return pi == np;
}

bool globMatch(std::span<const Tok> p, std::string_view s, std::span<const ByteSet> sets) {
  return starMatch(
      p.size(), s.size(), [&](size_t i) { return p[i].kind == Tok::star; },
      [&](size_t pi, size_t si) -> size_t {
        const Tok& t = p[pi];
        if (t.kind == Tok::one) return utf8Width(s, si);
        // A lit or cls token compares one raw byte, with no UTF-8 decoding.
        const bool ok = t.kind == Tok::lit ? s[si] == t.ch : inSet(sets[t.setIndex], static_cast<unsigned char>(s[si]));
        return ok ? 1 : 0;
      });
}

bool partMatches(const Seg& g, std::string_view name, std::span<const ByteSet> sets) {
  switch (g.kind) {
    case Seg::literal:
      return name == g.text;
    case Seg::suffix:
      return name.ends_with(g.text);
    case Seg::glob:
      return globMatch(g.toks, name, sets);
    // Inside partsFit a "**" part is taken as a star before this is reached, so this case only
    // answers for a final "**" part, where any name fits.
    case Seg::anyFolders:
      return true;
  }
  return false;
}

// Whether the parts `p` (globs, "**" spanning any number of folders) fit the folders `s`.
bool partsFit(std::span<const Seg> p, std::span<const std::string_view> s, std::span<const ByteSet> sets) {
  // Each part that is not "**" takes exactly one folder.
  return starMatch(
      p.size(), s.size(), [&](size_t i) { return p[i].kind == Seg::anyFolders; },
      [&](size_t pi, size_t si) -> size_t { return partMatches(p[pi], s[si], sets) ? 1 : 0; });
}

// These are the class names allowed in "[[:name:]]". They test ASCII only and are checked against
// all 256 byte values while a pattern compiles. c | 32 lower-cases a letter.
const std::pair<std::string_view, int (*)(int)> charClasses[] = {
    {"alpha", [](int c) { return int((c | 32) >= 'a' && (c | 32) <= 'z'); }},
    {"digit", [](int c) { return int(c >= '0' && c <= '9'); }},
    {"alnum", [](int c) { return int(((c | 32) >= 'a' && (c | 32) <= 'z') || (c >= '0' && c <= '9')); }},
    {"upper", [](int c) { return int(c >= 'A' && c <= 'Z'); }},
    {"lower", [](int c) { return int(c >= 'a' && c <= 'z'); }},
    {"space", [](int c) { return int(c == ' ' || (c >= '\t' && c <= '\r')); }},
    {"xdigit", [](int c) { return int((c >= '0' && c <= '9') || ((c | 32) >= 'a' && (c | 32) <= 'f')); }},
    {"punct",
     [](int c) {
       return int((c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~'));
     }},
};

}  // namespace exclusion

struct Exclusions::Compiled {
  struct Hit {
    // Each field holds the index of the first pattern with this literal name, or -1: `any` for
    // patterns that match every entry and `folders` for folders-only ones.
    int any = -1, folders = -1;
  };
  struct NameGlob {
    exclusion::Seg seg;
    int index;
    bool foldersOnly;
  };
  struct Anchored {
    std::vector<exclusion::Seg> segs;  // the folder parts, then the name
    bool foldersOnly;
    int index;
    uint32_t minDepth, maxDepth;  // folders above the entry, below the scanned folder
  };

  // A pattern's index is its position here, and match returns that index.
  std::vector<std::string> patterns;
  bool fold = false;
  // Keys are compared as compiled, so they are already folded when `fold` is set.
  StringMap<Hit> names;
  std::vector<NameGlob> suffixes, globs;
  std::vector<Anchored> anchored;
  // Every pattern's class tokens share this list and point into it through setIndex.
  std::vector<exclusion::ByteSet> sets;

  Status add(const std::string& pattern, int index);
  Expected<exclusion::Seg> part(std::string_view text);
};

// A piece is "**" only when it is the whole piece: "a**b" collapses to a*b at the star step.
Expected<exclusion::Seg> Exclusions::Compiled::part(std::string_view text) {
  exclusion::Seg g;
  if (text == "**") {
    g.kind = exclusion::Seg::anyFolders;
    return g;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      // A backslash makes the next character a literal (folded when folding is on), so "\*" and
      // "\[" match themselves.
      if (++i == text.size()) return fail("it ends with a lone '\\'");
      g.toks.push_back({exclusion::Tok::lit, fold ? exclusion::foldAscii(text[i]) : text[i]});
    } else if (c == '*') {
      // A run of stars becomes a single star token.
      if (g.toks.empty() || g.toks.back().kind != exclusion::Tok::star) g.toks.push_back({exclusion::Tok::star});
    } else if (c == '?') {
      g.toks.push_back({exclusion::Tok::one});
    } else if (c == '[') {
      exclusion::ByteSet b{};
      size_t k = i + 1;
      const bool negate = k < text.size() && (text[k] == '!' || text[k] == '^');
      if (negate) ++k;
      bool closed = false;
      for (bool first = true; k < text.size(); first = false) {
        char lo = text[k];
        // A ']' right after '[' (or after '[!') is a member of the set, so "[]a]" matches ']' or
        // 'a'.
        if (lo == ']' && !first) {
          closed = true;
          break;
        }
        if (lo == '[' && k + 1 < text.size() && text[k + 1] == ':') {
          const size_t end = text.find(":]", k + 2);
          if (end == std::string_view::npos) return fail("'[:' without ':]'");
          const std::string_view name = text.substr(k + 2, end - k - 2);
          auto it = std::find_if(std::begin(exclusion::charClasses), std::end(exclusion::charClasses),
                                 [&](auto& s) { return s.first == name; });
          if (it == std::end(exclusion::charClasses)) return fail("unknown class '[:" + std::string(name) + ":]'");
          for (int ch = 0; ch < 256; ++ch)
            if (it->second(ch)) exclusion::addByte(b, static_cast<unsigned char>(ch));
          k = end + 2;
          continue;
        }
        if (lo == '\\') {
          // A backslash at the end leaves `closed` false, which fails at the check for ']' below.
          if (++k == text.size()) break;
          lo = text[k];
        }
        char hi = lo;
        // A '-' forms a range only when something other than ']' follows it, so in "[a-]" the '-'
        // is a literal member.
        if (k + 2 < text.size() && text[k + 1] == '-' && text[k + 2] != ']') {
          k += 2;
          if (text[k] == '\\' && k + 1 < text.size()) ++k;
          hi = text[k];
          if (static_cast<unsigned char>(hi) < static_cast<unsigned char>(lo))
            return fail("the range '" + std::string(1, lo) + "-" + std::string(1, hi) + "' runs backwards");
        }
        for (int ch = static_cast<unsigned char>(lo); ch <= static_cast<unsigned char>(hi); ++ch)
          exclusion::addByte(b, static_cast<unsigned char>(ch));
        ++k;
      }
      if (!closed) return fail("'[' without ']'");
      // Folding adds the lower-case form of each upper-case member before negating, because names
      // are folded before they are matched. For example, "[!A]" then excludes both 'A' and 'a'.
      if (fold)
        for (unsigned char ch = 'A'; ch <= 'Z'; ++ch)
          if (exclusion::inSet(b, ch)) exclusion::addByte(b, static_cast<unsigned char>(ch + 32));
      if (negate)
        for (auto& w : b) w = ~w;
      g.toks.push_back({exclusion::Tok::cls, 0, static_cast<uint32_t>(sets.size())});
      sets.push_back(b);
      // This leaves i on the ']', and the loop's ++i steps past it.
      i = k;
    } else {
      g.toks.push_back({exclusion::Tok::lit, fold ? exclusion::foldAscii(c) : c});
    }
  }
  // A piece made only of literals becomes literal. A star followed by literals becomes a suffix,
  // so "*.iso" becomes the suffix ".iso" and a lone "*" becomes the empty suffix, which every name
  // ends with.
  const bool literalRest = std::all_of(g.toks.begin() + (g.toks.empty() ? 0 : 1), g.toks.end(),
                                       [](const exclusion::Tok& t) { return t.kind == exclusion::Tok::lit; });
  if (!g.toks.empty() && literalRest &&
      (g.toks[0].kind == exclusion::Tok::lit || g.toks[0].kind == exclusion::Tok::star)) {
    g.kind = g.toks[0].kind == exclusion::Tok::lit ? exclusion::Seg::literal : exclusion::Seg::suffix;
    for (size_t k = g.kind == exclusion::Seg::suffix ? 1 : 0; k < g.toks.size(); ++k) g.text += g.toks[k].ch;
    g.toks.clear();
  } else {
    g.kind = exclusion::Seg::glob;
  }
  return g;
}

Status Exclusions::Compiled::add(const std::string& pattern, int index) {
  std::string_view p = pattern;
  if (p.empty()) return fail("it is empty");
  // An escaped "\!" does not start with '!', and part later turns it into a literal '!'.
  if (p[0] == '!') return fail("'!' (an exception) is not supported; write '\\!' for a name that starts with '!'");
  bool foldersOnly = false;
  if (p.back() == '/') {
    foldersOnly = true;
    p.remove_suffix(1);
  }
  bool anchoredAtRoot = false;
  if (!p.empty() && p[0] == '/') {
    anchoredAtRoot = true;
    p.remove_prefix(1);
  }
  // "/" or "//" alone leaves nothing to match.
  if (p.empty()) return fail("it names no file or folder");
  std::vector<exclusion::Seg> segs;
  for (size_t start = 0;;) {
    const size_t slash = p.find('/', start);
    const std::string_view text = p.substr(start, slash == std::string_view::npos ? p.npos : slash - start);
    if (text.empty()) return fail("it has an empty part between slashes");
    if (text == "." || text == "..") return fail("'.' and '..' name no entry of a folder");
    auto g = part(text);
    if (!g) return std::unexpected(g.error());
    segs.push_back(std::move(*g));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }

  // Only a single unanchored part matches by name at any depth; "build/cache" takes the anchored
  // path like "/build/cache".
  if (segs.size() == 1 && !anchoredAtRoot) {
    exclusion::Seg& g = segs[0];
    switch (g.kind) {
      case exclusion::Seg::literal: {
        Hit& h = names[g.text];
        int& slot = foldersOnly ? h.folders : h.any;
        // For duplicate names the earliest index is kept.
        if (slot < 0) slot = index;
        break;
      }
      case exclusion::Seg::suffix:
        suffixes.push_back({std::move(g), index, foldersOnly});
        break;
      case exclusion::Seg::anyFolders:
        // A lone "**" becomes a glob of a single star, which matches every name.
        g.kind = exclusion::Seg::glob, g.toks = {{exclusion::Tok::star}};
        [[fallthrough]];
      case exclusion::Seg::glob:
        globs.push_back({std::move(g), index, foldersOnly});
        break;
    }
    return {};
  }
  Anchored a{std::move(segs), foldersOnly, index, 0, 0};
  // Every part but the last is a folder part, and the last part is tested against the entry's name
  // in match.
  const auto folders = std::span(a.segs).first(a.segs.size() - 1);
  const auto fixed = std::count_if(folders.begin(), folders.end(),
                                   [](const exclusion::Seg& g) { return g.kind != exclusion::Seg::anyFolders; });
  a.minDepth = static_cast<uint32_t>(fixed);
  a.maxDepth = static_cast<size_t>(fixed) == folders.size() ? a.minDepth : std::numeric_limits<uint32_t>::max();
  anchored.push_back(std::move(a));
  return {};
}

Exclusions::Exclusions() : c_(std::make_unique<Compiled>()) {}
Exclusions::Exclusions(std::unique_ptr<Compiled> c) : c_(std::move(c)) {}
Exclusions::~Exclusions() = default;
Exclusions::Exclusions(Exclusions&&) noexcept = default;
Exclusions& Exclusions::operator=(Exclusions&&) noexcept = default;

Expected<Exclusions> Exclusions::compile(std::span<const std::string> patterns, bool foldCase) {
  auto c = std::make_unique<Compiled>();
  c->fold = foldCase;
  for (const std::string& p : patterns) {
    // The first bad pattern stops compilation, and its text is given in the error.
    if (Status st = c->add(p, static_cast<int>(c->patterns.size())); !st)
      return fail("bad exclusion pattern '" + p + "': " + st.error().text);
    c->patterns.push_back(p);
  }
  return Exclusions(std::move(c));
}

bool Exclusions::empty() const { return c_->patterns.empty(); }
const std::vector<std::string>& Exclusions::patterns() const { return c_->patterns; }

Exclusions::Scope::Scope() = default;
Exclusions::Scope::~Scope() = default;
Exclusions::Scope::Scope(Scope&&) noexcept = default;
Exclusions::Scope& Exclusions::Scope::operator=(Scope&&) noexcept = default;

void Exclusions::enter(std::string_view rel, char sep, Scope& s) const {
  // Clearing first keeps a reused Scope from carrying over patterns from the previous folder.
  s.live_.clear();
  if (c_->anchored.empty()) return;
  if (c_->fold) {
    exclusion::foldInto(s.rel_, rel);
    rel = s.rel_;
  }
  s.parts_.clear();
  for (size_t start = 0; start < rel.size();) {
    size_t end = rel.find(sep, start);
    if (end == std::string_view::npos) end = rel.size();
    // Empty pieces are skipped, so a leading, trailing or doubled `sep` adds no folder.
    if (end > start) s.parts_.push_back(rel.substr(start, end - start));
    start = end + 1;
  }
  const auto depth = static_cast<uint32_t>(s.parts_.size());
  for (size_t k = 0; k < c_->anchored.size(); ++k) {
    const Compiled::Anchored& a = c_->anchored[k];
    // The depth bounds rule out most patterns before the costlier partsFit check.
    if (depth < a.minDepth || depth > a.maxDepth) continue;
    if (exclusion::partsFit(std::span(a.segs).first(a.segs.size() - 1), s.parts_, c_->sets))
      s.live_.push_back(static_cast<uint32_t>(k));
  }
}

// Matches are tried in a fixed order: names, then suffixes, then globs, then anchored patterns.
// The first found is returned, which need not be the lowest index that matches.
int Exclusions::match(Scope& s, std::string_view name, bool isDir) const {
  const Compiled& c = *c_;
  if (c.fold) {
    exclusion::foldInto(s.name_, name);
    name = s.name_;
  }
  if (!c.names.empty())
    if (auto it = c.names.find(name); it != c.names.end()) {
      if (it->second.any >= 0) return it->second.any;
      // A folders-only name excludes only folders. For a file it falls through to the other lists.
      if (isDir && it->second.folders >= 0) return it->second.folders;
    }
  for (const auto& g : c.suffixes)
    if ((isDir || !g.foldersOnly) && name.ends_with(g.seg.text)) return g.index;
  for (const auto& g : c.globs)
    if ((isDir || !g.foldersOnly) && exclusion::globMatch(g.seg.toks, name, c.sets)) return g.index;
  for (uint32_t k : s.live_) {
    const Compiled::Anchored& a = c.anchored[k];
    if ((isDir || !a.foldersOnly) && exclusion::partMatches(a.segs.back(), name, c.sets)) return a.index;
  }
  return -1;
}

std::vector<std::string> exclusionLines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Trailing blanks are kept only when escaped ("\ ").
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t') &&
           !(line.size() >= 2 && line[line.size() - 2] == '\\'))
      line.remove_suffix(1);
    // Only a '#' in the first column starts a comment, so "\#" names a file.
    if (line.empty() || line[0] == '#') continue;
    out.emplace_back(line);
  }
  return out;
}

Expected<std::vector<std::string>> readExclusionFile(const std::string& path) {
  constexpr size_t cap = size_t{1} << 20;  // a list of patterns, not a data file
  auto why = [&](std::string_view reason) {
    return fail("cannot read exclusion file '" + path + "': " + std::string(reason));
  };
  auto file = platform::openForHash(path);
  if (!file) return why(file.error().text);
  std::string text;
  std::array<std::byte, 16384> buf;
  for (;;) {
    auto got = file->read(buf);
    if (!got) return why(got.error().text);
    if (*got == 0) break;
    // The size is checked before appending, so a file of exactly 1 MiB is still accepted.
    if (text.size() + *got > cap) return why("it is larger than 1 MiB");
    text.append(reinterpret_cast<const char*>(buf.data()), *got);
  }
  return exclusionLines(text);
}

}  // namespace fdsa
