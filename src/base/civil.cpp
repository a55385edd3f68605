/*
 * Turns Unix seconds into calendar fields at a fixed or local UTC offset and writes them in the
 * program's date forms. Moments and offsets are clamped first so that their sum cannot overflow.
 * The local offset comes from the caller's UtcOffset function, and each formatter prints into a
 * fixed stack buffer.
 */
#include "base/civil.h"

#include <algorithm>
#include <cstdio>

namespace fdsa {

namespace {

// Far beyond any real file time; keeps an offset's addition from overflowing.
constexpr int64_t momentLimit = int64_t{1} << 55;
// With both terms within 2^55, their sum stays within 2^56, far inside int64_t.
int64_t held(int64_t unixSeconds) { return std::clamp(unixSeconds, -momentLimit, momentLimit); }

int64_t secondsOf(std::chrono::system_clock::time_point t) {
  // This floors rather than truncates: half a second before the epoch gives -1, not 0.
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

}  // namespace

CivilTime civilTime(int64_t unixSeconds, int64_t offsetSeconds) {
  const int64_t local = held(unixSeconds) + std::clamp(offsetSeconds, -momentLimit, momentLimit);
  int64_t days = local / 86400, sod = local % 86400;
  // Division truncates toward zero, so a negative moment leaves a negative remainder: local -1
  // gives days 0 and sod -1, corrected to day -1 at 86399 seconds, which is 1969-12-31 23:59:59.
  if (sod < 0) sod += 86400, days -= 1;
  CivilTime t;
  // Fills the date part of t from the day count.
  static_cast<CivilDate&>(t) = civilFromDays(days);
  t.hour = static_cast<unsigned>(sod / 3600);
  t.minute = static_cast<unsigned>(sod / 60 % 60);
  t.second = static_cast<unsigned>(sod % 60);
  return t;
}

CivilTime localTime(int64_t unixSeconds, UtcOffset utcOffset) {
  const int64_t s = held(unixSeconds);
  // The offset is asked for at the clamped moment.
  return civilTime(s, utcOffset(s));
}

CivilTime localTime(std::chrono::system_clock::time_point t, UtcOffset utcOffset) {
  return localTime(secondsOf(t), utcOffset);
}

std::string isoDay(const CivilDate& d) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(d.year), d.month, d.day);
  return buf;
}

std::string isoMinute(const CivilTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02u:%02u", static_cast<long long>(t.year), t.month, t.day,
                t.hour, t.minute);
  return buf;
}

std::string shortTime(const CivilTime& t) {
  char buf[64];
  // The precision of 3 bounds the print, since the abbreviation is a view into the full month name
  // with no NUL after its third letter.
  std::snprintf(buf, sizeof buf, "%u %.*s %lld %02u:%02u", t.day, 3, monthAbbrev(t.month).data(),
                static_cast<long long>(t.year), t.hour, t.minute);
  return buf;
}

std::string longTime(const CivilTime& t) {
  const std::string_view month = monthName(t.month);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%u %.*s %04lld, %02u:%02u", t.day, static_cast<int>(month.size()), month.data(),
                static_cast<long long>(t.year), t.hour, t.minute);
  return buf;
}

std::string logTime(const CivilTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld/%02u/%02u %02u:%02u:%02u", static_cast<long long>(t.year), t.month, t.day,
                t.hour, t.minute, t.second);
  return buf;
}

std::string rfc3339(std::chrono::system_clock::time_point t, int64_t offsetSeconds) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(t);
  // Flooring keeps the fraction non-negative even before the epoch, so the digits always add to
  // the written second.
  const auto frac = duration_cast<nanoseconds>(t - secs).count();  // 0 .. 999999999
  const CivilTime c = civilTime(secs.time_since_epoch().count(), offsetSeconds);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02u:%02u:%02u", static_cast<long long>(c.year), c.month, c.day,
                c.hour, c.minute, c.second);
  std::string out = buf;
  if (frac != 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    // Nine digits are written and then trimmed: 500000000 nanoseconds becomes ".5".
    out += buf;
    while (out.back() == '0') out.pop_back();  // a fraction of zeros never gets here
  }
  if (offsetSeconds == 0) {
    out += 'Z';
  } else {
    // Seconds of an offset (old local mean times) cannot be written; they are dropped.
    const int64_t mag = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    // An offset of -19800 gives "-05:30", and 3600 gives "+01:00".
    std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", offsetSeconds < 0 ? '-' : '+',
                  static_cast<long long>(mag / 3600), static_cast<long long>(mag / 60 % 60));
    out += buf;
  }
  return out;
}

std::string rfc3339Local(std::chrono::system_clock::time_point t, UtcOffset utcOffset) {
  return rfc3339(t, utcOffset(secondsOf(t)));
}

}  // namespace fdsa
