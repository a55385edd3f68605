#pragma once
// Folder identifiers of a result: each folder's position in a depth-first pre-order walk, the root
// being 0. Flat arrays rather than a map from node to number: 16 bytes per folder in all.
#include <cstdint>
#include <vector>

#include "base/error.h"
#include "scan/model.h"

namespace fdsa::app {

class FolderIndex {
 public:
  // Numbers the tree below `root` (none when null). Without recursion: a tree read from a damaged
  // disk may be arbitrarily deep.
  static Expected<FolderIndex> build(const Node* root);

  int64_t size() const { return static_cast<int64_t>(nodes_.size()); }
  bool valid(int64_t id) const { return id >= 0 && id < size(); }
  const Node* node(int64_t id) const { return nodes_[static_cast<size_t>(id)]; }
  // The parent's identifier, -1 for the root.
  int64_t parent(int64_t id) const {
    return id == 0 ? -1 : static_cast<int64_t>(parent_[static_cast<size_t>(id)]);
  }
  // The identifier after the folder's subtree: the next sibling's, when there is one.
  int64_t end(int64_t id) const { return end_[static_cast<size_t>(id)]; }

  size_t bytes() const {
    return nodes_.capacity() * sizeof(nodes_[0]) + parent_.capacity() * sizeof(uint32_t) +
           end_.capacity() * sizeof(uint32_t);
  }

 private:
  std::vector<const Node*> nodes_;
  std::vector<uint32_t> parent_;
  std::vector<uint32_t> end_;
};

// The children of folder `id` paired with their identifiers, in stored order.
class KidIDs {
 public:
  KidIDs(const FolderIndex& idx, int64_t id) : idx_(idx), next_(id + 1) {}
  // The identifier of the next child; call once per child, in order.
  int64_t next() {
    const int64_t id = next_;
    next_ = idx_.end(id);
    return id;
  }

 private:
  const FolderIndex& idx_;
  int64_t next_;
};

}  // namespace fdsa::app
