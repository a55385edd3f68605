#include "scan/scanfile/reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/civil.h"

namespace fdsa::scanfile {
namespace {

enum class Key {
  Unknown,
  // info block
  Name, Asize, Dsize, Dev, Ino, Hlnkc, Nlink, ReadError, Excluded, Notreg, Mtime, Uid, Gid, Mode,
  Skipped, Link, Owner, Cloud, FurtherName, Special, Files,
  // metadata
  Progname, Progver, Timestamp, RootKind, FileSystem, Started, Elapsed, FastScan, Elevated, HardLinkCheck,
  Cancelled,
};

struct KeyName {
  std::string_view text;
  Key key;
};

constexpr KeyName infoKeys[] = {
    {"name", Key::Name},       {"asize", Key::Asize},   {"dsize", Key::Dsize},
    {"dev", Key::Dev},         {"ino", Key::Ino},       {"hlnkc", Key::Hlnkc},
    {"nlink", Key::Nlink},     {"read_error", Key::ReadError}, {"excluded", Key::Excluded},
    {"notreg", Key::Notreg},   {"mtime", Key::Mtime},   {"uid", Key::Uid},
    {"gid", Key::Gid},         {"mode", Key::Mode},     {"ferncove_skipped", Key::Skipped},
    {"ferncove_link", Key::Link}, {"ferncove_owner", Key::Owner}, {"ferncove_cloud", Key::Cloud},
    {"ferncove_hardlink", Key::FurtherName}, {"ferncove_special", Key::Special},
    {"ferncove_files", Key::Files},
};

constexpr KeyName metaKeys[] = {
    {"progname", Key::Progname},
    {"progver", Key::Progver},
    {"timestamp", Key::Timestamp},
    {"ferncove_rootkind", Key::RootKind},
    {"ferncove_filesystem", Key::FileSystem},
    {"ferncove_started", Key::Started},
    {"ferncove_elapsed", Key::Elapsed},
    {"ferncove_fastscan", Key::FastScan},
    {"ferncove_elevated", Key::Elevated},
    {"ferncove_hardlinkcheck", Key::HardLinkCheck},
    {"ferncove_cancelled", Key::Cancelled},
};

// Called for every field of every entry: the length and first letters rule out most names
// before any comparison of the whole text.
template <size_t N>
Key lookup(const KeyName (&table)[N], std::string_view k) {
  if (k.size() < 3) return Key::Unknown;
  for (const auto& e : table)
    if (e.text.size() == k.size() && e.text[0] == k[0] && e.text[1] == k[1] && e.text == k) return e.key;
  return Key::Unknown;
}

std::string_view keyText(Key k) {
  for (const auto& e : infoKeys)
    if (e.key == k) return e.text;
  for (const auto& e : metaKeys)
    if (e.key == k) return e.text;
  return "?";
}

constexpr size_t maxKeyBytes = 64;
constexpr size_t maxTextBytes = 4096;
constexpr size_t maxNumberBytes = 256;
// Values nested inside an info block or the metadata (fields the format may add): beyond the folders.
constexpr size_t valueNesting = 64;

// A time that is a date, or 0 (unknown as such); anything else, such as the extremes of 64 bits a
// broken clock or tool writes, is unknown.
bool isDate(int64_t t) { return t == 0 || knownTime(t); }

constexpr uint64_t i64max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// One number as written, and its value when that is a whole number of at most 64 bits: "1e3" and
// "1000.0" are 1000 as exactly as "1000" is.
struct Number {
  bool negative = false;
  bool whole = false;
  uint64_t magnitude = 0;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// JSON's grammar of a number.
bool wellFormed(std::string_view t) {
  size_t i = 0;
  const size_t n = t.size();
  auto digits = [&] {
    const size_t from = i;
    while (i < n && digit(t[i])) ++i;
    return i > from;
  };
  if (i < n && t[i] == '-') ++i;
  if (i < n && t[i] == '0') ++i;
  else if (!digits()) return false;
  if (i < n && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

// The value of a well-formed number, in integers only: no rounding can make a fraction whole.
// Called for every number of every entry: it reads the text where it lies.
Number valueOf(std::string_view t) {
  Number v;
  v.negative = t.front() == '-';
  if (v.negative) t.remove_prefix(1);
  const size_t dot = t.find('.'), e = t.find_first_of("eE");
  const std::string_view whole = t.substr(0, std::min(dot, e));
  const std::string_view frac = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1, e - dot - 1);
  int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view x = t.substr(e + 1);
    const bool down = x.front() == '-';
    if (x.front() == '+' || x.front() == '-') x.remove_prefix(1);
    for (char c : x) exponent = std::min<int64_t>(exponent * 10 + (c - '0'), 1'000'000);
    if (down) exponent = -exponent;
  }
  // The digits of whole and fraction as one run; the value is the run times 10^(exponent - fraction).
  const size_t count = whole.size() + frac.size();
  auto at = [&](size_t k) { return k < whole.size() ? whole[k] : frac[k - whole.size()]; };
  size_t first = 0, last = count;
  while (first < count && at(first) == '0') ++first;
  while (last > first && at(last - 1) == '0') --last;
  if (first == last) {
    v.negative = false;  // -0 is 0
    v.whole = true;
    return v;
  }
  const int64_t scale = exponent - static_cast<int64_t>(frac.size()) + static_cast<int64_t>(count - last);
  if (scale < 0 || static_cast<int64_t>(last - first) + scale > 20) return v;
  uint64_t x = 0;
  for (size_t k = first; k < last; ++k) {
    const auto d = static_cast<uint64_t>(at(k) - '0');
    if (x > (std::numeric_limits<uint64_t>::max() - d) / 10) return v;
    x = x * 10 + d;
  }
  for (int64_t k = 0; k < scale; ++k) {
    if (x > std::numeric_limits<uint64_t>::max() / 10) return v;
    x *= 10;
  }
  v.magnitude = x;
  v.whole = true;
  return v;
}

// Where the handler is in the document.
enum class Phase { Start, Major, Minor, Meta, MetaBody, Root, Tree, AfterRoot, End };

// Receives the tokens: a flat state machine; `skip_` counts the open levels of a value it ignores.
// Every call answers false on a fault, whose text is then in `fault`.
class Handler {
 public:
  Handler(Consumer& c, const Limits& l) : c_(c), limits_(l) {
    key_.reserve(maxKeyBytes);
    name_.reserve(256);
  }

