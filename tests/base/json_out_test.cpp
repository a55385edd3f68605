// The one JSON writer: bad bytes replaced as Unicode recommends (one U+FFFD per maximal invalid
// subsequence, as every other writer does), escapes, the indented layout, and the styles.
#include "base/json_out.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "base/utf8.h"

namespace fdsa {
namespace {

TEST(JsonOut, Strings) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string in, plain, html, bytes;
  };
  const Case cases[] = {
      {"a\xE2\x82" "b", "\"a" + R + "b\"", "\"a" + R + "b\"", "\"a\xE2\x82" "b\""},
      {"\xF0\x9F\x98", "\"" + R + "\"", "\"" + R + "\"", "\"\xF0\x9F\x98\""},
      {"x\x80\xBFy", "\"x" + R + R + "y\"", "\"x" + R + R + "y\"", "\"x\x80\xBFy\""},
      {"caf\xC3\xA9 \"q\"\n", "\"caf\xC3\xA9 \\\"q\\\"\\n\"", "\"caf\xC3\xA9 \\\"q\\\"\\n\"",
       "\"caf\xC3\xA9 \\\"q\\\"\\n\""},
      // Every control character escaped, DEL too, as the terminal disk-usage tools expect.
      {"\b\f\r\t\\\x01\x1f\x7f", "\"\\b\\f\\r\\t\\\\\\u0001\\u001f\\u007f\"",
       "\"\\b\\f\\r\\t\\\\\\u0001\\u001f\\u007f\"", "\"\\b\\f\\r\\t\\\\\\u0001\\u001f\\u007f\""},
      {"<a&b>\xE2\x80\xA8\xE2\x80\xA9", "\"<a&b>\xE2\x80\xA8\xE2\x80\xA9\"",
       "\"\\u003ca\\u0026b\\u003e\\u2028\\u2029\"", "\"<a&b>\xE2\x80\xA8\xE2\x80\xA9\""},
      {std::string("a\0b", 3), "\"a\\u0000b\"", "\"a\\u0000b\"", "\"a\\u0000b\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonString(c.in), c.plain);
    EXPECT_EQ(jsonString(c.in), jsonString(validUTF8(c.in))) << "the same rule as validUTF8";
    EXPECT_EQ(jsonString(c.in, {.htmlSafe = true}), c.html);
    EXPECT_EQ(jsonString(c.in, {.keepBytes = true}), c.bytes);
  }
}

// The page's JSON: each byte that is not UTF-8 as a lone \udcXX, and back; pairs, other escapes
// and text outside strings stay as they are.
TEST(JsonOut, PageBytesRoundTrip) {
  struct Case {
    std::string in, page;
  };
  const Case cases[] = {
      {"/tmp/caf\xFF", "\"/tmp/caf\\udcff\""},
      {"a\xE2\x82" "b\xC3\xA9", "\"a\\udce2\\udc82b\xC3\xA9\""},
      {"\xED\xB3\xBF", "\"\\udced\\udcb3\\udcbf\""},  // an encoded surrogate is three bytes
      {"\xF0\x9F\x98\x80 \"q\"", "\"\xF0\x9F\x98\x80 \\\"q\\\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonString(c.in, pageJson), c.page);
    EXPECT_EQ(unescapeBytes(c.page), jsonString(c.in, {.keepBytes = true})) << "the bytes again";
  }
  const std::pair<std::string, std::string> reads[] = {
      {R"(["\udcff", 1])", "[\"\xFF\", 1]"},
      {R"(["\uDCFF\udc7f"])", "[\"\xFF\\udc7f\"]"},        // below \udc80 is no byte of ours
      {R"(["\ud83d\udc80"])", R"(["\ud83d\udc80"])"},      // a pair is a character
      {R"(["\\udcff"])", R"(["\\udcff"])"},                // an escaped backslash
      {R"(["\u00e9", "\"\udc80"])", "[\"\\u00e9\", \"\\\"\x80\"]"},
      {R"(["\udc)", R"(["\udc)"},                           // cut short
      {R"({"\udcff": 1})", "{\"\xFF\": 1}"},
  };
  for (const auto& [in, want] : reads) EXPECT_EQ(unescapeBytes(in), want) << in;
}

// Writes the same document in both layouts.
std::string sample(JsonStyle style) {
  std::string out;
  JsonOut w(out, style);
  w.beginObject();
  w.s("Name", "x");
  w.i("Big", std::numeric_limits<uint64_t>::max());
  w.i("Low", std::numeric_limits<int64_t>::min());
  w.i("Small", uint16_t{7});
  w.b("On", true);
  w.key("None"), w.null();
  w.key("Empty"), w.beginArray(), w.endArray();
  w.key("Bare"), w.beginObject(), w.endObject();
  w.key("List");
  w.beginArray();
  w.num(1);
  w.beginObject();
  w.i("A", 2);
  w.key("B"), w.raw("[3]");
  w.endObject();
  w.endArray();
  w.endObject();
  return out;
}

TEST(JsonOut, Layouts) {
  EXPECT_EQ(sample({}),
            R"({"Name":"x","Big":18446744073709551615,"Low":-9223372036854775808,"Small":7,"On":true,)"
            R"("None":null,"Empty":[],"Bare":{},"List":[1,{"A":2,"B":[3]}]})");
  // Two spaces a level, "key": value, empty lists on their line.
  EXPECT_EQ(sample({.indent = true}), R"({
  "Name": "x",
  "Big": 18446744073709551615,
  "Low": -9223372036854775808,
  "Small": 7,
  "On": true,
  "None": null,
  "Empty": [],
  "Bare": {},
  "List": [
    1,
    {
      "A": 2,
      "B": [3]
    }
  ]
})");
}

}  // namespace
}  // namespace fdsa
