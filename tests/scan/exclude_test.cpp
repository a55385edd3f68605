/*
 * Tests compiled exclusion patterns in three ways. A helper replays the walk's folder-by-folder
 * matching on single paths, and tables check globs, anchors, folder-only patterns, "**", case
 * folding and the error text for bad patterns. A real scan of a small tree then checks the counts
 * and the mark the export writes. Patterns come from Exclusions::compile, which takes the list and
 * whether case is folded; a failed compile carries an error text. The helper enters each folder on
 * the path into one Scope before it matches the next name, which is the order the walk keeps.
 */
#include "scan/exclude.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/scan.h"
#include "fixtures/tree.h"
#include "scan/scanfile/export.h"

namespace fdsa {
namespace {

// Whether `path` (below the scanned folder, '/' between names) is left out as the walk leaves it
// out: a folder on the way that a pattern matches is not read, so nothing below it is asked.
bool excluded(const Exclusions& ex, const std::string& path, bool isDir) {
  // One Scope is carried down the path, and enter is called for each folder before its entry is
  // asked about, so anchored and multi-part patterns see how deep the name lies.
  Exclusions::Scope scope;
  std::string folder;
  for (size_t start = 0;;) {
    const size_t slash = path.find('/', start);
    const bool last = slash == std::string::npos;
    const std::string name = path.substr(start, last ? std::string::npos : slash - start);
    ex.enter(folder, '/', scope);
    // Names before the last are always asked about as folders, and a non-negative result counts as
    // a match. For "web/node_modules/x/index.js" with "node_modules", the second part matches and
    // "x" and "index.js" are never asked about.
    if (ex.match(scope, name, last ? isDir : true) >= 0) return true;
    if (last) return false;
    // folder grows "" → "web" → "web/node_modules", with no leading slash.
    folder += (folder.empty() ? "" : "/") + name;
    start = slash + 1;
  }
}

struct PathCase {
  std::vector<std::string> patterns;
  bool fold;
  std::string path;
  bool isDir;
  bool want;
};

TEST(Exclusions, PatternsAgainstPaths) {
  // The named booleans let each row read as pattern, case, path, kind and wanted answer.
  const bool exact = false, folded = true, dir = true, file = false;
  const PathCase cases[] = {
      // A name matches at any depth, folders and files alike, and takes what lies below it.
      {{"node_modules"}, exact, "node_modules", dir, true},
      {{"node_modules"}, exact, "web/app/node_modules", dir, true},
      {{"node_modules"}, exact, "web/node_modules/x/index.js", file, true},
      {{"node_modules"}, exact, "node_modules", file, true},
      {{"node_modules"}, exact, "node_modules2", dir, false},
      {{"node_modules"}, exact, "my_node_modules", dir, false},
      // Globs in one name: "*.ext" by suffix, "?" one character, classes, escapes.
      {{"*.iso"}, exact, "a/b/disk.iso", file, true},
      {{"*.iso"}, exact, "disk.iso.part", file, false},
      {{"*.iso"}, exact, ".iso", file, true},
      {{"*.iso"}, exact, "disk.ISO", file, false},
      {{"*.iso"}, folded, "disk.ISO", file, true},
      {{"d?ta"}, exact, "data", dir, true},
      {{"d?ta"}, exact, "d\xC3\xA4ta", dir, true},  // one character of two bytes
      {{"d?ta"}, exact, "dta", dir, false},
      {{"[Bb]uild"}, exact, "x/Build", dir, true},
      {{"[Bb]uild"}, exact, "x/cuild", dir, false},
      {{"*.[oa]"}, exact, "lib/x.a", file, true},
      {{"*.[oa]"}, exact, "lib/x.c", file, false},
      {{"[!a]*"}, exact, "a1", file, false},
      {{"[!a]*"}, exact, "b1", file, true},
      {{"[[:digit:]]*.log"}, exact, "2024.log", file, true},
      {{"[[:digit:]]*.log"}, exact, "x2024.log", file, false},
      {{"foo*bar"}, exact, "fooxxbar", file, true},
      {{"foo*bar"}, exact, "foobarx", file, false},
      {{"\\*star"}, exact, "*star", file, true},
      {{"\\*star"}, exact, "xstar", file, false},
      {{"name\\ "}, exact, "name ", file, true},
      {{"**"}, exact, "anything", file, true},
      // A "/" anchors at the scanned folder.
      {{"/proc"}, exact, "proc", dir, true},
      {{"/proc"}, exact, "x/proc", dir, false},
      {{"build/cache"}, exact, "build/cache", dir, true},
      {{"build/cache"}, exact, "build/cache/obj/x.o", file, true},
      {{"build/cache"}, exact, "build", dir, false},
      {{"build/cache"}, exact, "src/build/cache", dir, false},
      {{"src/*.tmp"}, exact, "src/a.tmp", file, true},
      {{"src/*.tmp"}, exact, "src/d/a.tmp", file, false},
      {{"s?c/t*/*.o"}, exact, "src/tools/x.o", file, true},
      {{"s?c/t*/*.o"}, exact, "src/lib/x.o", file, false},
      // A trailing "/": folders only.
      {{"cache/"}, exact, "home/u/cache", dir, true},
      {{"cache/"}, exact, "home/u/cache", file, false},
      {{"/tmp/"}, exact, "tmp", dir, true},
      {{"/tmp/"}, exact, "tmp", file, false},
      {{"*.d/"}, exact, "etc/x.d", dir, true},
      {{"*.d/"}, exact, "etc/x.d", file, false},
      // "**" spans folders.
      {{"**/logs"}, exact, "logs", dir, true},
      {{"**/logs"}, exact, "a/b/c/logs", dir, true},
      {{"a/**/b"}, exact, "a/b", dir, true},
      {{"a/**/b"}, exact, "a/x/y/b", file, true},
      {{"a/**/b"}, exact, "x/a/b", dir, false},
      {{"a/**"}, exact, "a", dir, false},
      {{"a/**"}, exact, "a/x", file, true},
      {{"a/**/"}, exact, "a/x", file, false},
      {{"a/**/"}, exact, "a/x/y", dir, true},
      // Case: exact unless the file system ignores it.
      {{"Thumbs.db"}, exact, "pics/thumbs.db", file, false},
      {{"Thumbs.db"}, folded, "pics/THUMBS.DB", file, true},
      {{"/Program Files"}, folded, "program files", dir, true},
      {{"[A-C]*"}, folded, "beta", file, true},
      // Several patterns: any one of them.
      {{"*.iso", "node_modules", "/proc", "build/"}, exact, "x/build", dir, true},
      {{"*.iso", "node_modules", "/proc", "build/"}, exact, "x/build", file, false},
      {{"*.iso", "node_modules", "/proc", "build/"}, exact, "src/main.cpp", file, false},
  };
  // Each row compiles its own patterns, so no row affects another. The failure message shows the
  // first pattern and marks any more with "...".
  for (const PathCase& c : cases) {
    auto ex = Exclusions::compile(c.patterns, c.fold);
    ASSERT_TRUE(ex) << c.patterns[0] << ": " << ex.error().text;
    EXPECT_EQ(excluded(*ex, c.path, c.isDir), c.want)
        << "patterns " << c.patterns[0] << (c.patterns.size() > 1 ? " ..." : "") << ", path " << c.path
        << (c.isDir ? " (folder)" : " (file)") << (c.fold ? ", case folded" : "");
  }
}

TEST(Exclusions, BadPatternsAreNamed) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "bad exclusion pattern '': it is empty"},
      {"/", "bad exclusion pattern '/': it names no file or folder"},
      {"a//b", "bad exclusion pattern 'a//b': it has an empty part between slashes"},
      {"[ab", "bad exclusion pattern '[ab': '[' without ']'"},
      {"[z-a]", "bad exclusion pattern '[z-a]': the range 'z-a' runs backwards"},
      {"[[:vowel:]]", "bad exclusion pattern '[[:vowel:]]': unknown class '[:vowel:]'"},
      {"tail\\", "bad exclusion pattern 'tail\\': it ends with a lone '\\'"},
      {"a/../b", "bad exclusion pattern 'a/../b': '.' and '..' name no entry of a folder"},
      {"!keep", "bad exclusion pattern '!keep': '!' (an exception) is not supported; write '\\!' for a name "
                "that starts with '!'"},
  };
  for (const auto& [pattern, want] : cases) {
    // The bad pattern follows a good one, so the error must name the bad one; each expected text
    // quotes it.
    std::vector<std::string> patterns{"fine", pattern};
    auto ex = Exclusions::compile(patterns, false);
    ASSERT_FALSE(ex) << pattern;
    EXPECT_EQ(ex.error().text, want);
  }
  // An escaped "!" compiles and matches a name that starts with "!", as the last error text
  // advises.
  auto bang = Exclusions::compile(std::vector<std::string>{"\\!keep"}, false);
  ASSERT_TRUE(bang);
  EXPECT_TRUE(excluded(*bang, "!keep", false));
}

