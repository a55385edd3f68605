#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "base/civil.h"
#include "scan/stats.h"
#include "scan/topfiles.h"

namespace fdsa {
namespace {

// The counts of one key, which the test expects to be there.
const ExtCount& extAt(const Acc& acc, std::string_view key) {
  static const ExtCount none;
  const ExtCount* c = acc.findExt(key);
  if (!c) ADD_FAILURE() << "no " << key;
  return c ? *c : none;
}

TEST(ExtOf, KeysOfNames) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"README", ""},
      {".gitignore", ""},
      {"name.", ""},
      {"Photo.JPG", ".jpg"},
      {"archive.tar.gz", ".gz"},
      {"x.abcdefghijk", ".abcdefghijk"},   // 12 bytes with the dot
      {"x.abcdefghijkl", ""},              // 13 bytes
      {"x.a b", ""},
      {"Ünïcode.ÄÖÜ", ".äöü"},
      {"bad.\xff\xfe", ".\xff\xfe"},      // invalid bytes pass through unchanged
      {"libfoo.so.13", ".so"},             // a shared library with its version
      {"libbar.so.1.2.3", ".so"},
      {"libbaz.so", ".so"},
      {"notes.so.v1", ".v1"},
      {"report.2024", ".2024"},
      {"so.13", ".13"},
  };
  for (const auto& c : cases) EXPECT_EQ(extOf(c.name), c.key) << c.name;
}

TEST(Acc, CountsByKeyAndAge) {
  const int64_t now = 1'700'000'000, day = 86400;
  Acc acc;
  acc.addFile("PAGEFILE.SYS", 100, 104, now, now);
  acc.addFile("driver.sys", 10, 12, now - 29 * day - 23 * 3600, now);  // under 30 days
  acc.addFile("a.sys", 30, 32, now - 30 * day, now);                   // exactly 30 days
  acc.addFile("old.txt", 7, 8, now - 1825 * day, now);                 // over 5 years
  acc.addFile("zero.txt", 1, 4, 0, now);                               // unknown time
  acc.addFile("future.txt", 2, 4, now + 10 * day, now);

  ASSERT_NE(acc.findExt("pagefile.sys"), nullptr);
  const ExtCount& sys = extAt(acc, ".sys");
  EXPECT_EQ(sys.Files, 2);
  EXPECT_EQ(sys.Size, 40);
  EXPECT_EQ(sys.Largest, 30);
  // Ages by category: the driver and a.sys, and the two dated .txt files
  const auto& sysAge = acc.catAge[sys.code];
  EXPECT_EQ(sysAge[0].files, 1);
  EXPECT_EQ(sysAge[1].files, 1);
  EXPECT_EQ(acc.catAge[extAt(acc, ".txt").code][4].files, 2);
  EXPECT_EQ(acc.catAge[extAt(acc, "pagefile.sys").code][0].size, 100);
  EXPECT_EQ(acc.age[0].files, 3);  // pagefile, driver, future
  EXPECT_EQ(acc.age[0].size, 112);

  Acc other;
  other.addFile("b.SYS", 50, 52, now, now);
  // Keys new to acc keep their categories, in the packed table and outside it (whole names).
  other.addFile("photo.JPG", 5, 8, now, now);
  other.addFile("HIBERFIL.SYS", 6, 8, now, now);
  other.addOwner("S-1-22-1-0", 50, 52);
  acc.merge(std::move(other));
  EXPECT_EQ(extAt(acc, ".sys").Files, 3);
  EXPECT_EQ(extAt(acc, ".sys").Largest, 50);
  EXPECT_EQ(acc.catAge[sys.code][0].files, 2);
  EXPECT_EQ(acc.age[0].files, 6);
  EXPECT_EQ(extAt(acc, ".jpg").code, categoryCode("Images"));
  EXPECT_EQ(extAt(acc, "hiberfil.sys").code, categoryCode("Windows page & hibernation files"));
  EXPECT_EQ(acc.catAge[categoryCode("Images")][0].size, 5);
  EXPECT_EQ(acc.owners.at("S-1-22-1-0").Size, 50);
  EXPECT_EQ(acc.owners.at("S-1-22-1-0").SID, "S-1-22-1-0");
}

