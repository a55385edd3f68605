#pragma once
// A small streaming JSON writer for the records the page receives: keys come out in the order they
// are written, and a thousand rows cost a few string appends instead of a tree of JSON values.
#include <cstdint>
#include <string>
#include <string_view>

namespace fdsa::app {

class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  // A key inside an object; the value follows.
  void key(std::string_view k) {
    comma();
    string(k);
    out_ += ':';
    needComma_ = false;
  }

  void str(std::string_view v) {
    comma();
    string(v);
    needComma_ = true;
  }
  void num(int64_t v);
  void boolean(bool v) { raw(v ? "true" : "false"); }
  void null() { raw("null"); }

  void s(std::string_view k, std::string_view v) { key(k), str(v); }
  void i(std::string_view k, int64_t v) { key(k), num(v); }
  void b(std::string_view k, bool v) { key(k), boolean(v); }

  // Already encoded JSON text as one value.
  void raw(std::string_view json) {
    comma();
    out_ += json;
    needComma_ = true;
  }

 private:
  void comma() {
    if (needComma_) out_ += ',';
  }
  void open(char c) {
    comma();
    out_ += c;
    needComma_ = false;
  }
  void close(char c) {
    out_ += c;
    needComma_ = true;
  }
  // Names from the disk need not be UTF-8: invalid bytes become U+FFFD.
  void string(std::string_view v);

  std::string& out_;
  bool needComma_ = false;
};

// A text as one JSON string value.
inline std::string jsonString(std::string_view s) {
  std::string out;
  JsonOut(out).str(s);
  return out;
}

}  // namespace fdsa::app
