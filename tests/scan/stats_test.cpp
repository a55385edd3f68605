#include <gtest/gtest.h>


#include "scan/stats.h"
#include "scan/topfiles.h"

namespace fdsa {
namespace {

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

  ASSERT_TRUE(acc.ext.contains("pagefile.sys"));
  const ExtStat& sys = acc.ext.at(".sys");
  EXPECT_EQ(sys.Files, 2);
  EXPECT_EQ(sys.Size, 40);
  EXPECT_EQ(sys.Largest, 30);
  EXPECT_EQ(sys.age[0].files, 1);
  EXPECT_EQ(sys.age[1].files, 1);
  EXPECT_EQ(acc.ext.at(".txt").age[4].files, 2);
  EXPECT_EQ(acc.age[0].files, 3);  // pagefile, driver, future
  EXPECT_EQ(acc.age[0].size, 112);

  Acc other;
  other.addFile("b.SYS", 50, 52, now, now);
  other.addOwner("S-1-22-1-0", 50, 52);
  acc.merge(other);
  EXPECT_EQ(acc.ext.at(".sys").Files, 3);
  EXPECT_EQ(acc.ext.at(".sys").Largest, 50);
  EXPECT_EQ(acc.ext.at(".sys").age[0].files, 2);
  EXPECT_EQ(acc.age[0].files, 4);
  EXPECT_EQ(acc.owners.at("S-1-22-1-0").Size, 50);
  EXPECT_EQ(acc.owners.at("S-1-22-1-0").SID, "S-1-22-1-0");
}

TEST(AgeClass, Boundaries) {
  const int64_t now = 1'700'000'000, day = 86400;
  EXPECT_EQ(ageClassOf(now - 89 * day, now), 1);
  EXPECT_EQ(ageClassOf(now - 90 * day, now), 2);
  EXPECT_EQ(ageClassOf(now - 364 * day, now), 2);
  EXPECT_EQ(ageClassOf(now - 365 * day, now), 3);
  EXPECT_EQ(ageClassOf(now - 1824 * day, now), 3);
  EXPECT_EQ(ageClassOf(now - 1825 * day, now), 4);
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