  std::optional<Error> fault;

  bool objectBegin() {
    if (skip_ > 0) return ++skip_, true;
    switch (phase_) {
      case Phase::Meta:
        phase_ = Phase::MetaBody;
        return true;
      case Phase::Tree:
        if (inInfo_) return startSkip();  // an unknown field whose value is an object
        return beginInfo();
      case Phase::AfterRoot:
      case Phase::MetaBody:
        return startSkip();
      case Phase::Root:
        return bad("the root is not a folder: the fourth element must be a folder's array");
      default:
        return unexpected("an object");
    }
  }

  bool objectEnd() {
    if (skip_ > 0) return --skip_, true;
    if (phase_ == Phase::MetaBody) {
      phase_ = Phase::Root;
      return pass(c_.header(header_));
    }
    // The end of an info block.
    inInfo_ = false;
    if (!hasName_) return bad("an info block without a name");
    if (!checkName()) return false;
    e_.name = name_;
    e_.excluded = excluded_;
    e_.skipped = skipped_;
    e_.link = link_;
    e_.owner = owner_;
    if (!e_.hasDev) e_.dev = open_.empty() ? 0 : open_.back().dev;
    if (infoIsFolder_) {
      const size_t parentPath = open_.empty() ? 0 : open_.back().pathEnd;
      const size_t path = parentPath + name_.size() + 1;
      if (path > limits_.pathBytes)
        return tooLarge("a folder's path longer than " + std::to_string(limits_.pathBytes) + " bytes");
      open_.push_back({e_.dev, path});
      return pass(c_.enterFolder(e_));
    }
    return pass(c_.file(e_));
  }

  bool arrayBegin() {
    if (skip_ > 0) return ++skip_, true;
    switch (phase_) {
      case Phase::Start:
        phase_ = Phase::Major;
        return true;
      case Phase::Root:
        phase_ = Phase::Tree;
        return openFolder();
      case Phase::Tree:
        if (inInfo_) return startSkip();
        if (needInfo_) return bad("a folder's first element must be its info block, not a folder");
        return openFolder();
      case Phase::MetaBody:
        return startSkip();
      case Phase::AfterRoot:
        // Read it, and the picture would be of another tree than the file's first; skip it, and
        // it would look complete. Only the user can choose: say so.
        return bad("a second root folder: this scan file holds more than one tree, and one is read");
      case Phase::Meta:
        return bad("the third element must be the metadata object");
      default:
        return unexpected("an array");
    }
  }

  bool arrayEnd() {
    if (skip_ > 0) return --skip_, true;
    switch (phase_) {
      case Phase::Tree:
        if (needInfo_) return bad("a folder without its info block");
        open_.pop_back();
        if (--depth_ == 0) phase_ = Phase::AfterRoot;
        return pass(c_.leaveFolder());
      case Phase::AfterRoot:
        phase_ = Phase::End;
        return true;
      default:
        return bad("the file ends its outer array before the root folder");
    }
  }

