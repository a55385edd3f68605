#pragma once
// Every date the program writes: civil dates of the proleptic Gregorian calendar from day counts
// and back (eras of 400 years, any 64-bit day count), moments at an offset from UTC or in local
// time, and the forms they are written in. The local offset comes from the caller
// (platform::utcOffsetSeconds), which keeps this library free of the system.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace fdsa {

struct CivilDate {
  int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
};

// The date `days` days after 1970-01-01.
inline CivilDate civilFromDays(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilDate d;
  d.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  d.year = yoe + era * 400 + (d.month <= 2 ? 1 : 0);
  return d;
}

// The times that are dates here, in Unix seconds: 1601-01-01 00:00:00 UTC (where Windows file
// times start) to 9999-12-31 23:59:59 UTC (the last four-digit year). Everything outside, like 0,
// is an unknown time.
inline constexpr int64_t firstKnownTime = -11'644'473'600;
inline constexpr int64_t lastKnownTime = 253'402'300'799;
inline constexpr bool knownTime(int64_t unixSeconds) {
  return unixSeconds != 0 && unixSeconds >= firstKnownTime && unixSeconds <= lastKnownTime;
}
// The time itself when it is known, else 0.
inline constexpr int64_t knownOrZero(int64_t unixSeconds) { return knownTime(unixSeconds) ? unixSeconds : 0; }

// Days since 1970-01-01 of a date.
inline int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// "March" and "Mar" for month 3 (1..12).
inline std::string_view monthName(unsigned month) {
  static constexpr std::string_view names[] = {"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
  return names[(month - 1) % 12];
}
inline std::string_view monthAbbrev(unsigned month) { return monthName(month).substr(0, 3); }

// A date with the time of day.
struct CivilTime : CivilDate {
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
};

// The offset of local time from UTC at a moment, in seconds: platform::utcOffsetSeconds.
using UtcOffset = int64_t (*)(int64_t unixSeconds);

// A moment in Unix seconds as the clock reads `offsetSeconds` east of UTC. Any value works:
// moments beyond any real file time are held at 2^55 seconds either way first.
CivilTime civilTime(int64_t unixSeconds, int64_t offsetSeconds = 0);
// The same in local time, the offset at that moment from `utcOffset`.
CivilTime localTime(int64_t unixSeconds, UtcOffset utcOffset);
CivilTime localTime(std::chrono::system_clock::time_point t, UtcOffset utcOffset);

// The forms dates are written in.
// "2024-03-05": ISO 8601's calendar date (the reports' file names).
std::string isoDay(const CivilDate& d);
// "2024-03-05 14:07": ISO 8601's date and time to the minute, with a space (the CSV and HTML
// reports' file dates, the console's time of an opened scan).
std::string isoMinute(const CivilTime& t);
// "5 Mar 2024 14:07": the page's lists of scans and the scan's end.
std::string shortTime(const CivilTime& t);
// "5 March 2024, 14:07": the HTML report's time of making.
std::string longTime(const CivilTime& t);
// "2024/03/05 14:07:09": the window host's failure lines.
std::string logTime(const CivilTime& t);
// RFC 3339 date and time at an offset from UTC in seconds, with the fraction of the second
// trimmed of trailing zeros and "Z" for a zero offset: "2026-12-16T07:01:02.5+01:00".
std::string rfc3339(std::chrono::system_clock::time_point t, int64_t offsetSeconds);
// The same at the local offset of that moment.
std::string rfc3339Local(std::chrono::system_clock::time_point t, UtcOffset utcOffset);

}  // namespace fdsa
