/*
 * Exercises the text helpers that every report uses: byte sizes scaled to binary units, integers
 * with thousands separators, quoting that escapes anything unprintable or not valid UTF-8, and the
 * range of dates the program treats as known. The tables cover both ends of int64 for each helper.
 * The last test also converts volume ticks counted from 1601 into Unix seconds, where zero stands
 * for an unknown time.
 */
#include "base/format.h"

#include "base/civil.h"
#include "base/ticks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace fdsa {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// One input and its expected text, shared by the size and integer tables.
struct FormatCase {
  int64_t n;
  const char* want;
};

// Values below 1024, negatives included, stay whole bytes; larger values are divided by the
// largest power of 1024 they reach and shown to one decimal. 1536 / 1024 gives 1.5 KB. The unit is
// picked before rounding, so 1048575 is 1023.999 KB, which rounds to 1024.0 KB rather than 1.0 MB.
TEST(FmtSize, Table) {
  const FormatCase cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {1023, "1023 B"},
      {-1, "-1 B"},
      {-5000, "-5000 B"},
      {kMin, "-9223372036854775808 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1075, "1.0 KB"},  // 1.0498 rounds down
      {1076, "1.1 KB"},  // 1.0508 rounds up
      {2304, "2.2 KB"},  // an exact tie 2.25 prints as printf rounds it
      {1048575, "1024.0 KB"},  // unit chosen before rounding
      {1048576, "1.0 MB"},
      {1073741823, "1024.0 MB"},
      {1073741824, "1.0 GB"},
      {int64_t{1} << 40, "1.0 TB"},
      {int64_t{1} << 50, "1.0 PB"},
      {int64_t{1} << 60, "1.0 EB"},
      {(int64_t{1} << 60) - 1, "1024.0 PB"},
      {kMax, "8.0 EB"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(fmtSize(c.n), c.want) << "n=" << c.n;
}

// Commas go every three digits counted from the right; negatives keep the sign ahead of the first
// group, and int64 min prints its full magnitude.
TEST(FmtInt, Table) {
  const FormatCase cases[] = {
      {0, "0"},
      {7, "7"},
      {100, "100"},
      {999, "999"},
      {1000, "1,000"},
      {12345, "12,345"},
      {999999, "999,999"},
      {1000000, "1,000,000"},
      {1048576, "1,048,576"},
      {-1, "-1"},
      {-999, "-999"},
      {-1000, "-1,000"},
      {-123456, "-123,456"},
      {kMax, "9,223,372,036,854,775,807"},
      {kMin, "-9,223,372,036,854,775,808"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(fmtInt(c.n), c.want) << "n=" << c.n;
}

TEST(FmtQuote, Table) {
  struct QCase {
    std::string in;
    const char* want;
  };
  const QCase cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(D:\Data)", R"("D:\\Data")"},
      {"a\tb\nc\r\a\b\f\v", R"("a\tb\nc\r\a\b\f\v")"},
      {std::string("\0\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // printable UTF-8 kept
      {"\xff", R"("\xff")"},                                          // invalid byte
      {"\xc3", R"("\xc3")"},                                          // truncated sequence
      {"\xc0\xaf", R"("\xc0\xaf")"},                                  // overlong form
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},                          // surrogate
      {"\xc2\x85", R"("\u0085")"},                                    // C1 control
      {"\xc2\xa0", R"("\u00a0")"},                                    // no-break space
      {"\xe2\x80\x8b", R"("\u200b")"},                                // zero-width space
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},                        // private use plane
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},                    // emoji kept
  };
  for (const QCase& c : cases) EXPECT_EQ(fmtQuote(c.in), c.want);
}

// Dates run from 1601 to 9999 (UTC); 0 and everything outside are unknown, also when the time
// comes from a volume's ticks.
TEST(KnownTime, RangeAndTicks) {
  struct Case {
    int64_t t;
    bool known;
  } cases[] = {
      {0, false},
      {1, true},
      {-1, true},
      {1'700'000'000, true},
      {firstKnownTime, true},       // 1601-01-01 00:00:00
      {firstKnownTime - 1, false},
      {lastKnownTime, true},        // 9999-12-31 23:59:59
      {lastKnownTime + 1, false},
      {kMin, false},
      {kMax, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(knownTime(c.t), c.known) << c.t;
    EXPECT_EQ(knownOrZero(c.t), c.known ? c.t : 0) << c.t;
  }
  // firstKnownTime is a whole day, so dividing it by 86400 lands exactly on 1 January 1601.
  EXPECT_EQ(civilFromDays(firstKnownTime / 86400).year, 1601);
  EXPECT_EQ(civilFromDays(lastKnownTime / 86400).year, 9999);
  EXPECT_EQ(civilFromDays(lastKnownTime / 86400 + 1).year, 10000);

  // unixSeconds drops any remainder below a second; results at or before 1970 and those past the
  // last known second all give 0.
  struct TickCase {
    int64_t ticks, unix;
  } ticks[] = {
      {0, 0},
      {-1, 0},
      {kMin, 0},
      {unixEpochIn1601Seconds * ticksPerSecond, 0},                        // 1970 itself is 0
      {(unixEpochIn1601Seconds + 1'700'000'000) * ticksPerSecond + 5, 1'700'000'000},
      {(unixEpochIn1601Seconds + lastKnownTime) * ticksPerSecond + 9'999'999, lastKnownTime},
      {(unixEpochIn1601Seconds + lastKnownTime + 1) * ticksPerSecond, 0},  // year 10000
      {kMax, 0},                                                           // year 30828
  };
  for (const TickCase& c : ticks) EXPECT_EQ(unixSeconds(c.ticks), c.unix) << c.ticks;
}

}  // namespace
}  // namespace fdsa