  bool keyPart(std::string_view s) {
    if (skip_ == 0 && key_.size() + s.size() <= maxKeyBytes) key_.append(s);
    else keyTooLong_ = true;
    return true;
  }

  bool keyEnd() {
    if (skip_ == 0) {
      const std::string_view k = keyTooLong_ ? std::string_view() : std::string_view(key_);
      key = phase_ == Phase::MetaBody ? lookup(metaKeys, k) : lookup(infoKeys, k);
      // A field given twice keeps its last value.
      if (std::string* to = textFor(key)) to->clear();
      if (key == Key::Name) hasName_ = false;
    }
    key_.clear();
    keyTooLong_ = false;
    return true;
  }

  bool stringPart(std::string_view s) {
    if (skip_ > 0) return true;
    std::string* to = textFor(key);
    if (!to) return true;
    const size_t cap = key == Key::Name ? maxNameBytes : maxTextBytes;
    if (to->size() + s.size() > cap) return bad(std::string(keyText(key)) + " longer than " + std::to_string(cap) + " bytes");
    to->append(s);
    return true;
  }

  bool stringEnd() {
    if (skip_ > 0) return true;
    if (!fieldOwner()) return scalarOutsideFields("a string");
    if (textFor(key)) {
      if (key == Key::Name) hasName_ = true;
      return true;
    }
    if (key == Key::Unknown || (phase_ == Phase::MetaBody && !ours(key))) return true;
    return wrongType("a string");
  }

  bool boolean(bool b) {
    if (skip_ > 0) return true;
    if (!fieldOwner()) return scalarOutsideFields("true or false");
    switch (key) {
      case Key::Hlnkc: e_.hlnkc = b; return true;
      case Key::ReadError: e_.readError = b; return true;
      case Key::Notreg: e_.notreg = b; return true;
      case Key::Cloud: e_.cloud = b; return true;
      case Key::FurtherName: e_.furtherName = b; return true;
      case Key::Special: e_.special = b; return true;
      case Key::FastScan: header_.fastScan = b; return true;
      case Key::Elevated: header_.elevated = b; return true;
      case Key::HardLinkCheck: header_.hardLinkCheck = b; return true;
      case Key::Cancelled: header_.cancelled = b; return true;
      case Key::Unknown: return true;
      default:
        if (phase_ == Phase::MetaBody && !ours(key)) return true;
        return wrongType("true or false");
    }
  }

  bool null() {
    if (skip_ > 0) return true;
    if (!fieldOwner()) return scalarOutsideFields("null");
    return true;  // a field given as null is a field not given
  }

  bool number(const Number& n) {
    if (skip_ > 0) return true;
    const uint64_t v = n.magnitude;
    auto range = [&](uint64_t lo, uint64_t hi) {
      if (!n.whole) {
        const char* what = phase_ == Phase::Major || phase_ == Phase::Minor ? "the version" : nullptr;
        return bad(std::string(what ? what : keyText(key)) + ": out of range (not a whole number that fits)");
      }
      if (n.negative || v < lo || v > hi) {
        const std::string text = (n.negative ? "-" : "") + std::to_string(v);
        const char* what = phase_ == Phase::Major || phase_ == Phase::Minor ? "the version" : nullptr;
        return bad(std::string(what ? what : keyText(key)) + ": " + text + " is out of range (" + std::to_string(lo) +
                   " to " + std::to_string(hi) + ")");
      }
      return true;
    };
    switch (phase_) {
      case Phase::Major:
        if (!range(0, 10000)) return false;
        if (v != static_cast<uint64_t>(formatMajor))
          return bad("major version " + std::to_string(v) + ": only version 1 of the format is read");
        header_.major = static_cast<int64_t>(v);
        phase_ = Phase::Minor;
        return true;
      case Phase::Minor:
        if (!range(0, 10000)) return false;
        header_.minor = static_cast<int64_t>(v);
        phase_ = Phase::Meta;
        return true;
      default:
        break;
    }
    if (!fieldOwner()) return scalarOutsideFields("a number");
    constexpr uint64_t u64 = std::numeric_limits<uint64_t>::max();
    constexpr uint64_t u32 = std::numeric_limits<uint32_t>::max();
    switch (key) {
      case Key::Asize: return range(0, i64max) && (e_.asize = static_cast<int64_t>(v), true);
      case Key::Files: return range(0, i64max) && (e_.files = static_cast<int64_t>(v), true);
      case Key::Dsize: return range(0, i64max) && (e_.dsize = static_cast<int64_t>(v), true);
      case Key::Dev: return range(0, u64) && (e_.dev = v, e_.hasDev = true);
      case Key::Ino: return range(0, u64) && (e_.ino = v, e_.hasIno = true);
      case Key::Nlink: return range(0, u32) && (e_.nlink = static_cast<uint32_t>(v), true);
      case Key::Uid: return range(0, u32) && (e_.uid = static_cast<uint32_t>(v), e_.hasUid = true);
      case Key::Gid: return range(0, u32) && (e_.gid = static_cast<uint32_t>(v), e_.hasGid = true);
      case Key::Mode: return range(0, 0xffff) && (e_.mode = static_cast<uint16_t>(v), e_.hasMode = true);
      case Key::Mtime: {
        const auto t = timeOf(n);
        e_.hasMtime = t.has_value();
        e_.mtime = t.value_or(0);
        return true;
      }
      case Key::Timestamp:
        header_.timestamp = timeOf(n).value_or(0);
        return true;
      case Key::Started: {
        // Milliseconds: a date as far as its seconds are.
        const bool date = n.whole && !n.negative && v <= i64max && isDate(static_cast<int64_t>(v / 1000));
        header_.startedMs = date ? static_cast<int64_t>(v) : 0;
        return true;
      }
      case Key::Elapsed: return range(0, i64max) && (header_.elapsedMs = static_cast<int64_t>(v), true);
      case Key::Unknown: return true;
      default:
        if (phase_ == Phase::MetaBody && !ours(key)) return true;
        return wrongType("a number");
    }
  }

