// Name matching of the search: parts of names and patterns, folded as names are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/name_query.h"

namespace fdsa::app {
namespace {

TEST(NameQuery, PartsAndPatterns) {
  struct Case {
    std::string query, name;
    bool match;
  };
  const std::vector<Case> cases{
      {"", "anything", true},
      {"", "", true},
      {"iso", "Ubuntu.ISO", true},
      {"UBU", "ubuntu.iso", true},
      {"tu.x", "ubuntu.iso", false},
      {"*.iso", "ubuntu.iso", true},
      {"*.iso", "ubuntu.iso.part", false},
      {"*.iso*", "ubuntu.iso.part", true},
      {"ubuntu*", "ubuntu.iso", true},
      {"ubuntu*", "my ubuntu.iso", false},
      {"u*u*o", "ubuntu.iso", true},
      {"u*u*u*u", "ubuntu", false},
      {"a*a", "a", false},
      {"a*a", "aa", true},
      {"?", "x", true},
      {"?", "", false},
      {"?", "xy", false},
      {"??.txt", "ab.txt", true},
      {"*", "", true},
      {"***", "abc", true},
      {"*?*", "", false},
      {"a?c", "abc", true},
      {"a?c", "abcd", false},
      {"*b?d*", "abcde", true},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89.txt", true},     // é, É
      {"?t?.txt", "\xc3\x89t\xc3\xa9.txt", true},               // ? is one character, not one byte
      {"bad\xff", "BAD\xff.bin", true},                         // a byte that is no character
      {"bad\xfe", "bad\xff.bin", false},
      {"\xe2\x80\xae", "x\xe2\x80\xae" "cod.exe", true},       // bidi override, as itself
      {std::string("a\0*", 3), "ab", false},                   // no name holds a NUL
      {std::string("a*\0", 3), "a\xc3\xa9", false},
  };
  std::u32string scratch;
  for (const Case& c : cases) {
    EXPECT_EQ(NameQuery(c.query).matches(c.name, scratch), c.match) << c.query << " on " << c.name;
    EXPECT_EQ(NameQuery(c.query).matchesFolded(c.name, scratch), c.match) << c.query << " on " << c.name;
  }
}

// Matching on the bytes of a name gives what folding the whole name first gives, for queries of
// ASCII alone and others, on names with characters of several bytes, bytes that are no character
// and characters that fold into ASCII (the Kelvin sign into k).
TEST(NameQuery, TheWayOnBytesAgreesWithFolding) {
  const std::vector<std::string> names{
      "", "a", "Ubuntu.ISO", "plain_ascii_name_longer_than_sixteen.jpg", "\xe2\x84\xaa" "elvin.txt",
      "\xc3\x89t\xc3\xa9.JPG", "x\xffY.bin", "ab\xc3\xa9" "c", "\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe.jpg",
      "\xc4\xb0stanbul", "K", "12345678\xc3\xa9", "\xff", "abc\xe2\x80\xae" "gpj.exe",
      "Report 2019 FINAL (copy) of the quarterly report.DOCX", "0123456789abcdefKELVIN.TXT",
      "0123456789abcde\xc3\xa9kelvin.txt", "reporT", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxreport"};
  const std::vector<std::string> queries{
      "", "k", "kel", "KELVIN.TXT", "*.jpg", "?t?.jpg", "a?c", "ab?c", "ab??c", "a*c", "i", "ist*", "*y*",
      "y.b", "\xc3\xa9", "*\xc3\xa9*", "??", "?", "*", "x?y*", "*5678?", "12345678", "\xd1\x84*", "exe",
      "ubuntu.iso", "u*.?so", "*.JPG", "k*", "report", "quarterly report.docx", "of the quarterly report.",
      "fkelvin", "abcdefk", "0123456789abcdefkelvin.txt", "t", "@", "[", "`", "{"};
  std::u32string scratch;
  for (const auto& q : queries) {
    NameQuery query(q);
    for (const auto& name : names) {
      const bool folded = query.matchesFolded(name, scratch);
      query.useVectors(false);
      EXPECT_EQ(query.matches(name, scratch), folded) << q << " on " << name << " a word at a time";
      query.useVectors(true);
      EXPECT_EQ(query.matches(name, scratch), folded) << q << " on " << name;
      // A name it matches has every pair bit the query needs.
      if (folded) {
        EXPECT_EQ(NameQuery::pairBits(name, scratch) & query.pairs(), query.pairs()) << q << " on " << name;
      }
      if (name.size() < query.minBytes()) {
        EXPECT_FALSE(folded) << q << " on " << name;
      }
    }
  }
}

// The vector way reads 16 bytes at a time, past a name's end where that stays on its page: a name
// that ends at every place before a page's end, followed by bytes that would complete a match, is
// matched as folding it finds, both ways. The bytes around it repeat the query.
TEST(NameQuery, NamesEndingNearAPageEndMatchAsFoldingDoes) {
  constexpr size_t page = 4096;
  std::vector<char> buffer(3 * page);
  char* const pageEnd = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(buffer.data()) / page + 2) * page);
  const std::vector<std::string> names{"qu", "REPO", "a report", "Reporting.txt", "the quarterly REP",
                                       "x\xc3\xa9 rep", "repor", "eport"};
  const std::vector<std::string> queries{"report", "rep", "t", "r", "ort", "quarterly report", "\xc3\xa9 report"};
  std::u32string scratch;
  for (const auto& q : queries) {
    NameQuery query(q);
    for (const auto& name : names)
      for (size_t gap = 0; gap <= 20; ++gap) {
        for (char* p = pageEnd - 64; p < pageEnd + 64; ++p) *p = q[static_cast<size_t>(p - pageEnd + 64) % q.size()];
        char* at = pageEnd - gap - name.size();
        std::memcpy(at, name.data(), name.size());
        const std::string_view placed(at, name.size());
        const bool folded = query.matchesFolded(placed, scratch);
        for (bool vectors : {false, true}) {
          query.useVectors(vectors);
          EXPECT_EQ(query.matches(placed, scratch), folded) << q << " on " << name << ", " << gap << " bytes from a page's end";
        }
      }
  }
}

// Every letter folds, whichever place of the query it takes and however the name is written: a
// query beginning with a lower-case letter finds the upper-case name, and the other way round.
TEST(NameQuery, EveryLetterFoldsInEveryPlace) {
  std::u32string scratch;
  for (char lower = 'a'; lower <= 'z'; ++lower) {
    const char upper = static_cast<char>(lower - 32);
    const std::string low{lower, 'q'}, up{upper, 'Q'};
    // Each name holds the letter and q in one case or the other; the first two begin with them.
    for (const std::string& name : {up, low + "z", "0123456789" + up + ".TXT", "\xc3\x89" + up, "00" + low + "99"}) {
      const bool starts = name[0] == lower || name[0] == upper;
      for (const std::string& q : {low, up, std::string(1, lower), "*" + low + "*", low + "*", up + "?*"}) {
        const bool want = q.back() != '*' || q[0] == '*' || starts;
        EXPECT_EQ(NameQuery(q).matches(name, scratch), want && (q.find('?') == std::string::npos || name.size() > 2))
            << q << " on " << name;
        EXPECT_EQ(NameQuery(q).matchesFolded(name, scratch), want && (q.find('?') == std::string::npos || name.size() > 2))
            << q << " on " << name;
      }
    }
  }
}

// Many stars and a long name: each segment is placed once, leftmost, so this ends at once.
TEST(NameQuery, ManyStarsDoNotBacktrack) {
  std::string pattern;
  for (int i = 0; i < 120; ++i) pattern += "*a";
  pattern += "*b";
  const std::string name(250, 'a');
  std::u32string scratch;
  EXPECT_FALSE(NameQuery(pattern).matches(name, scratch));
  EXPECT_TRUE(NameQuery(pattern).matches(name + "b", scratch));
  EXPECT_TRUE(NameQuery(std::string(1000, '*')).matches(name, scratch));
}

}  // namespace
}  // namespace fdsa::app
