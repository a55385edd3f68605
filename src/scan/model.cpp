/*
 * Turns a finished walk into what readers use: a folder's state in words, its full path, totals
 * rolled up from each folder's own counters, the kept linked files of one folder, and the cleaned
 * form of a typed root. finish is meant to run once the tree is complete, since it overwrites
 * Size, Alloc, Files and Dirs from the Own counters.
 */
#include "scan/model.h"

#include <algorithm>
#include <utility>

#include "base/saturate.h"
#include "platform/files.h"

namespace fdsa {

std::string stateText(FolderState s, std::string_view reason) {
  switch (s) {
    case FolderState::Read: return {};
    case FolderState::Link: return "link";
    case FolderState::Cloud: return "cloud";
    case FolderState::Cancelled: return "cancelled";
    case FolderState::Unreadable: return reason.empty() ? "unreadable" : std::string(reason);
    case FolderState::Excluded: return reason.empty() ? "excluded" : std::string("excluded: ").append(reason);
  }
  // Reached only for a value outside the enum.
  return {};
}

std::string Node::Path() const {
  if (!Parent) return std::string(Name);
  std::vector<const Node*> chain;
  // The chain ends with the root, so the path is built from the root's name downward.
  for (const Node* n = this; n; n = n->Parent) chain.push_back(n);
  std::string path(chain.back()->Name);
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) platform::appendPath(path, (*it)->Name);
  return path;
}

namespace {

void startTotals(Node* n) {
  n->Size = n->OwnSize;
  n->Alloc = n->OwnAlloc;
  n->Files = n->OwnFiles;
  n->Dirs = 0;
}

bool childOrder(const Node* a, const Node* b) { return bySizeThen(a->Size, a->Name, b->Size, b->Name); }

}  // namespace

// Post-order without recursion: a tree read from a damaged disk may be arbitrarily deep.
void Node::finish() {
  std::vector<std::pair<Node*, size_t>> stack;
  // Totals start from the own counters, so Size, Alloc, Files and Dirs are recomputed rather than
  // added onto.
  startTotals(this);
  stack.emplace_back(this, 0);
  while (!stack.empty()) {
    // n and next refer into the vector; they are not used after emplace_back, which may reallocate
    // it.
    auto& [n, next] = stack.back();
    if (next < n->Children.size()) {
      Node* c = n->Children[next++];
      startTotals(c);
      stack.emplace_back(c, 0);
      continue;
    }
    Node* done = n;
    // Children are sorted only here, once all their totals are complete, because childOrder
    // compares the rolled-up Size.
    std::sort(done->Children.begin(), done->Children.end(), childOrder);
    stack.pop_back();
    if (stack.empty()) break;
    Node* p = stack.back().first;
    satInc(p->Size, done->Size);
    satInc(p->Alloc, done->Alloc);
    p->Files += done->Files;
    // A child counts itself and its own subfolders: a folder with two childless subfolders gets
    // Dirs 2.
    p->Dirs += done->Dirs + 1;
    p->Newest = std::max(p->Newest, done->Newest);
  }
}

std::span<const LinkedFile> linkedFilesOf(const Result& r, const Node* folder) {
  LinkedFile key;
  key.Folder = folder;
  // equal_range needs LinkedFiles sorted by folder pointer first, which linkedOrder keeps.
  const auto [b, e] = std::equal_range(r.LinkedFiles.begin(), r.LinkedFiles.end(), key,
                                       [](const LinkedFile& x, const LinkedFile& y) {
                                         return std::less<const Node*>()(x.Folder, y.Folder);
                                       });
  return {b, e};
}

Expected<std::string> normalizeRoot(std::string_view root) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  size_t b = root.find_first_not_of(blanks);
  if (b == std::string_view::npos) return fail("no folder given");
  size_t e = root.find_last_not_of(blanks);
  // The end index is inclusive, so "  C:\x \n" keeps "C:\x" (b 2, e 5, length 4).
  return platform::absPath(root.substr(b, e - b + 1));
}

}  // namespace fdsa