  // Stops the reading: the file holds more than `what` allows.
  bool tooLarge(const std::string& what) {
    return bad("too large: " + what + " (a damaged or hostile file): not read further");
  }

  Key key = Key::Unknown;

  bool finished() const { return phase_ == Phase::End; }
  // The folder levels an outer array, an info block and its nested unknown values add.
  size_t tokenDepth() const { return static_cast<size_t>(limits_.depth) + 2 + valueNesting; }

 private:
  bool fieldOwner() const { return (phase_ == Phase::Tree && inInfo_) || phase_ == Phase::MetaBody; }
  static bool ours(Key k) { return k >= Key::RootKind && k <= Key::Cancelled; }

  // A time in Unix seconds, when it is a date. A number past 63 bits is a time before 1970 as a
  // tool that writes times unsigned (ncdu -e) writes it: its 64 bits are the signed time.
  static std::optional<int64_t> timeOf(const Number& n) {
    if (!n.whole) return std::nullopt;
    int64_t t;
    if (n.negative) {
      if (n.magnitude > i64max) return std::nullopt;
      t = -static_cast<int64_t>(n.magnitude);
    } else {
      t = static_cast<int64_t>(n.magnitude);  // two's complement past 63 bits
    }
    if (!isDate(t)) return std::nullopt;
    return t;
  }

  std::string* textFor(Key k) {
    if (!fieldOwner()) return nullptr;
    switch (k) {
      case Key::Name: return &name_;
      case Key::Excluded: return &excluded_;
      case Key::Skipped: return &skipped_;
      case Key::Link: return &link_;
      case Key::Owner: return &owner_;
      case Key::Progname: return &header_.progname;
      case Key::Progver: return &header_.progver;
      case Key::RootKind: return &header_.rootKind;
      case Key::FileSystem: return &header_.fileSystem;
      default: return nullptr;
    }
  }

  bool startSkip() {
    skip_ = 1;
    return true;
  }

  bool openFolder() {
    if (depth_ >= limits_.depth)
      return tooLarge("folders nested deeper than " + std::to_string(limits_.depth) + " levels");
    ++depth_;
    needInfo_ = true;
    return true;
  }

  bool beginInfo() {
    if (++entries_ > limits_.entries) return tooLarge("more than " + std::to_string(limits_.entries) + " entries");
    if (needInfo_ && ++folders_ > limits_.folders)
      return tooLarge("more than " + std::to_string(limits_.folders) + " folders");
    inInfo_ = true;
    infoIsFolder_ = needInfo_;
    needInfo_ = false;
    hasName_ = false;
    key = Key::Unknown;
    static constexpr Entry blankEntry{};
    e_ = blankEntry;
    name_.clear();
    excluded_.clear();
    skipped_.clear();
    link_.clear();
    owner_.clear();
    return true;
  }

  bool checkName() {
    const std::string_view n = name_;
    const bool root = depth_ == 1 && infoIsFolder_;
    std::string_view why;
    if (n.empty()) why = "an empty name";
    else if (n.find('\0') != std::string_view::npos) why = "a name holding a NUL character";
    else if (!root && (n == "." || n == "..")) why = "the name \".\" or \"..\"";
    else if (!root && n.find('/') != std::string_view::npos) why = "a name holding \"/\"";
    if (why.empty()) return true;
    return bad("an info block with " + std::string(why));
  }