// Each name counts under the key extOf gives it (or its whole lower-case name for pagefile.sys
// and its kin), whichever path of addFile finds the key.
TEST(Acc, CountsEveryNameUnderItsKey) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"README", ""},
      {".bashrc", ""},
      {"name.", ""},
      {"a.", ""},
      {".", ""},
      {"x", ""},
      {"a.b.TXT", ".txt"},
      {"..Hidden.Md", ".md"},
      {"x.abcdefghijk", ".abcdefghijk"},     // 12 bytes with the dot
      {"x.ABCDEFGHIJK", ".abcdefghijk"},
      {"x.abcdefghijkl", ""},                // 13 bytes
      {"abcdefghijklmnopq", ""},             // no dot among many bytes
      {"x.a b", ""},
      {"x.A B", ""},
      {"日本語.JPG", ".jpg"},                 // bytes outside ASCII before the dot
      {"Ünïcode.ÄÖÜ", ".äöü"},               // and after it
      {"x.\xe2\x84\xaa" "B", ".kb"},         // KELVIN SIGN lowers to one byte
      {"x.\xe2\x84\xaa\xe2\x84\xaa\xe2\x84\xaa\xe2\x84\xaa\xe2\x84\xaa", ".kkkkk"},
      {"bad.\xff\xfe", ".\xff\xfe"},
      {"\xff.c", ".c"},
      {"PAGEFILE.SYS", "pagefile.sys"},
      {"Driver.SYS", ".sys"},
      {"x.@#~", ".@#~"},
      {"abcdef\xc3\x84", ""},
      {".abcdefg", ""},                      // eight bytes: a dot at the start
      {"abcdefg.", ""},
      {"1234.JPG", ".jpg"},
      {"abcdefgh.TXT", ".txt"},
      {"ab.DEFGHIJ", ".defghij"},            // the dot first of the last eight bytes
      {"ab.DEFGHIJK", ".defghijk"},          // and just before them
      {"a.b c.DOC", ".doc"},
      {"name.tar gz", ""},
      {"\xc3\x84\xc3\x84.Txt", ".txt"},
      {"abcdef.\xc3\x84x", ".\xc3\xa4x"},
      {"archive.@[Z`", ".@[z`"},            // the bytes next to A and Z stay
      {"libfoo.so.13", ".so"},              // a shared library with its version
      {"libX11.so.6.4.0", ".so"},
      {"report.2024", ".2024"},
  };
  const int64_t now = 1'700'000'000;
  Acc acc;
  std::map<std::string, int64_t> want;
  for (int round = 0; round < 2; ++round) {  // the second round meets every key again
    for (const auto& c : cases) {
      acc.addFile(c.name, 1, 1, now, now);
      ++want[c.key];
      if (round == 0 && std::string_view(c.key) != "pagefile.sys") {
        EXPECT_EQ(extOf(c.name), c.key) << c.name;
      }
    }
  }
  std::map<std::string, int64_t> got;
  acc.forEachExt([&](std::string_view k, const ExtCount& s) {
    got[std::string(k)] = s.Files;
    EXPECT_EQ(s.code, k.empty() ? 1 : categoryCode(extCategory(k))) << k;
  });
  EXPECT_EQ(got, want);
}

// More keys than the cache has places, met in turns, and copies that go on counting on their own.
TEST(Acc, ManyKeysAndCopies) {
  const int64_t now = 1'700'000'000;
  Acc acc;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 1000; ++i) acc.addFile("f." + std::to_string(i) + (i % 2 ? "X" : "x"), i, i, now, now);
  ASSERT_EQ(acc.extCount(), 1000u);
  acc.forEachExt([&](std::string_view k, const ExtCount& s) {
    EXPECT_EQ(s.Files, 3) << k;
    EXPECT_EQ(s.Size, 3 * std::stoll(std::string(k.substr(1)))) << k;
  });

  Acc copy = acc;
  copy.addFile("f.7x", 1, 1, now, now);
  Acc moved = std::move(copy);
  moved.addFile("f.7x", 1, 1, now, now);
  acc = moved;
  acc.addFile("f.7x", 1, 1, now, now);
  EXPECT_EQ(extAt(moved, ".7x").Files, 5);
  EXPECT_EQ(extAt(acc, ".7x").Files, 6);
}

TEST(AgeClass, Boundaries) {
  const int64_t now = 1'700'000'000, day = 86400;
  const int64_t min = std::numeric_limits<int64_t>::min(), max = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t modified;
    int want;
  } cases[] = {
      {now - 89 * day, 1},
      {now - 90 * day, 2},
      {now - 364 * day, 2},
      {now - 365 * day, 3},
      {now - 1824 * day, 3},
      {now - 1825 * day, 4},
      {now + 400 * day, 0},  // from the future
      {lastKnownTime, 0},
      {firstKnownTime, 4},
      // Unknown times, and times outside the known dates, are the oldest class.
      {0, 4},
      {lastKnownTime + 1, 4},
      {max, 4},
      {firstKnownTime - 1, 4},
      {min, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(ageClassOf(c.modified, now), c.want) << c.modified;
  EXPECT_EQ(ageClassOf(0, 0), 4);  // also when the clock itself stands at 0
}

TEST(TopFiles, KeepsTheLargestAndNeverEmptyFiles) {
  TopFiles top(3);
  int64_t sizes[] = {0, 7, 5, 5, 5, 9};
  int i = 0;
  for (int64_t s : sizes) {
    if (top.candidate(s)) top.add("f" + std::to_string(i), s, s, 0);
    ++i;
  }
  auto got = top.sorted();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].Size, 9);
  EXPECT_EQ(got[1].Size, 7);
  EXPECT_EQ(got[2].Size, 5);
  EXPECT_FALSE(top.candidate(5));  // the floor is 5 once full
  EXPECT_TRUE(top.candidate(6));

  TopFiles none(0);
  EXPECT_FALSE(none.candidate(1 << 30));

  TopFiles ties(4);  // equal sizes ordered by path bytes
  for (const char* p : {"b", "a", "B"}) ties.add(p, 10, 10, 0);
  auto t = ties.sorted();
  EXPECT_EQ(t[0].Path, "B");
  EXPECT_EQ(t[1].Path, "a");
  EXPECT_EQ(t[2].Path, "b");
}

TEST(CatStat, AverageSize) {
  EXPECT_EQ((CatStat{"x", 3, 10, 0, 0}).AverageSize(), 3);
  EXPECT_EQ((CatStat{"x", 0, 0, 0, 0}).AverageSize(), 0);
}

}  // namespace
}  // namespace fdsa
