/*
 * Parses command-line options in the manner of Go's flag package. Each register call writes its
 * default and maps a name to a typed target pointer in flags_. parse then walks argv up to the
 * first non-option or "--". It accepts -name or --name, a value after '=' or in the next argument,
 * and integers under Go's ParseInt base-0 rules. The names that were set are recorded once each,
 * and args() keeps whatever was not consumed.
 */
#include "cli/flags.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>

#include "base/format.h"

namespace fdsa {

namespace {

enum class NumErr { parse, range };

// OR-ing in 0x20 folds ASCII upper case to lower case. It also changes non-letters, so results are
// only compared against letter ranges.
constexpr unsigned char lower(unsigned char c) { return static_cast<unsigned char>(c | 0x20); }

// Go's strconv.underscoreOK: underscores only between digits (a base prefix counts as one).
bool underscoreOK(std::string_view s) {
  // saw is '^' at the start, '0' after a digit, '_' after an underscore and '!' after any other
  // character.
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0') {
    unsigned char p = lower(static_cast<unsigned char>(s[1]));
    if (p == 'b' || p == 'o' || p == 'x') {
      i = 2;
      // The base prefix counts as a digit, so "0x_1F" passes.
      saw = '0';
      hex = p == 'x';
    }
  }
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  // A trailing underscore fails, as "1_" does.
  return saw != '_';
}

// strconv.ParseInt(s, 0, 64), including which error wins when both could apply: an overflow
// is reported as soon as it happens, a bad underscore only after all digits were read.
std::expected<int64_t, NumErr> parseInt(std::string_view s0) {
  std::string_view s = s0;
  if (s.empty()) return std::unexpected(NumErr::parse);
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::unexpected(NumErr::parse);

  const std::string_view digits = s;
  unsigned base = 10;
  if (s[0] == '0') {
    // A prefix needs at least one more character, so "0x" alone is read as octal, and its 'x' then
    // fails as a digit.
    unsigned char p = s.size() >= 3 ? lower(static_cast<unsigned char>(s[1])) : 0;
    if (p == 'b') base = 2;
    else if (p == 'o') base = 8;
    else if (p == 'x') base = 16;
    if (base != 10) {
      s.remove_prefix(2);
    } else {
      // A leading 0 without a prefix means octal: "010" is 8, and "0" alone is 0.
      base = 8;
      s.remove_prefix(1);
    }
  }

  // Once n reaches cutoff, n * base would exceed 64 bits.
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / base + 1;
  uint64_t n = 0;
  bool underscores = false;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      d = lower(c) - 'a' + 10u;
    } else {
      return std::unexpected(NumErr::parse);
    }
    if (d >= base) return std::unexpected(NumErr::parse);
    if (n >= cutoff) return std::unexpected(NumErr::range);
    n *= base;
    uint64_t n1 = n + d;
    // The addition wrapped past the largest 64-bit value.
    if (n1 < n) return std::unexpected(NumErr::range);
    n = n1;
  }
  if (underscores && !underscoreOK(digits)) return std::unexpected(NumErr::parse);

  constexpr uint64_t limit = uint64_t{1} << 63;
  // 2^63 fits only as a negative number: "-9223372036854775808" parses, and "9223372036854775808"
  // is out of range.
  if (!neg && n >= limit) return std::unexpected(NumErr::range);
  if (neg && n > limit) return std::unexpected(NumErr::range);
  // Negate in unsigned arithmetic so that -2^63 needs no signed overflow.
  return neg ? static_cast<int64_t>(~n + 1) : static_cast<int64_t>(n);
}

// Only these four spellings are accepted; "TRUE", for example, is an error.
std::optional<bool> parseBool(std::string_view s) {
  if (s == "true" || s == "1") return true;
  if (s == "false" || s == "0") return false;
  return std::nullopt;
}

std::string dashed(std::string_view name) {
  std::string s(1, '-');
  s += name;
  return s;
}

}  // namespace

// Registering a name again replaces its earlier target.
void FlagSet::define(std::string name, Target t) {
  assert(!name.empty() && name[0] != '-' && name.find('=') == std::string::npos);
  flags_.insert_or_assign(std::move(name), t);
}

void FlagSet::stringVar(std::string* p, std::string name, std::string def) {
  *p = std::move(def);
  define(std::move(name), p);
}

void FlagSet::boolVar(bool* p, std::string name, bool def) {
  *p = def;
  define(std::move(name), p);
}

void FlagSet::intVar(int64_t* p, std::string name, int64_t def) {
  *p = def;
  define(std::move(name), p);
}

// The list starts empty, and each occurrence of the option appends one value.
void FlagSet::stringListVar(std::vector<std::string>* p, std::string name) {
  p->clear();
  define(std::move(name), p);
}

bool FlagSet::wasSet(std::string_view name) const {
  return std::find(set_.begin(), set_.end(), name) != set_.end();
}

Status FlagSet::parse(std::span<const std::string> argv) {
  size_t i = 0;
  // On failure args() holds what was not consumed, as Go leaves it.
  auto failAt = [&](std::string text) {
    args_.assign(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
    return fail(std::move(text));
  };

  while (i < argv.size()) {
    const std::string_view s = argv[i];
    if (s.size() < 2 || s[0] != '-') break;  // "-" alone is a positional argument
    size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) {  // "--" ends the options and is consumed
        ++i;
        break;
      }
    }
    std::string_view name = s.substr(dashes);
    // "---x" and "-=x" are rejected as bad syntax.
    if (name.empty() || name[0] == '-' || name[0] == '=')
      return failAt("bad flag syntax: " + std::string(s));
    ++i;

    std::optional<std::string_view> value;
    if (size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }

    auto it = flags_.find(name);
    if (it == flags_.end()) {
      if (name == "help" || name == "h") return failAt(std::string(kHelpRequested));
      return failAt("flag provided but not defined: " + dashed(name));
    }

    // A bool option never takes the next argument: in "-q false", "false" is positional and ends
    // the parse.
    if (bool** b = std::get_if<bool*>(&it->second)) {
      if (!value) {
        **b = true;
      } else if (std::optional<bool> v = parseBool(*value)) {
        **b = *v;
      } else {
        return failAt("invalid boolean value " + fmtQuote(*value) + " for " + dashed(name) +
                      ": parse error");
      }
    } else {
      // A value option takes the next argument even when it looks like an option.
      if (!value && i < argv.size()) value = argv[i++];
      if (!value) return failAt("flag needs an argument: " + dashed(name));
      if (std::string** str = std::get_if<std::string*>(&it->second)) {
        **str = std::string(*value);
      } else if (auto** list = std::get_if<std::vector<std::string>*>(&it->second)) {
        (*list)->emplace_back(*value);
      } else {
        auto v = parseInt(*value);
        if (!v)
          return failAt("invalid value " + fmtQuote(*value) + " for flag " + dashed(name) + ": " +
                        (v.error() == NumErr::range ? "value out of range" : "parse error"));
        *std::get<int64_t*>(it->second) = *v;
      }
    }
    // Each name is recorded once, in the order it first appeared.
    if (!wasSet(name)) set_.emplace_back(name);
  }
  args_.assign(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
  return {};
}

}  // namespace fdsa