  bool wrongType(std::string_view got) {
    return bad(std::string(keyText(key)) + ": " + std::string(got) + " where the format has another type");
  }

  bool scalarOutsideFields(std::string_view what) {
    if (phase_ == Phase::AfterRoot) return true;  // later elements of the outer array are not ours to read
    if (phase_ == Phase::Tree) return bad(std::string(what) + " in a folder's array, where only info blocks and folders go");
    return unexpected(what);
  }

  bool unexpected(std::string_view what) {
    switch (phase_) {
      case Phase::Start: return bad("not a scan file: it does not start with an array");
      case Phase::Major: return bad("not a scan file: the first element must be the major version");
      case Phase::Minor: return bad("not a scan file: the second element must be the minor version");
      case Phase::Meta: return bad("the third element must be the metadata object");
      case Phase::Root: return bad("the root is not a folder: the fourth element must be a folder's array");
      default: return bad(std::string("unexpected ") + std::string(what));
    }
  }

  bool bad(std::string text) {
    if (!fault) fault = Error(std::move(text));
    return false;
  }

  bool pass(Status s) {
    if (s) return true;
    if (!fault) fault = std::move(s.error());
    return false;
  }

  struct Open {
    uint64_t dev;    // the device its entries inherit
    size_t pathEnd;  // the bytes of its path, separators counted
  };

  Consumer& c_;
  const Limits& limits_;
  Phase phase_ = Phase::Start;
  Header header_;
  Entry e_;
  std::string key_;
  bool keyTooLong_ = false;
  std::string name_, excluded_, skipped_, link_, owner_;
  std::vector<Open> open_;  // the open folders, innermost last
  int depth_ = 0;           // open folder arrays
  int skip_ = 0;
  int64_t entries_ = 0, folders_ = 0;
  bool needInfo_ = false;
  bool inInfo_ = false;
  bool infoIsFolder_ = false;
  bool hasName_ = false;
};

// JSON cut into tokens as the pieces come, whatever their boundaries. Containers nest on `stack_`
// (a byte a level): no recursion. Strings reach the handler in parts, unescaped; their bytes need
// not be UTF-8 (names are the disk's bytes, as the other tools write them).
template <class H>
class Lexer {
 public:
  Lexer(H& h, size_t maxDepth) : h_(h), maxDepth_(maxDepth) {}

  // Reads the next piece; false on a fault, with its text in `error` and its byte in `errorAt`.
  bool feed(std::string_view s) {
    const bool ok = run(s);
    pos_ += s.size();
    return ok;
  }

  // The end of the text.
  bool finish() {
    if (st_ == St::Num && stack_.empty()) return endNumber(0, num_);
    if (st_ != St::Done) {
      error = "the file is cut off (the JSON ends early)";
      errorAt = pos_;
      return false;
    }
    return true;
  }

  bool done() const { return st_ == St::Done; }

  std::string error;
  uint64_t errorAt = 0;

 private:
  enum class St { Bom, Value, FirstValue, FirstKey, Key, Colon, Next, Done, Str, Esc, Hex, Num, Lit };

  static bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

  // Bytes that stand for themselves in a string: all but the quote, the backslash and controls.
  static constexpr auto plainInString = [] {
    std::array<bool, 256> t{};
    for (int b = 0x20; b < 256; ++b) t[static_cast<size_t>(b)] = b != '"' && b != '\\';
    return t;
  }();

  bool syntax(size_t i, std::string_view what) {
    error = "not valid JSON (" + std::string(what) + ")";
    errorAt = pos_ + i;
    return false;
  }
  bool lone(size_t i) {
    error = "a string holds a broken \\u escape (a lone surrogate)";
    errorAt = pos_ + i;
    return false;
  }
  // The handler refused: its fault is the error.
  bool refused(size_t i) {
    error = h_.fault ? h_.fault->text : "refused";
    errorAt = pos_ + i;
    return false;
  }

  bool afterValue() {
    st_ = stack_.empty() ? St::Done : St::Next;
    return true;
  }

  bool open(size_t i, char c) {
    if (stack_.size() >= maxDepth_) {
      h_.tooLarge("values nested deeper than " + std::to_string(maxDepth_) + " levels");
      return refused(i);
    }
    stack_.push_back(c);
    if (!(c == '[' ? h_.arrayBegin() : h_.objectBegin())) return refused(i);
    st_ = c == '[' ? St::FirstValue : St::FirstKey;
    return true;
  }

