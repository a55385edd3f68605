// Dates: the calendar at an offset from UTC and every form the program writes a date in.
#include "base/civil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace fdsa {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// Each row gives one instant and one offset in seconds east of UTC, with the five text forms
// expected for the wall clock there; the last two rows show that extreme instants still print a
// date, far outside four digits.
TEST(Civil, FormsAtAnOffset) {
  struct Case {
    int64_t t, offset;
    const char *day, *minute, *shortForm, *longForm, *log;
  };
  const Case cases[] = {
      {1'709'647'620, 0, "2024-03-05", "2024-03-05 14:07", "5 Mar 2024 14:07", "5 March 2024, 14:07",
       "2024/03/05 14:07:00"},
      {1'709'647'620, 19800, "2024-03-05", "2024-03-05 19:37", "5 Mar 2024 19:37", "5 March 2024, 19:37",
       "2024/03/05 19:37:00"},
      {1'709'604'000, -12600, "2024-03-04", "2024-03-04 22:30", "4 Mar 2024 22:30", "4 March 2024, 22:30",
       "2024/03/04 22:30:00"},  // the day before, at the offset
      {951'825'599, 0, "2000-02-29", "2000-02-29 11:59", "29 Feb 2000 11:59", "29 February 2000, 11:59",
       "2000/02/29 11:59:59"},  // leap day
      {-1, 0, "1969-12-31", "1969-12-31 23:59", "31 Dec 1969 23:59", "31 December 1969, 23:59",
       "1969/12/31 23:59:59"},
      {-2'100'000'000, 3600, "1903-06-16", "1903-06-16 11:40", "16 Jun 1903 11:40", "16 June 1903, 11:40",
       "1903/06/16 11:40:00"},
      {firstKnownTime, 0, "1601-01-01", "1601-01-01 00:00", "1 Jan 1601 00:00", "1 January 1601, 00:00",
       "1601/01/01 00:00:00"},
      {lastKnownTime, 0, "9999-12-31", "9999-12-31 23:59", "31 Dec 9999 23:59", "31 December 9999, 23:59",
       "9999/12/31 23:59:59"},
      {lastKnownTime, 3600, "10000-01-01", "10000-01-01 00:59", "1 Jan 10000 00:59", "1 January 10000, 00:59",
       "10000/01/01 00:59:59"},
      // Held at 2^55 seconds: no overflow at either end.
      {std::numeric_limits<int64_t>::max(), 86400, "1141709097-06-14", "1141709097-06-14 06:26",
       "14 Jun 1141709097 06:26", "14 June 1141709097, 06:26", "1141709097/06/14 06:26:08"},
      {std::numeric_limits<int64_t>::min(), -86400, "-1141705158-07-19", "-1141705158-07-19 17:33",
       "19 Jul -1141705158 17:33", "19 July -1141705158, 17:33", "-1141705158/07/19 17:33:52"},
  };
  for (const Case& c : cases) {
    // The offset is applied before the instant is split into calendar fields, so 1'709'647'620
    // with 19800 (+05:30) reads 19:37 rather than 14:07.
    const CivilTime t = civilTime(c.t, c.offset);
    EXPECT_EQ(isoDay(t), c.day) << c.t;
    EXPECT_EQ(isoMinute(t), c.minute) << c.t;
    EXPECT_EQ(shortTime(t), c.shortForm) << c.t;
    EXPECT_EQ(longTime(t), c.longForm) << c.t;
    EXPECT_EQ(logTime(t), c.log) << c.t;
    // Rebuilding seconds from the fields checks the split against the input, after clamping it to
    // ±2^55 seconds: int64 max with offset 86400 must come back as 2^55 + 86400.
    EXPECT_EQ(daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second,
              std::clamp(c.t, -(int64_t{1} << 55), int64_t{1} << 55) + c.offset)
        << c.t;
  }
}

// Local time is the moment at the offset the given source reports for it.
TEST(Civil, LocalTimeAsksForTheOffsetOfThatMoment) {
  // The lambda has no captures, so it records the moment it was asked about in this static.
  static int64_t asked = 0;
  // 5400 seconds is +01:30, so 14:07 UTC shows as 15:37.
  const UtcOffset fixed = [](int64_t t) -> int64_t { return asked = t, 5400; };
  EXPECT_EQ(logTime(localTime(1'709'647'620, fixed)), "2024/03/05 15:37:00");
  EXPECT_EQ(asked, 1'709'647'620);
  // The 999 ms are dropped rather than rounded up, so the clock still reads 15:37:00.
  EXPECT_EQ(logTime(localTime(system_clock::time_point{1'709'647'620s + 999ms}, fixed)), "2024/03/05 15:37:00");
  EXPECT_EQ(rfc3339Local(system_clock::time_point{1'709'647'620s + 500ms}, fixed), "2024-03-05T15:37:00.5+01:30");
  // Only the whole second is passed to the offset source; the .5 in the expected text still comes
  // from the time point.
  EXPECT_EQ(asked, 1'709'647'620);
}

// The suffix is Z for a zero offset and ±hh:mm otherwise, and a fraction is printed only when
// nonzero, without trailing zeros: 10 µs becomes .00001.
TEST(Civil, RFC3339AtOffset) {
  // 2026-12-16T06:01:02 UTC
  const system_clock::time_point t{1'797'400'862s};
  struct Case {
    std::chrono::nanoseconds frac;
    int64_t offset;
    const char* want;
  };
  const Case cases[] = {
      {0ns, 0, "2026-12-16T06:01:02Z"},
      {500ms, 3600, "2026-12-16T07:01:02.5+01:00"},
      {123456789ns, 19800, "2026-12-16T11:31:02.123456789+05:30"},
      {10us, -12600, "2026-12-16T02:31:02.00001-03:30"},
      {0ns, -86400 + 3600, "2026-12-15T07:01:02-23:00"},
      {0ns, 3600 + 59, "2026-12-16T07:02:01+01:00"},  // an offset's seconds move the clock, not the suffix
  };
  // Each fraction is cast to the clock's own duration before being added to the whole second.
  for (const Case& c : cases)
    EXPECT_EQ(rfc3339(t + std::chrono::duration_cast<system_clock::duration>(c.frac), c.offset), c.want);
  // Before 1970 the fraction still counts forward from the whole second below.
  EXPECT_EQ(rfc3339(system_clock::time_point{-1s + 250ms}, 0), "1969-12-31T23:59:59.25Z");
}

}  // namespace
}  // namespace fdsa
