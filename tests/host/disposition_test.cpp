// The file name of a download as the browser is told it.
#include <gtest/gtest.h>

#include "host/bridge/disposition.h"

namespace fdsa::host {
namespace {

// Folder separators, characters that file systems refuse and control characters each become one
// underscore, leading and trailing dots and blanks are dropped, and a name with nothing left
// becomes "download".
TEST(Disposition, SafeFileNames) {
  const struct {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"plain", "report.csv", "report.csv"},
      {"folder parts", "../etc/passwd", "_etc_passwd"},
      {"windows parts", "C:\\x\\y.csv", "C__x_y.csv"},
      {"refused by file systems", "a<b>c:d\"e|f?g*h.csv", "a_b_c_d_e_f_g_h.csv"},
      {"controls", std::string("a\r\nb\0c\x7f.csv", 11), "a__b_c_.csv"},
      {"leading dots and blanks", " ..hidden.csv", "hidden.csv"},
      {"trailing dots and blanks", "name.csv. . ", "name.csv"},
      {"nothing left", " . ", "download"},
      {"empty", "", "download"},
      {"letters beyond ASCII", "Bücher – 東京.csv", "Bücher – 東京.csv"},
      {"invalid UTF-8", "a\xff" "b.csv", "a\xef\xbf\xbd" "b.csv"},
      {"right-to-left override", "txt\xe2\x80\xae.exe", "txt_.exe"},
      {"C1 control", "a\xc2\x85" "b", "a_b"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeFileName(c.in), c.want) << c.name;
}

// The quoted filename holds the cleaned name with one underscore per non-ASCII character, so four
// UTF-8 bytes give a single "_"; filename* percent-encodes the UTF-8 of the same cleaned name,
// such as blanks as %20 and "=" as %3D, while ";" and "," stay unescaped inside the quotes.
TEST(Disposition, HeaderGivesAnASCIINameAndTheUTF8Name) {
  const struct {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"plain", "report.csv", "attachment; filename=\"report.csv\"; filename*=UTF-8''report.csv"},
      {"blanks and quotes", "my \"scan\".csv",
       "attachment; filename=\"my _scan_.csv\"; filename*=UTF-8''my%20_scan_.csv"},
      {"percent", "100%.csv", "attachment; filename=\"100_.csv\"; filename*=UTF-8''100%25.csv"},
      {"beyond ASCII", "Bücher.csv", "attachment; filename=\"B_cher.csv\"; filename*=UTF-8''B%C3%BCcher.csv"},
      {"four-byte character", "\xf0\x9f\x93\x81.html",
       "attachment; filename=\"_.html\"; filename*=UTF-8''%F0%9F%93%81.html"},
      {"header injection", "a.csv\r\nSet-Cookie: x=1",
       "attachment; filename=\"a.csv__Set-Cookie_ x=1\"; filename*=UTF-8''a.csv__Set-Cookie_%20x%3D1"},
      {"semicolons and commas", "a;b,c.csv", "attachment; filename=\"a;b,c.csv\"; filename*=UTF-8''a%3Bb%2Cc.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(attachmentHeader(c.in), c.want) << c.name;
}

}  // namespace
}  // namespace fdsa::host