  bool close(size_t i, char c) {
    const char want = c == ']' ? '[' : '{';
    if (stack_.empty() || stack_.back() != want) return syntax(i, std::string("a stray '") + c + "'");
    stack_.pop_back();
    if (!(c == ']' ? h_.arrayEnd() : h_.objectEnd())) return refused(i);
    return afterValue();
  }

  bool part(size_t i, std::string_view s) {
    if (!(key_ ? h_.keyPart(s) : h_.stringPart(s))) return refused(i);
    return true;
  }

  bool codePoint(size_t i, uint32_t cp) {
    char b[4];
    size_t n;
    if (cp < 0x80) b[0] = static_cast<char>(cp), n = 1;
    else if (cp < 0x800) b[0] = static_cast<char>(0xC0 | (cp >> 6)), b[1] = static_cast<char>(0x80 | (cp & 0x3F)), n = 2;
    else if (cp < 0x10000)
      b[0] = static_cast<char>(0xE0 | (cp >> 12)), b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
      b[2] = static_cast<char>(0x80 | (cp & 0x3F)), n = 3;
    else
      b[0] = static_cast<char>(0xF0 | (cp >> 18)), b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
      b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), b[3] = static_cast<char>(0x80 | (cp & 0x3F)), n = 4;
    return part(i, std::string_view(b, n));
  }

