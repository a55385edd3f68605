// Reading a saved scan: today's, a scan file of folders only, through the scan-file reader; the
// earlier format, one JSON record, through the same tokenizer with a handler that accepts only that
// record's shape, so a hostile file can neither nest deeply nor make the reader keep more than it.
#include <algorithm>
#include <limits>
#include <vector>

#include "app/snapkey.h"
#include "app/snapshot.h"
#include "base/civil.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/userdata.h"
#include "report/jsontext.h"
#include "scan/scanfile/input.h"
#include "scan/scanfile/reader.h"

namespace fdsa::app {

namespace {

// Reads exactly `n` decimal digits starting at `at` into `v`. It returns false when the text is
// too short or any byte is not a digit, and `v` may then hold a partial value. For example, "2026"
// at 0 with n 4 gives 2026.
bool digits(std::string_view s, size_t at, size_t n, unsigned& v) {
  if (at + n > s.size()) return false;
  v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

// "2026-03-07T09:05:00.123+01:00" or with "Z".
Expected<std::chrono::system_clock::time_point> parseRFC3339(std::string_view t) {
  unsigned y, mo, d, h, mi, s;
  // The first digits() call checks its own bounds, so it can run before the size test. Once the
  // text is at least 20 bytes, every fixed index up to 19 is safe. A seconds value of 60 lets a
  // leap second through.
  if (!digits(t, 0, 4, y) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2, mo) || t[7] != '-' ||
      !digits(t, 8, 2, d) || (t[10] != 'T' && t[10] != 't') || !digits(t, 11, 2, h) || t[13] != ':' ||
      !digits(t, 14, 2, mi) || t[16] != ':' || !digits(t, 17, 2, s) || mo < 1 || mo > 12 || d < 1 ||
      d > 31 || h > 23 || mi > 59 || s > 60)
    return fail("bad time " + std::string(t.substr(0, 40)));
  size_t i = 19;
  int64_t nanos = 0;
  // Fraction digits past the ninth are consumed but dropped. For example, ".123" gives n 3 and
  // nanos 123, and the loop below scales it to 123000000.
  if (i < t.size() && t[i] == '.') {
    size_t n = 0;
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++n)
      if (n < 9) nanos = nanos * 10 + (t[i] - '0');
    if (n == 0) return fail("bad time " + std::string(t.substr(0, 40)));
    for (; n < 9; ++n) nanos *= 10;
  }
  // A text that ends right after the seconds or fraction has no zone and keeps offset 0, so it is
  // read as UTC.
  int64_t offset = 0;
  if (i < t.size() && (t[i] == 'Z' || t[i] == 'z')) {
    ++i;
  } else if (i + 6 == t.size() && (t[i] == '+' || t[i] == '-') && t[i + 3] == ':') {
    unsigned oh, om;
    if (!digits(t, i + 1, 2, oh) || !digits(t, i + 4, 2, om) || oh > 23 || om > 59)
      return fail("bad time " + std::string(t.substr(0, 40)));
    offset = (t[i] == '-' ? -1 : 1) * static_cast<int64_t>(oh * 3600 + om * 60);
    i += 6;
  }
  if (i != t.size()) return fail("bad time " + std::string(t.substr(0, 40)));
  // The offset is subtracted to reach UTC. For example, 09:05:00+01:00 gives 32700 − 3600 = 29100
  // seconds into the UTC day.
  const int64_t secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset;
  // The clock counts nanoseconds in 64 bits: about 1677 to 2262. Outside, the conversion below
  // would overflow.
  using clockDuration = std::chrono::system_clock::duration;
  // The one-second margin on each side keeps seconds plus the sub-second fraction inside the
  // clock's range.
  constexpr int64_t lastSecond =
      std::chrono::duration_cast<std::chrono::seconds>(clockDuration::max()).count() - 1;
  constexpr int64_t firstSecond =
      std::chrono::duration_cast<std::chrono::seconds>(clockDuration::min()).count() + 1;
  if (secs < firstSecond || secs > lastSecond) return fail("a time out of range: " + std::string(t.substr(0, 40)));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(secs) +
                                                                      std::chrono::nanoseconds(nanos)));
}

// The earlier format: one object; text and integer fields; "Folders" an object of arrays of three
// integers. Unknown fields of the top object are skipped if they are plain values.
class OlderFormat final : public scanfile::JsonTokens {
 public:
  // With `headOnly`, key() stops the tokenizer at the "Folders" field.
  OlderFormat(snapshot& s, bool headOnly) : s_(s), headOnly_(headOnly) {}

  // readOlder checks these after parsing to require a start time and, unless only the head is
  // read, a Folders field.
  bool sawTime = false;
  bool sawFolders = false;

