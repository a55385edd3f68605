#pragma once
// Text helpers shared by the report writers: durations and RFC 3339 times.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>


namespace fdsa {

// A duration rounded to the millisecond: "0s", "850ms", "1.5s", "2m3.045s", "1h0m0s".
std::string durationText(std::chrono::nanoseconds d);

// RFC 3339 date and time at a given offset from UTC in seconds, with the fraction of the second
// trimmed of trailing zeros and "Z" for a zero offset: "2026-12-16T07:01:02.5+01:00".
std::string rfc3339(std::chrono::system_clock::time_point t, int64_t offsetSeconds);

// rfc3339 at the computer's local offset at that moment.
std::string rfc3339Local(std::chrono::system_clock::time_point t);

}  // namespace fdsa
