#pragma once
// Exclusion patterns in the ignore-file form: a name or glob matches at any depth ("node_modules",
// "*.iso"); a pattern holding "/" is anchored at the scanned folder ("/proc", "build/cache"); a
// trailing "/" matches folders only; a "**" part spans any number of folders. Compiled once, so
// that an entry costs a name lookup, a few suffix compares and the patterns that can apply in its
// folder: literal names sit in a hash set, "*.ext" patterns are compared by suffix, and anchored
// patterns are tried only in the folders at their depth whose path they fit.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace fdsa {

class Exclusions {
 public:
  Exclusions();
  ~Exclusions();
  Exclusions(Exclusions&&) noexcept;
  Exclusions& operator=(Exclusions&&) noexcept;

  // `foldCase` when the file system compares names without letter case (ASCII letters fold).
  // A bad pattern fails with "bad exclusion pattern 'P': reason".
  static Expected<Exclusions> compile(std::span<const std::string> patterns, bool foldCase);

  bool empty() const;
  const std::vector<std::string>& patterns() const;

  // What one folder's entries are matched against: the anchored patterns that fit the folder's
  // path, and room for a folded name. Each walking task keeps one and reuses it.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(Scope&&) noexcept;
    Scope& operator=(Scope&&) noexcept;

   private:
    friend class Exclusions;
    std::vector<uint32_t> live_;           // anchored patterns whose folder part fits
    std::vector<std::string_view> parts_;  // the folder's path below the scanned folder
    std::string rel_, name_;               // folded copies
  };

  // Prepares `s` for the folder at `rel`: its path below the scanned folder, parts separated by
  // `sep`, empty for the scanned folder itself.
  void enter(std::string_view rel, char sep, Scope& s) const;
  // The index of a pattern that excludes the entry `name` of the folder `s` was prepared for,
  // or -1.
  int match(Scope& s, std::string_view name, bool isDir) const;

 private:
  struct Compiled;
  explicit Exclusions(std::unique_ptr<Compiled> c);
  std::unique_ptr<Compiled> c_;
};

// The patterns of an exclusion file: one a line; blank lines and lines starting with "#" are
// skipped; a line's end ("\r\n" too) and its unescaped trailing blanks are not part of it.
std::vector<std::string> exclusionLines(std::string_view text);

// The patterns of the exclusion file at `path`: "cannot read exclusion file 'P': reason".
Expected<std::vector<std::string>> readExclusionFile(const std::string& path);

}  // namespace fdsa
