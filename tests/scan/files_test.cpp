// Kept files: a record per file in its folder, only when asked for, flagged as the folder rows are.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures/scan.h"
#include "fixtures/tree.h"
#include "base/arena.h"
#include "scan/files.h"
#include "scan/scan.h"

namespace fdsa {
namespace {

using fixtures::Tree;

using fixtures::scan;

// Every folder of the tree, parents before children.
std::vector<const Node*> folders(const Result& r) {
  // Breadth-first: the vector grows while it is read, so every folder is visited once and parents
  // come before children.
  std::vector<const Node*> out{r.Root};
  for (size_t i = 0; i < out.size(); ++i)
    for (const Node* c : out[i]->Children) out.push_back(c);
  return out;
}

// Returns the first folder with that name in that order, or nullptr, so a name shared by two
// folders gives only the upper one.
const Node* folder(const Result& r, std::string_view name) {
  for (const Node* n : folders(r))
    if (n->Name == name) return n;
  return nullptr;
}

// Folders inside folders on one stack: each placed sorted, its names side by side in the records'
// order each ended by a NUL, a pinned name still the very text it was handed out as.
TEST(KeptFiles, AStackPlacesEachFoldersNamesInARun) {
  Arena records, names;
  FileStack stack;
  // The outer folder's files go first; inner marks where the inner folder's files begin on the
  // same stack.
  stack.push("outer-small", 1, 1, 0, 0);
  stack.push("outer-BIG", 900, 900, 0, 0);
  const size_t inner = stack.size();
  stack.push("b", 5, 5, 0, 0);
  stack.push("linked", 7, 7, 0, fileHardLink);
  // pin fixes where "linked"'s name lives and hands that text out, so a second pin of the same
  // entry returns the same pointer.
  const std::string_view pinned = stack.pin(records, inner + 1);
  EXPECT_EQ(stack.pin(records, inner + 1).data(), pinned.data()) << "pinned once";
  stack.push("a", 5, 5, 0, 0);
  // place turns the entries from inner to the top into the inner folder's records and cuts the
  // stack back to inner, so the outer files are placed later from 0.
  const std::span<File> in = stack.place(records, names, inner);
  ASSERT_EQ(stack.size(), inner);
  stack.push("outer-last", 50, 50, 0, 0);
  const std::span<File> out = stack.place(records, names, 0);
  EXPECT_EQ(stack.size(), 0u);

  auto listed = [](std::span<File> files) {
    std::string run, got;
    for (const File& f : files) got += std::string(f.Name()) + "|", run += std::string(f.Name()) + '\0';
    return std::pair{got, run};
  };
  // Larger sizes come first and equal sizes go by name: linked 7, then a and b at 5; outside, 900,
  // then 50, then 1.
  EXPECT_EQ(listed(in).first, "linked|a|b|");
  EXPECT_EQ(listed(out).first, "outer-BIG|outer-last|outer-small|");
  EXPECT_EQ(in[0].Name().data(), pinned.data());
  EXPECT_EQ(in[0].flags, fileHardLink) << "a pinned name lies apart from the run";
  // The run starts where the first name in it does, one name before it.
  const char* run = in[1].Name().data() - (in[0].nameLen + 1);
  EXPECT_EQ(std::string(run, listed(in).second.size()), listed(in).second);
  EXPECT_EQ(in[1].flags & fileInRun, fileInRun);
  EXPECT_EQ(std::string(out[0].Name().data(), listed(out).second.size()), listed(out).second);
}

// Without KeepFiles the scan keeps no records and reports FilesKept as false.
TEST(KeptFiles, NoneUnlessAsked) {
  Tree t;
  t.file("a/one.txt", 10);
  t.file("two.txt", 20);
  Result r = scan(t.root(), {});
  EXPECT_FALSE(r.FilesKept);
  for (const Node* n : folders(r)) EXPECT_TRUE(n->FileRecs.empty()) << n->Name;
}

// three and two.mp4 share 3000 bytes and sort by name, and one.txt at 10 comes last. a's records
// add up to 6010 bytes and 3 files, because deep.iso belongs to a/b.
TEST(KeptFiles, EveryFileInItsFolderLargestFirstAddingUpToTheFolder) {
  Tree t;
  t.file("a/one.txt", 10, 1500000000);
  t.file("a/two.mp4", 3000, 1600000000);
  t.file("a/three", 3000, 1700000000);
  t.file("a/b/deep.iso", 1, 1400000000);
  t.file("top.bin", 20);
  Options o;
  o.KeepFiles = true;
  Result r = scan(t.root(), o);
  EXPECT_TRUE(r.FilesKept);
  const Node* a = folder(r, "a");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->FileRecs.size(), 3u);
  EXPECT_EQ(a->FileRecs[0].Name(), "three");  // equal sizes by name
  EXPECT_EQ(a->FileRecs[1].Name(), "two.mp4");
  EXPECT_EQ(a->FileRecs[2].Name(), "one.txt");
  EXPECT_EQ(a->FileRecs[1].Modified, 1600000000);
  EXPECT_EQ(categoryName(a->FileRecs[0].category), "No extension");
  EXPECT_EQ(categoryName(a->FileRecs[1].category), "Videos");
  EXPECT_EQ(categoryName(a->FileRecs[2].category), "Documents");
  // In every folder the counted records add up to its own size and own file count, and they follow
  // fileOrder.
  for (const Node* n : folders(r)) {
    int64_t size = 0, files = 0;
    for (const File& f : n->FileRecs)
      if (f.counted()) size += f.Size, ++files;
    EXPECT_EQ(size, n->OwnSize) << n->Name;
    EXPECT_EQ(files, n->OwnFiles) << n->Name;
    EXPECT_TRUE(std::is_sorted(n->FileRecs.begin(), n->FileRecs.end(), fileOrder)) << n->Name;
  }
}

// Whichever worker meets a name first, the name counted is the one in the folder whose path sorts
// first, and its record alone is unflagged.
TEST(KeptFiles, HardLinksFlaggedWhereTheyAreNotCounted) {
  // Each of the 12 files has five names, in m, a, z, k/deeper and b. With 8 workers the order they
  // are met varies, but "a" sorts first, so only its records count: 12 own files there and 0
  // elsewhere.
  Tree t;
  constexpr int files = 12;
  const std::vector<std::string> homes{"m", "a", "z", "k/deeper", "b"};
  for (int i = 0; i < files; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    t.file("m/" + name, 100 + i);
    for (size_t h = 1; h < homes.size(); ++h)
      if (!t.link("m/" + name, homes[h] + "/" + name)) GTEST_SKIP() << "no hard links here";
  }
  Options o;
  o.KeepFiles = true;
  o.Workers = 8;
  Result r = scan(t.root(), o);
  // A file system left unchecked singles out no counted name, so there is nothing to compare.
  if (!r.HardLinkCheck) GTEST_SKIP() << "this file system is not checked for hard links";
  for (const std::string& home : homes) {
    // Folders are looked up by their last name, so k/deeper is found as "deeper".
    const Node* n = folder(r, home.substr(home.rfind('/') + 1));
    ASSERT_TRUE(n) << home;
    ASSERT_EQ(n->FileRecs.size(), static_cast<size_t>(files)) << home;
    for (const File& f : n->FileRecs) EXPECT_EQ(f.counted(), home == "a") << home << "/" << f.Name();
    EXPECT_EQ(n->OwnFiles, home == "a" ? files : 0) << home;
  }
}

TEST(KeptFiles, SymbolicLinksAreKeptFlagged) {
  Tree t;
  t.file("a/real.txt", 50);
  if (!t.symlink("real.txt", "a/alias.txt")) GTEST_SKIP() << "no symbolic links here";
  Options o;
  o.KeepFiles = true;
  Result r = scan(t.root(), o);
  const Node* a = folder(r, "a");
  ASSERT_TRUE(a);
  // Both names are kept; the link is flagged fileLink and left out of the own file count of 1.
  ASSERT_EQ(a->FileRecs.size(), 2u);
  const auto alias = std::find_if(a->FileRecs.begin(), a->FileRecs.end(),
                                  [](const File& f) { return f.Name() == "alias.txt"; });
  ASSERT_NE(alias, a->FileRecs.end());
  EXPECT_TRUE(alias->flags & fileLink);
  EXPECT_EQ(a->OwnFiles, 1);
}

TEST(KeptFiles, OwnersByNumber) {
  Tree t;
  t.file("x.txt", 5);
  Options o;
  o.KeepFiles = true;
  o.Owners = true;
  Result r = scan(t.root(), o);
  ASSERT_EQ(r.Root->FileRecs.size(), 1u);
  // owner indexes FileOwners. It must be non-zero and in range, and with one owner listed it must
  // equal that owner's id.
  const uint32_t owner = r.Root->FileRecs[0].owner;
  ASSERT_GT(owner, 0u);
  ASSERT_LT(owner, r.FileOwners.size());
  ASSERT_EQ(r.Owners.size(), 1u);
  EXPECT_EQ(r.FileOwners[owner], r.Owners[0].Owner);
}

}  // namespace
}  // namespace fdsa
