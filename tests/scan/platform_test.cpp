// The platform layer's behaviour that is the same on every platform. Each platform's own
// behaviour is in platform_posix_test.cpp and platform_win32_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/os.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/text.h"

namespace fdsa {
namespace {

TEST(LowerRune, UnicodeSimpleCase) {
  struct Case {
    char32_t in, want;
  } cases[] = {
      {U'A', U'a'}, {U'z', U'z'}, {U'1', U'1'}, {U'Ä', U'ä'}, {U'Ж', U'ж'}, {U'Σ', U'σ'},
      {U'\U00010400', U'\U00010428'},  // Deseret: beyond U+FFFF, two UTF-16 units on Windows
      {U'日', U'日'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(platform::lowerRune(c.in)), static_cast<uint32_t>(c.want))
        << static_cast<uint32_t>(c.in);
}

// Lower-casing keeps bytes that are not UTF-8; the lazy comparison orders as the lowered texts do.
TEST(LowerText, FoldsAndComparesAsTheLoweredTexts) {
  struct Case {
    std::string in, lower;
  } cases[] = {
      {"ABC def", "abc def"},
      {"\xC3\x84RGER", "\xC3\xA4rger"},
      {"\xF0\x90\x90\x80x", "\xF0\x90\x90\xA8x"},  // four bytes in, four out
      {"A\xFF\xC3Z", "a\xFF\xC3z"},              // bytes that are not UTF-8 stay
      {"\xE2\x82Q", "\xE2\x82q"},                // a cut-off sequence stays
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lowerText(c.in), c.lower) << c.in;
  const std::string texts[] = {"", "a", "A", "ab", "a b", "a/b", "B", "\xC3\x84", "\xC3\xA4", "\xC3\xA4x",
                               "\xFF", "\xC3", "z\xE2\x82", "Z\xE2\x82\xAC", "\xF0\x90\x90\x80"};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      const std::string la = lowerText(a), lb = lowerText(b);
      EXPECT_EQ(compareLower(a, b), la == lb ? 0 : la < lb ? -1 : 1) << a << " against " << b;
      EXPECT_EQ(lowerThenBytesLess(a, b), lowerThenBytesLess(la, a, lb, b)) << a << " against " << b;
    }
  }
}

TEST(JoinPath, OneSeparatorBetweenFolderAndName) {
  const std::string s(1, fixtures::sep);
  struct Case {
    std::string dir, name, want;
  } cases[] = {
      {"top", "name", "top" + s + "name"},
      {"top" + s, "name", "top" + s + "name"},
      {"", "name", s + "name"},
      {"top" + s + "a b", "\xc3\xa9", "top" + s + "a b" + s + "\xc3\xa9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::joinPath(c.dir, c.name), c.want) << c.dir;
    std::string appended = c.dir;
    platform::appendPath(appended, c.name);
    EXPECT_EQ(appended, c.want) << c.dir;
  }
}

TEST(FriendlyErr, TextsWithoutASystemCodeStayAsTheyAre) {
  EXPECT_EQ(platform::friendlyErr(Error("plain words")), "plain words");
  EXPECT_EQ(platform::friendlyErr(Error::wrap("context", Error("cause"))), "context: cause");
}

// Known answers (FIPS 180-2 examples), one shot and in pieces with the context reused.
TEST(Sha256, KnownDigests) {
  auto hex = [](const platform::Sha256Sum& sum) {
    std::string out;
    for (uint8_t b : sum) out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
    return out;
  };
  auto bytes = [](std::string_view s) { return std::as_bytes(std::span(s.data(), s.size())); };
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  auto one = platform::sha256Of(bytes("abc"));
  ASSERT_TRUE(one) << one.error().text;
  EXPECT_EQ(hex(*one), abc);
  auto empty = platform::sha256Of({});
  ASSERT_TRUE(empty) << empty.error().text;
  EXPECT_EQ(hex(*empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  platform::Sha256 h;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(h.begin());
    ASSERT_TRUE(h.update(bytes("ab")));
    ASSERT_TRUE(h.update(bytes("c")));
    auto pieces = h.finish();
    ASSERT_TRUE(pieces) << pieces.error().text;
    EXPECT_EQ(hex(*pieces), abc) << "round " << round;
  }
}

}  // namespace
}  // namespace fdsa
