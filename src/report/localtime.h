#pragma once
// Calendar fields of a moment in the computer's local time, for the dates the reports show.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/civil.h"
#include "report/outfile.h"

namespace fdsa {

struct LocalTime : CivilDate {
  unsigned hour = 0;
  unsigned minute = 0;
};

// Unix seconds in local time. Any value works: the calendar arithmetic is done in 64 bits.
LocalTime localTime(int64_t unixSeconds);
LocalTime localTime(std::chrono::system_clock::time_point t);

// The short form the app lists scans by: "7 Mar 2026 09:05".
std::string shortTime(const LocalTime& t);

// Text for a report file, collected into pieces of 4096 bytes before each write.
class ChunkedOut {
 public:
  static constexpr size_t chunk = 4096;
  explicit ChunkedOut(OutFile& f) : f_(f) { buf_.reserve(chunk * 2); }
  ChunkedOut(const ChunkedOut&) = delete;
  ChunkedOut& operator=(const ChunkedOut&) = delete;

  std::string& text() { return buf_; }  // append, then call spill
  void spill() {
    if (buf_.size() >= chunk) flush();
  }
  void put(std::string_view s) {
    buf_ += s;
    spill();
  }
  void flush() {
    f_.write(buf_);
    buf_.clear();
  }

 private:
  OutFile& f_;
  std::string buf_;
};

}  // namespace fdsa
