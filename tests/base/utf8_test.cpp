// The one UTF-8 rule: well-formed characters pass; overlong forms, surrogates, code points past
// U+10FFFF and cut-off sequences do not, and each maximal invalid subsequence is one unit. Every
// reader of text in the program goes through nextUTF8.
#include "base/utf8.h"

#include "base/format.h"
#include "base/json_out.h"

#include <gtest/gtest.h>

#include <string>

namespace fdsa {
namespace {

// Odd byte sequences as each reader of names sees them: validUTF8 (reports, clipboard) gives one
// U+FFFD per maximal invalid subsequence, fmtQuote (console) one \xNN per byte of it, and JsonOut
// one U+FFFD (reports) or one \udcNN per byte (the page).
TEST(UTF8, OneRuleForEveryReader) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string in, replaced, quoted, page;
  };
  const Case cases[] = {
      {"ascii", "plain.txt", "plain.txt", R"("plain.txt")", R"("plain.txt")"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", R"("\U0010ffff")", "\"\xF4\x8F\xBF\xBF\""},
      {"lone continuation bytes", "a\x80\xBF" "b", "a" + R + R + "b", R"("a\x80\xbfb")", R"("a\udc80\udcbfb")"},
      {"cut-off three-byte sequence", "a\xE2\x82" "b", "a" + R + "b", R"("a\xe2\x82b")", R"("a\udce2\udc82b")"},
      {"cut-off at the end", "a\xF0\x9F\x98", "a" + R, R"("a\xf0\x9f\x98")", R"("a\udcf0\udc9f\udc98")"},
      {"lead byte at the end", "a\xC3", "a" + R, R"("a\xc3")", R"("a\udcc3")"},
      {"overlong two-byte form", "\xC0\xAF", R + R, R"("\xc0\xaf")", R"("\udcc0\udcaf")"},
      {"overlong three-byte form", "\xE0\x80\xAF", R + R + R, R"("\xe0\x80\xaf")", R"("\udce0\udc80\udcaf")"},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", R + R + R + R, R"("\xf0\x8f\xbf\xbf")",
       R"("\udcf0\udc8f\udcbf\udcbf")"},
      {"surrogate", "\xED\xA0\x80", R + R + R, R"("\xed\xa0\x80")", R"("\udced\udca0\udc80")"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R, R"("\xf4\x90\x80\x80")",
       R"("\udcf4\udc90\udc80\udc80")"},
      {"bytes never used", "\xF5\xFF", R + R, R"("\xf5\xff")", R"("\udcf5\udcff")"},
      {"DEL and a new line", "a\x7F\nb", "a\x7F\nb", R"("a\x7f\nb")", R"("a\u007f\nb")"},
      {"the Unicode standard's example",
       "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + R + R + R + "b" + R + "c" + R + R + "d", R"("a\xf1\x80\x80\xe1\x80\xc2b\x80c\x80\xbfd")",
       R"("a\udcf1\udc80\udc80\udce1\udc80\udcc2b\udc80c\udc80\udcbfd")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validUTF8(c.in), c.replaced) << c.what;
    EXPECT_EQ(jsonString(c.in), jsonString(c.replaced)) << c.what;
    EXPECT_EQ(fmtQuote(c.in), c.quoted) << c.what;
    EXPECT_EQ(jsonString(c.in, pageJson), c.page) << c.what;
    // The same walk through nextUTF8 itself: lengths cover the input, replacements where invalid.
    std::string again;
    for (size_t i = 0; i < c.in.size();) {
      const UTF8Char u = nextUTF8(c.in, i);
      ASSERT_GE(u.len, 1u) << c.what;
      EXPECT_EQ(u.valid, u.c != replacementChar) << c.what;
      putUTF8(again, u.c);
      i += u.len;
    }
    EXPECT_EQ(again, c.replaced) << c.what;
  }
}

}  // namespace
}  // namespace fdsa
