#pragma once
// Matching file and folder names against what the user typed: a part of the name, or a pattern
// with `*` (any run) and `?` (one character), both ignoring case as the platform folds names.
// Time per name is bounded by its length times the pattern's: no pattern makes it backtrack
// without end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fdsa::app {

// A needle of ASCII as the vector way compares it: its first 16 bytes, and for each the bit that
// folds a name's byte to it (0x20 where it is a letter).
struct NeedleVector {
  alignas(16) char bytes[16]{};
  alignas(16) char fold[16]{};
};

class RunScan;

class NameQuery {
 public:
  explicit NameQuery(std::string_view text);

  bool empty() const { return !glob_ && needle_.empty(); }
  bool isPattern() const { return glob_; }
  // Names of fewer bytes never match: a character takes at least one byte.
  size_t minBytes() const { return glob_ ? fixed_ : needle_.size(); }
  // Whether `name` matches; `scratch` is the caller's, reused from name to name. A query of ASCII
  // alone is matched on the name's bytes as they are, folding ASCII letters on the way; only a
  // name with other bytes that this does not settle is folded whole.
  bool matches(std::string_view name, std::u32string& scratch) const;
  // Whether matches() may read names 16 bytes at a time (where the processor can); off, it reads
  // them a word at a time. The two ways agree (tests compare them).
  void useVectors(bool on) { vectors_ = on; }
  // The same, always folding the name whole first.
  bool matchesFolded(std::string_view name, std::u32string& scratch) const;

  // A name's pairs of adjacent characters, folded, as bits of a word (pairs of ASCII characters
  // only: a query's bits come from its ASCII text). A name of ASCII alone is read as bytes; any
  // other is folded whole into `scratch` first, as a character there may fold into ASCII.
  static uint32_t pairBits(std::string_view name, std::u32string& scratch);
  // The bits that every name this query matches has in its pairBits; 0 when it tells nothing.
  uint32_t pairs() const { return pairs_; }

  // Whether a RunScan passes names over for this query: it has a stretch of ASCII that every name
  // it matches holds, or it needs characters beyond ASCII.
  bool scans() const { return !literal_.empty() || needsHigh_; }
  // Whether a RunScan leaves most names out: a literal of three bytes or more is rare in names, and
  // so are characters beyond ASCII.
  bool scansFew() const { return needsHigh_ || literal_.size() >= 3; }

  // `s` folded as names are compared: one element per character, lower-cased; a byte that is no
  // character becomes a value outside Unicode, so it matches only itself.
  static void fold(std::string_view s, std::u32string& out);

 private:
  template <class C, class Fold>
  bool match(std::basic_string_view<C> name, std::basic_string_view<C> needle,
             const std::vector<std::basic_string<C>>& segments, Fold fold) const;

  bool glob_ = false;
  bool ascii_ = false;                      // the query holds ASCII alone
  bool anyOne_ = false;                     // the pattern holds `?`
  bool needsHigh_ = false;                  // the query, folded, holds a character beyond ASCII
  std::string needle8_;                     // needle_ and segments_ as bytes, when ascii_
  std::vector<std::string> segments8_;
  std::u32string needle_;                   // the text, when it is not a pattern
  std::vector<std::u32string> segments_;    // the pattern between its stars
  bool starFirst_ = false, starLast_ = false;
  size_t fixed_ = 0;                        // characters the segments need in all
  uint32_t pairs_ = 0;
  bool vectors_ = true;
  NeedleVector vec_;
  std::string literal_;  // folded ASCII that every name this query matches holds, folded; may be empty
  friend class RunScan;
};

// The names of a run (side by side, each ended by a NUL) that a query may match, sixteen bytes at a
// time where the processor can: those holding its literal, folded, and every one holding a byte
// beyond ASCII (which may fold into anything). What it gives is then matched one by one.
class RunScan {
 public:
  RunScan(const NameQuery& q, std::string_view run);
  // The place in the run of the next name that may match, after those given; -1 when none is left.
  int64_t next();
  // That name.
  std::string_view name() const { return name_; }

 private:
  int64_t nextScalar();
  int64_t passName(size_t at);

  const NameQuery& q_;
  const char* s_;
  size_t n_;
  size_t m_;           // the literal's bytes
  size_t pos_ = 0;     // the next byte to look at
  size_t start_ = 0;   // where the name holding it starts
  std::string_view name_;
  int64_t names_ = 0;  // names ended before pos_
  char want0_ = 0, fold0_ = 0, wantZ_ = 0, foldZ_ = 0;
};

}  // namespace fdsa::app
