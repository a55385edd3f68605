/*
 * Converts Unix seconds to local calendar fields. It adds the platform's UTC offset for that
 * moment, then splits the result into days and seconds of the day; civilFromDays gives the date.
 */
#include "report/localtime.h"

#include <algorithm>
#include <cstdio>

#include "base/civil.h"
#include "platform/process.h"

namespace fdsa {

LocalTime localTime(int64_t unixSeconds) {
  // Far beyond any real file time; keeps the offset's addition from overflowing.
  constexpr int64_t limit = int64_t{1} << 55;
  const int64_t secs = std::clamp(unixSeconds, -limit, limit);
  const int64_t local = secs + platform::utcOffsetSeconds(secs);
  int64_t days = local / 86400, sod = local % 86400;
  // Division truncates toward zero, so local = -1 gives sod -1; it becomes 86399 on day -1.
  if (sod < 0) sod += 86400, days -= 1;

  LocalTime t;
  static_cast<CivilDate&>(t) = civilFromDays(days);
  t.hour = static_cast<unsigned>(sod / 3600);
  t.minute = static_cast<unsigned>(sod / 60 % 60);
  return t;
}

LocalTime localTime(std::chrono::system_clock::time_point t) {
  return localTime(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

std::string shortTime(const LocalTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%u %.*s %lld %02u:%02u", t.day, 3, monthAbbrev(t.month).data(),
                static_cast<long long>(t.year), t.hour, t.minute);
  return buf;
}

}  // namespace fdsa
