/*
 * Builds small folder trees by hand in an arena and checks the tree model on them. finish rolls
 * sizes, allocations, file and folder counts and newest times up to each ancestor, orders children
 * by size and then by name bytes, and gives the same numbers when called again. Path joins names
 * below a root that keeps its own separator. normalizeRoot resolves relative names against the
 * current folder and rejects blank ones.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/os.h"
#include "scan/model.h"

namespace fdsa {
namespace {

struct TreeBuilder {
  Arena arena;
  Node* node(std::string_view name, int64_t ownSize = 0, int64_t newest = 0) {
    Node* n = arena.make<Node>();
    n->Name = arena.copy(name);
    n->OwnSize = ownSize;
    // Alloc is twice the size so its roll-up can be checked apart from Size: the root must reach 2
    // × 21 = 42.
    n->OwnAlloc = ownSize * 2;
    n->OwnFiles = ownSize > 0 ? 1 : 0;
    n->Newest = newest;
    return n;
  }
  void adopt(Node* parent, std::initializer_list<Node*> kids) {
    // The children array comes from the same arena as the nodes, so the span stays valid as long
    // as the builder.
    Node** arr = arena.array<Node*>(kids.size());
    size_t i = 0;
    for (Node* k : kids) {
      k->Parent = parent;
      arr[i++] = k;
    }
    parent->Children = {arr, kids.size()};
  }
};

TEST(NodeFinish, RollsUpCountsAndSortsChildren) {
  TreeBuilder b;
  Node* root = b.node("/r", 1, 100);
  Node* zeta = b.node("Zeta", 5, 50);
  Node* alpha = b.node("alpha", 5, 300);
  Node* big = b.node("big", 2);
  Node* d1 = b.node("d1", 8);
  Node* d2 = b.node("d2");
  Node* d3 = b.node("d3");
  b.adopt(root, {alpha, big, zeta});
  b.adopt(big, {d1, d2, d3});

  root->finish();
  EXPECT_EQ(root->Size, 1 + 5 + 5 + 2 + 8);
  EXPECT_EQ(root->Alloc, 2 * root->Size);
  EXPECT_EQ(root->Files, 5);
  EXPECT_EQ(root->Dirs, 6);
  EXPECT_EQ(big->Dirs, 3);
  EXPECT_EQ(root->Newest, 300);
  EXPECT_EQ(d2->Newest, 0);
  ASSERT_EQ(root->Children.size(), 3u);
  // big holds 2 bytes of its own plus 8 from d1, which makes 10 and puts it ahead of zeta and
  // alpha at 5 each.
  EXPECT_EQ(root->Children[0], big);   // 10 bytes
  EXPECT_EQ(root->Children[1], zeta);  // equal sizes: byte order puts Z before a
  EXPECT_EQ(root->Children[2], alpha);
  EXPECT_EQ(big->Children[0], d1);

  // A second finish must recompute the totals, not add the children on top again; Size stays 21
  // and does not become 42.
  root->finish();  // again: same numbers
  EXPECT_EQ(root->Size, 21);
  EXPECT_EQ(root->Dirs, 6);
  EXPECT_EQ(root->Files, 5);
}

TEST(NodeFinish, EmptyFolderAndDeepChainWithoutRecursion) {
  TreeBuilder b;
  Node* root = b.node("/r");
  root->finish();
  EXPECT_EQ(root->Size, 0);
  EXPECT_EQ(root->Dirs, 0);
  EXPECT_EQ(root->Newest, 0);

  // Deep enough to overflow the stack of a recursive walk.
  Node* parent = root;
  // Each of the 200000 folders holds one byte, so the root's Dirs and Size both come out equal to
  // depth.
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) {
    Node* c = b.node("a", 1);
    b.adopt(parent, {c});
    parent = c;
  }
  root->finish();
  EXPECT_EQ(root->Dirs, depth);
  EXPECT_EQ(root->Size, depth);
}

TEST(NodePath, JoinsNamesUnderTheRoot) {
  using fixtures::onWindows;
  const std::string top = onWindows ? "C:\\" : "/";
  const char sep = fixtures::sep;
  TreeBuilder b;
  Node* root = b.node(top);
  Node* usr = b.node("usr");
  Node* lib = b.node("lib");
  b.adopt(root, {usr});
  b.adopt(usr, {lib});
  // Children of a root ending in a separator get no second one: "/" plus "usr" gives "/usr".
  EXPECT_EQ(root->Path(), top);
  EXPECT_EQ(usr->Path(), top + "usr");
  EXPECT_EQ(lib->Path(), top + "usr" + sep + "lib");

  // A root keeps its name exactly, trailing separator included.
  const std::string dataName = onWindows ? "D:\\data\\" : "/data/";
  Node* data = b.node(dataName);
  Node* sub = b.node("x");
  b.adopt(data, {sub});
  EXPECT_EQ(data->Path(), dataName);
  EXPECT_EQ(sub->Path(), dataName + "x");
}

// The absolute forms of each platform are in platform_posix_test.cpp and platform_win32_test.cpp.
TEST(NormalizeRoot, RelativeNamesUnderTheCurrentFolder) {
  const std::filesystem::path here = std::filesystem::current_path();
  struct Case {
    std::string in, want;
  } cases[] = {
      {"rel/a", fixtures::utf8(here / "rel" / "a")},
      {"  rel/./b/../a  ", fixtures::utf8(here / "rel" / "a")},
      {".", fixtures::utf8(here)},
  };
  for (const auto& c : cases) {
    auto got = normalizeRoot(c.in);
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
  // Whitespace-only input counts as blank, since leading and trailing spaces are trimmed, as the
  // second case above shows.
  for (std::string blank : {"", "   ", "\t\n"}) {
    auto got = normalizeRoot(blank);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "no folder given");
  }
}

}  // namespace
}  // namespace fdsa