TEST(Exclusions, FileLines) {
  EXPECT_EQ(exclusionLines("\xEF\xBB\xBF# caches\n\nnode_modules\r\n*.iso \t\n  \nname\\ \n/proc"),
            (std::vector<std::string>{"node_modules", "*.iso", "name\\ ", "/proc"}));
  // A file that cannot be read gives an error whose text begins with the quoted path; the rest of
  // that text is left unchecked.
  auto missing = readExclusionFile("/nonexistent/fdsa-exclusions");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text.starts_with("cannot read exclusion file '/nonexistent/fdsa-exclusions': "))
      << missing.error().text;
}

// The walk leaves an excluded folder unread, as a node marked "excluded", and counts neither it
// nor the files a pattern matches; a scan file says so in the terminal tools' words.
TEST(Exclusions, TheWalkLeavesOutWhatMatches) {
  fixtures::Tree t;
  t.file("keep/a.txt", 100);
  t.file("keep/b.iso", 7000);
  t.file("node_modules/x/y.js", 5000);
  t.file("build/cache/obj.o", 3000);
  t.file("build/out.bin", 200);
  t.file("src/build/cache/kept.o", 10);
  Options o;
  o.KeepFiles = true;
  // "node_modules/" takes that folder at any depth and "*.iso" takes keep/b.iso. "/build/cache" is
  // anchored, so build/cache goes but src/build/cache stays.
  auto ex = Exclusions::compile(std::vector<std::string>{"node_modules/", "*.iso", "/build/cache"}, false);
  ASSERT_TRUE(ex);
  o.Exclude = std::make_shared<const Exclusions>(std::move(*ex));
  Result r = fixtures::scan(t.root(), o);
  // What is left: a.txt 100, out.bin 200 and kept.o 10, so 3 files and 310 bytes. What is
  // excluded: two folders, node_modules and build/cache, and one file, b.iso.
  EXPECT_EQ(r.Root->Files, 3);
  EXPECT_EQ(r.Root->Size, 100 + 200 + 10);
  EXPECT_EQ(r.Excluded.Folders, 2);
  EXPECT_EQ(r.Excluded.Files, 1);
  const Node* nm = nullptr;
  for (const Node* c : r.Root->Children)
    if (c->Name == "node_modules") nm = c;
  ASSERT_TRUE(nm);
  // The excluded folder stays in the tree as a node with no children and size 0.
  EXPECT_EQ(nm->State, FolderState::Excluded);
  EXPECT_TRUE(nm->Children.empty());
  EXPECT_EQ(nm->Size, 0);

  const std::string out = t.path("scan.json");
  ASSERT_TRUE(scanfile::exportScan(r, out, {}));
  std::ifstream in(fixtures::native(out), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The export writes "excluded":"pattern" right after the folder's name.
  EXPECT_NE(text.find("\"name\":\"node_modules\",\"excluded\":\"pattern\""), std::string::npos) << text;
}

}  // namespace
}  // namespace fdsa