  // The state moves outside → top → folders → entry. A list is allowed only directly inside the
  // Folders object, and a nested object only as the Folders value. Once the record has ended
  // (done), any further object is refused.
  bool begin(bool array) override {
    if (array) {
      if (where_ != folders) return bad("an unexpected list");
      where_ = entry;
      count_ = 0;
      return true;
    }
    if (where_ == outside) {
      where_ = top;
      return true;
    }
    if (where_ == top && field_ == Field::folders) {
      where_ = folders;
      sawFolders = true;
      return true;
    }
    return bad("an unexpected object");
  }

  // When a list ends, it must hold exactly three numbers, and its key moves into the map. When an
  // object ends, Folders returns to top and the top object goes to done.
  bool end(bool array) override {
    if (array) {
      if (count_ != 3) return bad("a folder entry without three numbers");
      // If a folder key appears twice, the later entry wins.
      s_.Folders.insert_or_assign(std::move(key_), figures_);
      key_.clear();
      where_ = folders;
    } else {
      where_ = where_ == folders ? top : done;
    }
    return true;
  }

  // Inside Folders, keys are folder keys with their escapes undone. Elsewhere they select a known
  // field, and an unknown name becomes other, which later lets plain values through.
  bool key(std::string_view k) override {
    if (where_ == folders) {
      auto key = snapTextBack(k);
      if (!key) return bad("a folder key with a broken escape");
      key_ = std::move(*key);
      return true;
    }
    static constexpr std::pair<std::string_view, Field> names[] = {
        {"Tool", Field::tool},   {"Version", Field::version}, {"Root", Field::root},
        {"Time", Field::time},   {"Size", Field::size},       {"Alloc", Field::alloc},
        {"Files", Field::files}, {"Dirs", Field::dirs},       {"Folders", Field::folders}};
    field_ = Field::other;
    for (const auto& [name, f] : names)
      if (k == name) field_ = f;
    // The writer put every field the list needs before the folders.
    return !(headOnly_ && field_ == Field::folders);
  }

  // Tool and Version keep the raw token text, while Root has its escapes undone. Time stays text
  // until readOlder parses it.
  bool text(std::string_view v) override {
    if (where_ != top) return bad("text where a number belongs");
    switch (field_) {
      case Field::tool: s_.Tool = v; break;
      case Field::version: s_.Version = v; break;
      case Field::root: {
        auto root = snapTextBack(v);
        if (!root) return bad("a root path with a broken escape");
        s_.Root = std::move(*root);
        break;
      }
      case Field::time: s_.Time = v; sawTime = true; break;
      case Field::other: break;
      default: return bad("text where a number belongs");
    }
    return true;
  }

  // An empty value means the number is not a whole 64-bit one. scalar() accepts that only under an
  // unknown top-level field.
  bool number(std::optional<int64_t> v) override {
    if (!v) return scalar("a number that is not a whole one of 64 bits");
    if (where_ == entry) {
      if (count_ >= 3) return bad("a folder entry with more than three numbers");
      // The three numbers fill Size, Alloc and Files in that order. count_ was checked above, so
      // the index stays within 0–2.
      int64_t* slot[] = {&figures_.Size, &figures_.Alloc, &figures_.Files};
      *slot[count_++] = *v;
      return true;
    }
    if (where_ != top) return bad("a number out of place");
    switch (field_) {
      case Field::size: s_.Size = *v; break;
      case Field::alloc: s_.Alloc = *v; break;
      case Field::files: s_.Files = *v; break;
      case Field::dirs: s_.Dirs = *v; break;
      case Field::other: break;
      default: return bad("a number where text belongs");
    }
    return true;
  }

  // Any other word, such as true, false or null elsewhere, is accepted only as the value of an
  // unknown top-level field.
  bool word(std::string_view w) override {
    if (w == "null" && where_ == top && field_ == Field::folders) {  // no folders at all
      sawFolders = true;
      return true;
    }
    return scalar(w);
  }

 private:
  enum Where { outside, top, folders, entry, done };
  enum class Field { other, tool, version, root, time, size, alloc, files, dirs, folders };

  // Only the first problem is kept in `error`, so a later failure cannot replace it.
  bool bad(std::string_view what) {
    if (error.empty()) error = "unexpected content: " + std::string(what);
    return false;
  }
  bool scalar(std::string_view what) {
    if (where_ == top && field_ == Field::other) return true;
    return bad(what);
  }

  snapshot& s_;
  bool headOnly_;
  Where where_ = outside;
  Field field_ = Field::other;
  // Holds the current folder's key from its key token until its list ends.
  std::string key_;
  // Reused for every entry. Each accepted entry overwrites all three figures, because end()
  // demands three numbers.
  SnapFolder figures_;
  int count_ = 0;
};

// Today's format: folders nest as the tree did; each says its own files' figures, which add up to
// its total when it ends.
class FolderTable final : public scanfile::Consumer {
 public:
  explicit FolderTable(snapshot& s) : s_(s) {}