  static bool numberByte(char c) { return digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

  bool endNumber(size_t i, std::string_view text) {
    Number v;
    // Most numbers are sizes and times: up to 19 digits, no sign, no leading zero.
    if (text.size() <= 19 && (text.size() == 1 || text[0] != '0') && std::all_of(text.begin(), text.end(), digit)) {
      for (char c : text) v.magnitude = v.magnitude * 10 + static_cast<uint64_t>(c - '0');
      v.whole = true;
    } else if (!wellFormed(text)) {
      return syntax(i, "a malformed number");
    } else {
      v = valueOf(text);
    }
    if (!h_.number(v)) return refused(i);
    return afterValue();
  }

  static size_t skipBlanks(std::string_view s, size_t j) {
    while (j < s.size() && blank(s[j])) ++j;
    return j;
  }

  // The common shape of an info block's fields, `"key":value,` with a plain string or a number
  // for value, read without going back through the state switch for each byte of structure. `i`
  // is at the key's opening quote; it is left where the fields stop having that shape or the
  // piece ends, with the state set to go on from there.
  bool fields(std::string_view s, size_t& i) {
    const size_t n = s.size();
    for (;;) {
      size_t j = i + 1;
      while (j < n && plainInString[static_cast<unsigned char>(s[j])]) ++j;
      if (j == n || s[j] != '"') {  // cut by the piece's end, or an escape
        st_ = St::Str, key_ = true, ++i;
        return true;
      }
      if (!h_.keyPart(s.substr(i + 1, j - i - 1)) || !h_.keyEnd()) return refused(i);
      j = skipBlanks(s, j + 1);
      if (j == n || s[j] != ':') {
        st_ = St::Colon, i = j;
        return true;
      }
      j = skipBlanks(s, j + 1);
      if (j == n) {
        st_ = St::Value, i = j;
        return true;
      }
      if (s[j] == '"') {
        size_t k = j + 1;
        while (k < n && plainInString[static_cast<unsigned char>(s[k])]) ++k;
        if (k == n || s[k] != '"') {
          st_ = St::Str, key_ = false, i = j + 1;
          return true;
        }
        if (k > j + 1 && !h_.stringPart(s.substr(j + 1, k - j - 1))) return refused(j + 1);
        if (!h_.stringEnd()) return refused(k);
        j = k + 1;
      } else if (s[j] == '-' || digit(s[j])) {
        size_t k = j;
        while (k < n && numberByte(s[k])) ++k;
        if (k == n || k - j > maxNumberBytes) {
          st_ = St::Num, num_.clear(), i = j;
          return true;
        }
        if (!endNumber(k, s.substr(j, k - j))) return false;
        j = k;
      } else {
        st_ = St::Value, i = j;
        return true;
      }
      // A value ended inside an object: what follows is ',' and the next key, or the end.
      st_ = St::Next;
      j = skipBlanks(s, j);
      if (j == n || s[j] != ',') {
        i = j;
        return true;
      }
      j = skipBlanks(s, j + 1);
      if (j == n || s[j] != '"') {
        st_ = St::Key, i = j;
        return true;
      }
      i = j;
    }
  }

  bool run(std::string_view s) {
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
      const char c = s[i];
      switch (st_) {
        case St::Bom: {
          // A byte-order mark some editors put first: skipped.
          static constexpr std::string_view bom = "\xEF\xBB\xBF";
          if (c == bom[bomAt_]) {
            ++bomAt_, ++i;
            if (bomAt_ == bom.size()) st_ = St::Value;
            continue;
          }
          if (bomAt_ > 0) return syntax(i, "a broken byte-order mark");
          st_ = St::Value;
          continue;
        }
        case St::Str: {
          size_t j = i;
          while (j < n && plainInString[static_cast<unsigned char>(s[j])]) ++j;
          if (j > i) {
            if (hi_) return lone(i);
            if (!part(i, s.substr(i, j - i))) return false;
          }
          i = j;
          if (i == n) break;
          if (s[i] == '\\') {
            st_ = St::Esc;
          } else if (s[i] == '"') {
            if (hi_) return lone(i);
            if (key_) {
              if (!h_.keyEnd()) return refused(i);
              st_ = St::Colon;
            } else {
              if (!h_.stringEnd()) return refused(i);
              afterValue();
            }
          } else {
            return syntax(i, "a control character inside a string");
          }
          ++i;
          continue;
        }
        case St::Esc: {
          if (hi_ && c != 'u') return lone(i);
          char out;
          switch (c) {
            case '"': case '\\': case '/': out = c; break;
            case 'b': out = '\b'; break;
            case 'f': out = '\f'; break;
            case 'n': out = '\n'; break;
            case 'r': out = '\r'; break;
            case 't': out = '\t'; break;
            case 'u':
              st_ = St::Hex, hex_ = 0, hexDigits_ = 0, ++i;
              continue;
            default: return syntax(i, "an unknown escape in a string");
          }
          if (!part(i, std::string_view(&out, 1))) return false;
          st_ = St::Str, ++i;
          continue;
        }
        case St::Hex: {
          uint32_t d;
          if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
          else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
          else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
          else return syntax(i, "a \\u escape without four hex digits");
          hex_ = hex_ * 16 + d;
          ++i;
          if (++hexDigits_ < 4) continue;
          st_ = St::Str;
          const uint32_t unit = hex_;
          const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
          if (hi_) {
            if (!low) return lone(i - 1);
            const uint32_t cp = 0x10000 + ((hi_ - 0xD800) << 10) + (unit - 0xDC00);
            hi_ = 0;
            if (!codePoint(i - 1, cp)) return false;
          } else if (high) {
            hi_ = unit;
          } else if (low) {
            return lone(i - 1);
          } else if (!codePoint(i - 1, unit)) {
            return false;
          }
          continue;
        }
        case St::Num: {
          // The number's bytes in this piece; one cut by the piece's end waits in num_.
          size_t j = i;
          while (j < n && numberByte(s[j])) ++j;
          if (num_.size() + (j - i) > maxNumberBytes)
            return syntax(i, "a number longer than " + std::to_string(maxNumberBytes) + " characters");
          if (j == n) {
            num_.append(s.substr(i, j - i));
            i = j;
            continue;
          }
          if (num_.empty()) {
            if (!endNumber(j, s.substr(i, j - i))) return false;
          } else {
            num_.append(s.substr(i, j - i));
            if (!endNumber(j, num_)) return false;
          }
          i = j;  // the byte that ended the number is read next
          continue;
        }
        case St::Lit:
          if (c != lit_[litAt_]) return syntax(i, "an unknown word");
          ++i;
          if (++litAt_ < lit_.size()) continue;
          if (!(lit_ == "null" ? h_.null() : h_.boolean(lit_ == "true"))) return refused(i - 1);
          afterValue();
          continue;
        default:
          break;
      }
      if (blank(c)) {
        while (++i < n && blank(s[i])) {
        }
        continue;
      }
      // An empty array or object.
      if ((st_ == St::FirstValue && c == ']') || (st_ == St::FirstKey && c == '}')) {
        if (!close(i, c)) return false;
        ++i;
        continue;
      }
      switch (st_) {
        case St::Done:
          error = "stray text after the scan's end";
          errorAt = pos_ + i;
          return false;
        case St::FirstValue:
        case St::Value:
          if (c == '[' || c == '{') {
            if (!open(i, c)) return false;
          } else if (c == '"') {
            st_ = St::Str, key_ = false;
          } else if (c == '-' || digit(c)) {
            st_ = St::Num, num_.clear();
            continue;  // read from its first byte
          } else if (c == 't' || c == 'f' || c == 'n') {
            st_ = St::Lit, litAt_ = 1;
            lit_ = c == 't' ? "true" : c == 'f' ? "false" : "null";
          } else {
            return syntax(i, "an unexpected character");
          }
          break;
        case St::FirstKey:
        case St::Key:
          if (c != '"') return syntax(i, "a field's name must be a string");
          if (!fields(s, i)) return false;
          continue;
        case St::Colon:
          if (c != ':') return syntax(i, "a ':' must follow a field's name");
          st_ = St::Value;
          break;
        case St::Next:
          if (c == ',') st_ = stack_.back() == '[' ? St::Value : St::Key;
          else if (c == ']' || c == '}') {
            if (!close(i, c)) return false;
          } else {
            return syntax(i, "a ',' or the end of an array or object must follow a value");
          }
          break;
        default:
          break;
      }
      ++i;
    }
    return true;
  }

