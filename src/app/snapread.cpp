// Reading a saved scan's JSON: a streaming (SAX) reader that accepts only the record's own shape,
// so a hostile file can neither nest deeply nor make the reader keep more than the record.
#include <charconv>
#include <limits>

#include <boost/json/basic_parser_impl.hpp>

#include "app/snapkey.h"
#include "app/snapshot.h"
#include "base/civil.h"

namespace fdsa::app {

namespace {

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
  if (!digits(t, 0, 4, y) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2, mo) || t[7] != '-' ||
      !digits(t, 8, 2, d) || (t[10] != 'T' && t[10] != 't') || !digits(t, 11, 2, h) || t[13] != ':' ||
      !digits(t, 14, 2, mi) || t[16] != ':' || !digits(t, 17, 2, s) || mo < 1 || mo > 12 || d < 1 ||
      d > 31 || h > 23 || mi > 59 || s > 60)
    return fail("bad time " + std::string(t.substr(0, 40)));
  size_t i = 19;
  int64_t nanos = 0;
  if (i < t.size() && t[i] == '.') {
    size_t n = 0;
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++n)
      if (n < 9) nanos = nanos * 10 + (t[i] - '0');
    if (n == 0) return fail("bad time " + std::string(t.substr(0, 40)));
    for (; n < 9; ++n) nanos *= 10;
  }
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
  const int64_t secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset;
  // The clock counts nanoseconds in 64 bits: about 1677 to 2262. Outside, the conversion below
  // would overflow.
  using clockDuration = std::chrono::system_clock::duration;
  constexpr int64_t lastSecond =
      std::chrono::duration_cast<std::chrono::seconds>(clockDuration::max()).count() - 1;
  constexpr int64_t firstSecond =
      std::chrono::duration_cast<std::chrono::seconds>(clockDuration::min()).count() + 1;
  if (secs < firstSecond || secs > lastSecond) return fail("a time out of range: " + std::string(t.substr(0, 40)));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(secs) +
                                                                      std::chrono::nanoseconds(nanos)));
}

namespace json = boost::json;
using ec_t = boost::system::error_code;

// The record's shape: one object; text and integer fields; "Folders" an object of arrays of
// three integers. Unknown fields of the top object are skipped if they are plain values.
// A handler of Boost.JSON's push parser; a text may come in parts.
class Reader {
 public:
  static constexpr std::size_t max_object_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_array_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_key_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_string_size = std::numeric_limits<std::size_t>::max();

  Reader(snapshot& s, bool headOnly) : s_(s), headOnly_(headOnly) {}

  std::string error;
  bool sawTime = false;
  bool sawFolders = false;
  bool stopped = false;  // the head was read: the folders come next

  bool on_document_begin(ec_t&) { return true; }
  bool on_document_end(ec_t&) { return true; }
  bool on_object_begin(ec_t& ec) { return check(startObject(), ec); }
  bool on_object_end(std::size_t, ec_t&) { return endObject(); }
  bool on_array_begin(ec_t& ec) { return check(startArray(), ec); }
  bool on_array_end(std::size_t, ec_t& ec) { return check(endArray(), ec); }
  bool on_key_part(json::string_view k, std::size_t, ec_t&) {
    text_.append(k.data(), k.size());
    return true;
  }
  bool on_key(json::string_view k, std::size_t, ec_t& ec) {
    text_.append(k.data(), k.size());
    const bool go = key(text_);
    text_.clear();
    return check(go, ec);
  }
  bool on_string_part(json::string_view v, std::size_t, ec_t&) {
    text_.append(v.data(), v.size());
    return true;
  }
  bool on_string(json::string_view v, std::size_t, ec_t& ec) {
    text_.append(v.data(), v.size());
    const bool go = string(text_);
    text_.clear();
    return check(go, ec);
  }
  bool on_number_part(json::string_view, ec_t&) { return true; }
  bool on_int64(std::int64_t v, json::string_view, ec_t& ec) { return check(integer(v), ec); }
  bool on_uint64(std::uint64_t v, json::string_view, ec_t& ec) {
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return check(bad("a number too large"), ec);
    return check(integer(static_cast<int64_t>(v)), ec);
  }
  bool on_double(double, json::string_view, ec_t& ec) { return check(scalarValue("a fraction"), ec); }
  bool on_bool(bool, ec_t& ec) { return check(scalarValue("a boolean"), ec); }
  bool on_null(ec_t& ec) {
    if (where_ == top && field_ == Field::folders) {  // no folders at all
      sawFolders = true;
      return true;
    }
    return check(scalarValue("null"), ec);
  }
  bool on_comment_part(json::string_view, ec_t& ec) { return check(bad("a comment"), ec); }
  bool on_comment(json::string_view, ec_t& ec) { return check(bad("a comment"), ec); }

