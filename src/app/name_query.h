#pragma once
// Matching file and folder names against what the user typed: a part of the name, or a pattern
// with `*` (any run) and `?` (one character), both ignoring case as the platform folds names.
// Time per name is bounded by its length times the pattern's: no pattern makes it backtrack
// without end.
#include <string>
#include <string_view>
#include <vector>

namespace fdsa::app {

class NameQuery {
 public:
  explicit NameQuery(std::string_view text);

  bool empty() const { return !glob_ && needle_.empty(); }
  bool isPattern() const { return glob_; }
  // Whether `name` matches; `scratch` is the caller's, reused from name to name.
  bool matches(std::string_view name, std::u32string& scratch) const;

  // `s` folded as names are compared: one element per character, lower-cased; a byte that is no
  // character becomes a value outside Unicode, so it matches only itself.
  static void fold(std::string_view s, std::u32string& out);

 private:
  bool globMatch(std::u32string_view name) const;

  bool glob_ = false;
  std::u32string needle_;                   // the text, when it is not a pattern
  std::vector<std::u32string> segments_;    // the pattern between its stars
  bool starFirst_ = false, starLast_ = false;
  size_t fixed_ = 0;                        // characters the segments need in all
};

}  // namespace fdsa::app