  H& h_;
  size_t maxDepth_;
  St st_ = St::Bom;
  size_t bomAt_ = 0;
  uint64_t pos_ = 0;  // bytes read before the current piece
  std::string stack_;
  bool key_ = false;  // the string being read is a field's name
  uint32_t hex_ = 0, hi_ = 0;
  int hexDigits_ = 0;
  std::string num_;
  std::string_view lit_;
  size_t litAt_ = 0;
};

// Hands plain JSON tokens on whole: the parts of a text are gathered up to a cap.
class TokenHandler {
 public:
  TokenHandler(JsonTokens& t, size_t maxText) : t_(t), maxText_(maxText) {}

  std::optional<Error> fault;
  bool stopped = false;  // the receiver ended the reading without a fault

  bool objectBegin() { return pass(t_.begin(false)); }
  bool objectEnd() { return pass(t_.end(false)); }
  bool arrayBegin() { return pass(t_.begin(true)); }
  bool arrayEnd() { return pass(t_.end(true)); }
  bool keyPart(std::string_view s) { return gather(s); }
  bool stringPart(std::string_view s) { return gather(s); }
  bool keyEnd() { return pass(t_.key(std::exchange(text_, {}))); }
  bool stringEnd() { return pass(t_.text(std::exchange(text_, {}))); }
  bool boolean(bool b) { return pass(t_.word(b ? "true" : "false")); }
  bool null() { return pass(t_.word("null")); }
  bool number(const Number& n) {
    std::optional<int64_t> v;
    if (n.whole && n.magnitude <= i64max) v = n.negative ? -static_cast<int64_t>(n.magnitude) : static_cast<int64_t>(n.magnitude);
    return pass(t_.number(v));
  }
  bool tooLarge(const std::string& what) {
    if (!fault) fault = Error("too large: " + what);
    return false;
  }

 private:
  bool gather(std::string_view s) {
    if (text_.size() + s.size() > maxText_) return tooLarge("a text longer than " + std::to_string(maxText_) + " bytes");
    text_.append(s);
    return true;
  }
  bool pass(bool go) {
    if (go) return true;
    if (t_.error.empty()) stopped = true;
    else if (!fault) fault = Error(t_.error);
    return false;
  }

  JsonTokens& t_;
  size_t maxText_;
  std::string text_;
};

constexpr size_t readChunk = size_t{1} << 18;

Status failAt(uint64_t pos, const std::string& text) {
  return std::unexpected(Error("at byte " + std::to_string(pos) + ": " + text));
}

// Feeds `in` to the lexer to its end; false (with the lexer's error) where the lexer stopped.
template <class H>
Expected<bool> feedAll(Input& in, Lexer<H>& lex, const std::stop_token& stop) {
  std::vector<char> buf(readChunk);
  for (;;) {
    if (stop.stop_requested()) return fail("cancelled");
    auto got = in.read(buf);
    if (!got) return std::unexpected(got.error());
    const size_t n = *got;
    if (n == 0) break;
    if (!lex.feed(std::string_view(buf.data(), n))) return false;
  }
  return lex.finish();
}

}  // namespace

Status read(Input& in, Consumer& c, std::stop_token stop, const Limits& limits) {
  Handler h(c, limits);
  Lexer lex(h, h.tokenDepth());
  auto fed = feedAll(in, lex, stop);
  if (!fed) return std::unexpected(fed.error());
  if (!*fed) return failAt(lex.errorAt, lex.error);
  if (!h.finished()) return failAt(0, "the file holds no root folder");
  return {};
}

Status readJson(Input& in, JsonTokens& t, size_t maxDepth, size_t maxText) {
  TokenHandler h(t, maxText);
  Lexer lex(h, maxDepth);
  auto fed = feedAll(in, lex, {});
  if (!fed) return std::unexpected(fed.error());
  if (!*fed && !h.stopped) return failAt(lex.errorAt, lex.error);
  return {};
}

Status readFile(const std::string& path, Consumer& c, std::stop_token stop, const Limits& limits) {
  auto in = Input::open(path, limits.unpacked);
  if (!in) return std::unexpected(in.error());
  return read(*in, c, std::move(stop), limits);
}

}  // namespace fdsa::scanfile
