#pragma once
// The one JSON writer: a stream of values appended to a string, keys in the order they are
// written. A thousand rows cost a few appends instead of a tree of JSON values.
#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace fdsa {

// How the text is laid out and how strings are written.
struct JsonStyle {
  // Two spaces per level, one value per line, "key": value (the saved reports' layout).
  bool indent = false;
  // "<", ">", "&", U+2028 and U+2029 as \u escapes, so that the text is safe inside HTML and
  // JavaScript.
  bool htmlSafe = false;
  // Bytes that are not UTF-8 are kept as they are (scan files, whose names must come back
  // unchanged); otherwise each maximal invalid subsequence becomes one U+FFFD.
  bool keepBytes = false;
  // Bytes that are not UTF-8 each as the lone low surrogate \udc80-\udcff of the same low byte
  // (the page's JSON): no UTF-8 text holds such a surrogate, JSON and JavaScript strings carry it
  // unchanged, and unescapeBytes turns it back into the byte. Paths that are not UTF-8 thus make
  // the round trip through the page. Over keepBytes.
  bool escapeBytes = false;
};

// What the page receives from App: names and paths keep their bytes.
inline constexpr JsonStyle pageJson{.escapeBytes = true};

// JSON text with each lone \udc80-\udcff escape inside a string (escapeBytes) replaced by its byte;
// the rest, surrogate pairs included, unchanged. To be parsed with invalid UTF-8 allowed.
std::string unescapeBytes(std::string_view json);

class JsonOut {
 public:
  explicit JsonOut(std::string& out, JsonStyle style = {}) : out_(out), style_(style) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  // A key inside an object; the value follows.
  void key(std::string_view k) {
    separate();
    string(k);
    out_ += style_.indent ? ": " : ":";
    afterKey_ = true;
  }

  void str(std::string_view v) {
    separate();
    string(v);
    needComma_ = true;
  }
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  void num(T v) {
    separate();
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    needComma_ = true;
  }
  void boolean(bool v) { raw(v ? "true" : "false"); }
  void null() { raw("null"); }

  void s(std::string_view k, std::string_view v) { key(k), str(v); }
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  void i(std::string_view k, T v) {
    key(k), num(v);
  }
  void b(std::string_view k, bool v) { key(k), boolean(v); }

  // Already encoded JSON text as one value.
  void raw(std::string_view json) {
    separate();
    out_ += json;
    needComma_ = true;
  }

 private:
  // What comes before a value: nothing after a key, else a comma after an earlier value and,
  // when indented, a new line.
  void separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (needComma_) out_ += ',';
    if (style_.indent && depth_ > 0) newLine();
  }
  void newLine() {
    out_ += '\n';
    out_.append(2 * static_cast<size_t>(depth_), ' ');
  }
  void open(char c) {
    separate();
    out_ += c;
    ++depth_;
    needComma_ = false;
  }
  void close(char c) {
    --depth_;
    if (style_.indent && needComma_) newLine();  // an empty container stays on its line
    out_ += c;
    needComma_ = true;
  }
  void string(std::string_view v);

  std::string& out_;
  JsonStyle style_;
  int depth_ = 0;
  bool needComma_ = false;
  bool afterKey_ = false;
};

// A text as one JSON string value.
inline std::string jsonString(std::string_view s, JsonStyle style = {}) {
  std::string out;
  JsonOut(out, style).str(s);
  return out;
}

}  // namespace fdsa
