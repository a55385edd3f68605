// The one UTF-8 rule: well-formed characters pass, and each maximal invalid subsequence is one
// U+FFFD. Every decoder in the program reads text through nextUTF8.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace fdsa {
namespace {

TEST(UTF8, OneReplacementPerMaximalInvalidSubsequence) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string in, out;
  };
  const Case cases[] = {
      {"ascii", "plain.txt", "plain.txt"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation bytes", "a\x80\xBF" "b", "a" + R + R + "b"},
      {"cut-off three-byte sequence", "a\xE2\x82" "b", "a" + R + "b"},
      {"cut-off at the end", "a\xF0\x9F\x98", "a" + R},
      {"overlong two-byte form", "\xC0\xAF", R + R},
      {"overlong three-byte form", "\xE0\x80\xAF", R + R + R},
      {"surrogate", "\xED\xA0\x80", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"bytes never used", "\xF5\xFF", R + R},
      {"the Unicode standard's example",
       "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + R + R + R + "b" + R + "c" + R + R + "d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validUTF8(c.in), c.out) << c.what;
    // The same walk through nextUTF8 itself: lengths cover the input, replacements where invalid.
    std::string again;
    for (size_t i = 0; i < c.in.size();) {
      const UTF8Char u = nextUTF8(c.in, i);
      ASSERT_GE(u.len, 1u) << c.what;
      EXPECT_EQ(u.valid, u.c != replacementChar) << c.what;
      putUTF8(again, u.c);
      i += u.len;
    }
    EXPECT_EQ(again, c.out) << c.what;
  }
}

}  // namespace
}  // namespace fdsa
