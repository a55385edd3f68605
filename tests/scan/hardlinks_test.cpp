#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "base/arena.h"
#include "scan/files.h"
#include "scan/hardlinks.h"

namespace fdsa {
namespace {

constexpr int64_t fileSize = 100, fileAlloc = 4096;

// Folders /r/b, /r/A, /r/C and /r/a: lower-cased, /r/a (A) sorts before /r/b before /r/c, and
// /r/A before /r/a by bytes.
enum Folder { b, A, C, a, folderCount };

struct Sighting {
  Folder folder;
  FileKey key;
};

struct LinkCase {
  const char* name;
  std::vector<Sighting> sightings;  // in the order the walkers meet the names
  std::array<int64_t, folderCount> files;  // OwnFiles after apply()
  int64_t hardLinks;
};

TEST(LinkSet, CreditsTheFolderThatSortsFirst) {
  constexpr FileKey one{1, 7}, other{2, 7};
  const LinkCase cases[] = {
      {"later-sorting folder first: transfer", {{b, one}, {A, one}}, {0, 1, 0, 0}, 1},
      {"first-sorting folder first: no transfer", {{A, one}, {b, one}}, {0, 1, 0, 0}, 1},
      {"chain C, b, A nets out in A", {{C, one}, {b, one}, {A, one}}, {0, 1, 0, 0}, 2},
      {"chain C, A, b", {{C, one}, {A, one}, {b, one}}, {0, 1, 0, 0}, 2},
      {"two names in one folder", {{b, one}, {b, one}}, {1, 0, 0, 0}, 1},
      {"same ID on another device is another file", {{b, one}, {A, other}}, {1, 1, 0, 0}, 0},
      {"names equal but for case: bytes decide", {{a, one}, {A, one}}, {0, 1, 0, 0}, 1},
      {"no device: the sequence number is not part of the ID",
       {{b, {0, 0x0001000000000009}}, {A, {0, 0x0002000000000009}}},
       {0, 1, 0, 0},
       1},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Node root;
    root.Name = "/r";
    std::array<Node, folderCount> dirs;
    const char* names[folderCount] = {"b", "A", "C", "a"};
    for (int i = 0; i < folderCount; ++i) {
      dirs[i].Name = names[i];
      dirs[i].Parent = &root;
    }
    LinkSet set;
    int64_t links = 0;
    for (const Sighting& s : c.sightings) {
      Node& n = dirs[s.folder];
      if (set.add(s.key, &n, fileSize, fileAlloc)) {  // what the walker does with the answer
        n.OwnFiles += 1;
        n.OwnSize += fileSize;
        n.OwnAlloc += fileAlloc;
      } else {
        ++links;
      }
    }
    set.apply();
    set.apply();  // the list is emptied: nothing moves twice
    EXPECT_EQ(links, c.hardLinks);
    for (int i = 0; i < folderCount; ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(dirs[i].OwnFiles, c.files[i]);
      EXPECT_EQ(dirs[i].OwnSize, c.files[i] * fileSize);
      EXPECT_EQ(dirs[i].OwnAlloc, c.files[i] * fileAlloc);
    }
  }
}

// Each folder's names are met on a thread of their own, so a file's count moves between folders
// in any order the threads make. The kept record that ends counted must be the one in the folder
// whose count it is, however the moves were recorded.
TEST(LinkSet, KeptRecordsEndCountedWhereTheCountEnds) {
  constexpr int keys = 4000;
  const char* names[] = {"m", "z", "k", "b", "a"};  // "a" sorts first
  Arena arena;
  Node root;
  root.Name = "/r";
  std::vector<Node> dirs(std::size(names));
  for (size_t d = 0; d < dirs.size(); ++d) {
    dirs[d].Name = names[d];
    dirs[d].Parent = &root;
    FolderFiles files;
    for (int k = 0; k < keys; ++k) files.add(arena, "f" + std::to_string(k), fileSize, fileAlloc, 0, 0);
    dirs[d].FileRecs = files.place(arena);
  }
  LinkSet set;
  std::vector<std::jthread> threads;
  for (Node& n : dirs)
    threads.emplace_back([&set, &n] {
      for (File& f : n.FileRecs) {
        const uint64_t id = std::stoull(std::string(f.Name().substr(1)));
        if (set.add(FileKey{1, id + 1}, &n, fileSize, fileAlloc, f.Name()))
          n.OwnFiles += 1;
        else
          f.flags |= fileHardLink;  // what the walker does with a name met later
      }
    });
  threads.clear();
  set.apply();
  for (const Node& n : dirs) {
    const bool first = n.Name == "a";
    EXPECT_EQ(n.OwnFiles, first ? keys : 0) << n.Name;
    int counted = 0;
    for (const File& f : n.FileRecs) counted += f.counted();
    EXPECT_EQ(counted, first ? keys : 0) << n.Name;
  }
}

// Within one folder the name that sorts first in byte order counts, whichever a walker met first,
// and a source that knows every name at once picks the same name.
TEST(LinkSet, InOneFolderTheFirstNameCounts) {
  Arena arena;
  Node root, d, e;
  root.Name = "/r";
  d.Name = "d", d.Parent = &root;
  e.Name = "e", e.Parent = &root;
  FolderFiles files;
  for (const char* n : {"z", "m", "q"}) files.add(arena, n, fileSize, fileAlloc, 0, 0);
  d.FileRecs = files.place(arena);  // largest first, then by name: m, q, z
  LinkSet set;
  for (const char* n : {"z", "q", "m"}) {
    File* f = nullptr;
    for (File& x : d.FileRecs)
      if (x.Name() == n) f = &x;
    if (set.add(FileKey{1, 5}, &d, fileSize, fileAlloc, f->Name()))
      d.OwnFiles += 1;
    else
      f->flags |= fileHardLink;
  }
  set.apply();
  EXPECT_EQ(d.OwnFiles, 1);
  std::string counted;
  for (const File& f : d.FileRecs)
    if (f.counted()) counted += f.Name();
  EXPECT_EQ(counted, "m");

  const NamePlace names[] = {{&e, "b"}, {&d, "z"}, {&d, "m"}, {&e, "a"}};
  EXPECT_EQ(countedName(names), 2u) << "d/m: the folder first, then the name";
  EXPECT_EQ(countedName(std::span(names).last(1)), 0u);
}

// The owner order compares only the paths below the nearest common folder; it must agree with
// the order of the whole paths, where " " sorts before "/" and a folder before what it holds.
TEST(LinkSet, PathOrderIsTheWholePathsOrder) {
  struct Spec {
    const char* name;
    int parent;  // index into the folders made before it; -1 for the root
  };
  const Spec specs[] = {
      {"/", -1},  {"r", 0},     {"a", 1},     {"a b", 1},  {"A", 1},   {"\xC3\xA9", 1}, {"\xC3\x89", 1},
      {"\xFF", 1}, {"x", 2},    {"X y", 2},   {"x", 3},    {"x", 4},   {"deep", 8},       {"Deep", 10},
      {"a", 0},   {"b\xE2\x82", 14}, {"b", 14},
      // KELVIN SIGN lowers to one byte: the lowered names are shorter than their bytes
      {"\xE2\x84\xAA", 1}, {"kz", 1}, {"k", 17}, {"\xE2\x84\xAA", 18},
  };
  std::vector<Node> nodes(std::size(specs));
  for (size_t i = 0; i < nodes.size(); ++i) {
    nodes[i].Name = specs[i].name;
    nodes[i].Parent = specs[i].parent < 0 ? nullptr : &nodes[static_cast<size_t>(specs[i].parent)];
  }
  // Once as other sources build trees, once with the walk's groups (each folder's folder in
  // the root), which let folders of different groups skip the climb to their common folder.
  for (bool grouped : {false, true}) {
    for (Node& n : nodes)
      n.group = !grouped || !n.Parent ? nullptr : !n.Parent->Parent ? &n : n.Parent->group;
    for (const Node& x : nodes) {
      for (const Node& y : nodes) {
        const std::string px = x.Path(), py = y.Path();
        EXPECT_EQ(LinkSet::pathLess(&x, &y), lowerThenBytesLess(lowerText(px), px, lowerText(py), py))
            << px << " against " << py << (grouped ? ", grouped" : "");
      }
    }
  }
}

}  // namespace
}  // namespace fdsa