  // The start time is taken from milliseconds, or else from whole seconds, and the scan fails when
  // neither is set. Time text is rebuilt from it, so it agrees with `started`.
  Status header(const scanfile::Header& h) override {
    using namespace std::chrono;
    if (h.startedMs > 0) s_.started = system_clock::time_point(duration_cast<system_clock::duration>(milliseconds(h.startedMs)));
    else if (h.timestamp != 0) s_.started = system_clock::time_point(duration_cast<system_clock::duration>(seconds(h.timestamp)));
    else return fail("no start time");
    s_.Tool = h.progname;
    s_.Version = h.progver;
    s_.Time = rfc3339Local(s_.started, platform::utcOffsetSeconds);
    return {};
  }

  // The root's name becomes Root and its key stays empty. Deeper folders append a separator and a
  // name, lowered where paths ignore case, the same way nodeKey builds keys. For example, root,
  // then "A", then "b" gives "a\b" on such a platform.
  Status enterFolder(const scanfile::Entry& e) override {
    const size_t before = key_.size();
    if (open_.empty()) {
      s_.Root = e.name;
    } else {
      ++dirs_;
      if (!key_.empty()) key_ += fold_ ? '\\' : '/';
      if (fold_) appendLower(key_, e.name);
      else key_ += e.name;
    }
    // keyBefore lets leaveFolder cut the key back to the parent's. The figures start as the
    // folder's own files' figures.
    open_.push_back({before, SnapFolder{e.asize, e.dsize, e.files}});
    return {};
  }

  // Each file adds its sizes and a count of one to the innermost open folder, so a folder must be
  // open.
  Status file(const scanfile::Entry& e) override { return add(open_.back().figures, SnapFolder{e.asize, e.dsize, 1}); }

  // The folder's figures are complete once its children have left. They are stored under its full
  // key, then added into the parent. At the root they become the snapshot's totals.
  Status leaveFolder() override {
    const Open o = open_.back();
    open_.pop_back();
    s_.Folders.insert_or_assign(key_, o.figures);
    key_.resize(o.keyBefore);
    if (open_.empty()) {
      s_.Size = o.figures.Size;
      s_.Alloc = o.figures.Alloc;
      s_.Files = o.figures.Files;
      s_.Dirs = dirs_;
      return {};
    }
    return add(open_.back().figures, o.figures);
  }

 private:
  static Status add(SnapFolder& to, const SnapFolder& more) {
    if (__builtin_add_overflow(to.Size, more.Size, &to.Size) || __builtin_add_overflow(to.Alloc, more.Alloc, &to.Alloc) ||
        __builtin_add_overflow(to.Files, more.Files, &to.Files))
      return fail("a folder's figures add up past 64 bits");
    return {};
  }

  struct Open {
    size_t keyBefore;  // the key's length before this folder's name
    SnapFolder figures;
  };
  snapshot& s_;
  std::string key_;
  std::vector<Open> open_;
  int64_t dirs_ = 0;
  const bool fold_ = platform::pathsIgnoreCase();
};

// The first byte of the unpacked text that is not a blank or a byte-order mark; 0 for none.
Expected<char> firstByte(const std::string& path) {
  auto in = scanfile::Input::open(path, snapMaxText);
  if (!in) return std::unexpected(in.error());
  char buf[512];
  for (size_t seen = 0; seen < snapHeadText;) {
    auto got = in->read(buf);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    seen += *got;
    for (char c : std::string_view(buf, *got))
      if (!std::string_view(" \t\r\n\xEF\xBB\xBF").contains(c)) return c;
  }
  return '\0';
}

// With headOnly, Folders may be left unread, so only the start time is required then.
Expected<snapshot> readOlder(const std::string& path, bool headOnly) {
  snapshot s;
  OlderFormat record(s, headOnly);
  auto in = scanfile::Input::open(path, snapMaxText);
  if (!in) return std::unexpected(in.error());
  // The record nests three deep; a text is at most a path.
  constexpr size_t depth = 8, longestText = size_t{1} << 16;
  if (Status st = scanfile::readJson(*in, record, depth, longestText); !st) return std::unexpected(st.error());
  if (!record.sawTime) return fail("no start time");
  if (!record.sawFolders && !headOnly) return fail("no folders");
  auto t = parseRFC3339(s.Time);
  if (!t) return std::unexpected(t.error());
  s.started = *t;
  return s;
}

}  // namespace

// A first byte of '{' selects the earlier format. Anything else, including an empty or blank file
// (0), goes to the scan-file reader, which opens the file again from the start.
Expected<snapshot> readSnapshot(const std::string& path, bool headOnly) {
  auto first = firstByte(path);
  if (!first) return std::unexpected(first.error());
  if (*first == '{') return readOlder(path, headOnly);
  snapshot s;
  FolderTable table(s);
  if (Status st = scanfile::readFile(path, table); !st) return std::unexpected(st.error());
  return s;
}

}  // namespace fdsa::app
