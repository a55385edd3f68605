// The page's JSON strings replace bad bytes as the reports do: one U+FFFD per maximal invalid
// subsequence, so that a name shows the same on the page and in a saved report.
#include "app/json_out.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace fdsa::app {
namespace {

TEST(JsonOut, BadBytesAsTheReportsHaveThem) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string name, json;
  };
  const Case cases[] = {
      {"a\xE2\x82" "b", "\"a" + R + "b\""},
      {"\xF0\x9F\x98", "\"" + R + "\""},
      {"x\x80\xBFy", "\"x" + R + R + "y\""},
      {"caf\xC3\xA9 \"q\"\n", "\"caf\xC3\xA9 \\\"q\\\"\\n\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonString(c.name), c.json);
    EXPECT_EQ(jsonString(c.name), jsonString(validUTF8(c.name))) << "the same rule as validUTF8";
  }
}

}  // namespace
}  // namespace fdsa::app
