#include "cli/shown.h"

#include <gtest/gtest.h>

#include <string>

namespace fdsa {
namespace {

TEST(Shown, ControlCharactersBecomeVisibleEscapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // printable UTF-8 stays
      {"C:\\Users\\x", "C:\\Users\\x"},                          // backslashes stay
      {"new\nline", "new\\nline"},
      {"tab\tcr\r", "tab\\tcr\\r"},
      {"\a\b\f\v", "\\a\\b\\f\\v"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\a"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b" "2J", "c1 \\u009b2J"},   // U+009B, the one-character CSI
      {"\xc2\xa0", "\xc2\xa0"},                // U+00A0 is no control
      {"bad\x9b\xff", "bad\\x9b\\xff"},        // bytes that are not UTF-8
      {"cut \xe2\x82", "cut \\xe2\\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace fdsa
