#include "app/folder_index.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace fdsa::app {

Expected<FolderIndex> FolderIndex::build(const Node* root) {
  FolderIndex idx;
  if (!root) return idx;
  // The root's folder count sizes the arrays at once; the walk below does not rely on it.
  const auto expect = static_cast<size_t>(std::max<int64_t>(root->Dirs, 0)) + 1;
  idx.nodes_.reserve(expect);
  idx.parent_.reserve(expect);

  // Pre-order with an explicit stack of (node, parent id); children pushed in reverse so that they
  // come off in stored order.
  std::vector<std::pair<const Node*, uint32_t>> stack;
  stack.emplace_back(root, 0);
  while (!stack.empty()) {
    auto [n, parent] = stack.back();
    stack.pop_back();
    if (idx.nodes_.size() >= std::numeric_limits<uint32_t>::max()) return fail("too many folders");
    const auto id = static_cast<uint32_t>(idx.nodes_.size());
    idx.nodes_.push_back(n);
    idx.parent_.push_back(parent);
    for (size_t k = n->Children.size(); k-- > 0;) {
      // The nodes lie scattered over the arenas: ask for them before they come off the stack.
      __builtin_prefetch(n->Children[k]);
      stack.emplace_back(n->Children[k], id);
    }
  }

  // A subtree ends where its last descendant's subtree ends; children follow their parents, so
  // one pass from the back settles every folder.
  const size_t count = idx.nodes_.size();
  idx.end_.resize(count);
  for (size_t i = 0; i < count; ++i) idx.end_[i] = static_cast<uint32_t>(i + 1);
  for (size_t i = count; i-- > 1;) {
    uint32_t& pe = idx.end_[idx.parent_[i]];
    if (idx.end_[i] > pe) pe = idx.end_[i];
  }
  return idx;
}

}  // namespace fdsa::app
