#include "report/localtime.h"

#include <algorithm>

#include "platform/process.h"

namespace fdsa {

LocalTime localTime(int64_t unixSeconds) {
  // Far beyond any real file time; keeps the offset's addition from overflowing.
  constexpr int64_t limit = int64_t{1} << 55;
  const int64_t secs = std::clamp(unixSeconds, -limit, limit);
  const int64_t local = secs + platform::utcOffsetSeconds(secs);
  int64_t days = local / 86400, sod = local % 86400;
  if (sod < 0) sod += 86400, days -= 1;

  // Civil date from a day count (the proleptic Gregorian calendar, eras of 400 years).
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  LocalTime t;
  t.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
  t.hour = static_cast<unsigned>(sod / 3600);
  t.minute = static_cast<unsigned>(sod / 60 % 60);
  return t;
}

LocalTime localTime(std::chrono::system_clock::time_point t) {
  return localTime(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

}  // namespace fdsa