 private:
  // A step that stops the parse sets the error code the parser asks for.
  static bool check(bool go, ec_t& ec) {
    if (!go) ec = json::error::syntax;
    return go;
  }

  bool string(std::string& v) {
    if (where_ != top) return bad("text where a number belongs");
    switch (field_) {
      case Field::tool: s_.Tool = std::move(v); break;
      case Field::version: s_.Version = std::move(v); break;
      case Field::root: {
        auto root = snapTextBack(v);
        if (!root) return bad("a root path with a broken escape");
        s_.Root = std::move(*root);
        break;
      }
      case Field::time: s_.Time = std::move(v); sawTime = true; break;
      case Field::other: break;
      default: return bad("text where a number belongs");
    }
    return true;
  }

  bool startObject() {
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
  bool endObject() {
    if (where_ == folders) {
      where_ = top;
    } else if (where_ == top) {
      where_ = done;
    }
    return true;
  }
  bool startArray() {
    if (where_ != folders) return bad("an unexpected list");
    where_ = entry;
    count_ = 0;
    return true;
  }
  bool endArray() {
    if (count_ != 3) return bad("a folder entry without three numbers");
    s_.Folders.insert_or_assign(std::move(key_), figures_);
    key_.clear();
    where_ = folders;
    return true;
  }

  bool key(std::string& k) {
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
    if (headOnly_ && field_ == Field::folders) {
      stopped = true;
      return false;
    }
    return true;
  }

  enum Where { outside, top, folders, entry, done };
  enum class Field { other, tool, version, root, time, size, alloc, files, dirs, folders };

  bool bad(std::string what) {
    if (error.empty()) error = "unexpected content: " + what;
    return false;
  }

  bool scalarValue(const char* what) {
    if (where_ == top && field_ == Field::other) return true;
    return bad(what);
  }

  bool integer(int64_t v) {
    if (where_ == entry) {
      if (count_ >= 3) return bad("a folder entry with more than three numbers");
      int64_t* slot[] = {&figures_.Size, &figures_.Alloc, &figures_.Files};
      *slot[count_++] = v;
      return true;
    }
    if (where_ != top) return bad("a number out of place");
    switch (field_) {
      case Field::size: s_.Size = v; break;
      case Field::alloc: s_.Alloc = v; break;
      case Field::files: s_.Files = v; break;
      case Field::dirs: s_.Dirs = v; break;
      case Field::other: break;
      default: return bad("a number where text belongs");
    }
    return true;
  }

  snapshot& s_;
  bool headOnly_;
  Where where_ = outside;
  Field field_ = Field::other;
  std::string key_;
  SnapFolder figures_;
  int count_ = 0;
  std::string text_;  // the parts of the key or text being read
};

}  // namespace

namespace {

Expected<snapshot> parse(std::string_view text, bool headOnly) {
  snapshot s;
  json::basic_parser<Reader> p(json::parse_options{}, s, headOnly);
  ec_t ec;
  const size_t used = p.write_some(false, text.data(), text.size(), ec);
  Reader& r = p.handler();
  if (ec && !r.stopped) {
    if (!r.error.empty()) return fail(r.error);
    return fail("not valid JSON (at byte " + std::to_string(used) + ")");
  }
  if (!ec) {
    for (char c : text.substr(used))
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
        return fail("not valid JSON (at byte " + std::to_string(used) + ")");
  }
  if (!r.sawTime) return fail("no start time");
  if (!r.sawFolders && !r.stopped) return fail("no folders");
  auto t = parseRFC3339(s.Time);
  if (!t) return std::unexpected(t.error());
  s.started = *t;
  return s;
}

}  // namespace

Expected<snapshot> parseSnapshot(std::string_view text) { return parse(text, false); }

Expected<snapshot> parseSnapshotHead(std::string_view text) { return parse(text, true); }

}  // namespace fdsa::app
