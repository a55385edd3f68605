#include "scan/hardlinks.h"

#include "base/saturate.h"
#include "platform/text.h"

namespace fdsa {

bool LinkSet::pathLess(const Node* a, const Node* b) {
  const std::string pa = a->Path(), pb = b->Path();
  return lowerThenBytesLess(lowerText(pa), pa, lowerText(pb), pb);
}

namespace {

// Makes the kept file `name` of `n`, if kept, the name that counts (`counted`) or a further one.
void markFile(Node* n, std::string_view name, bool counted) {
  for (File& f : n->FileRecs)
    if (f.Name() == name && f.counted() != counted) {
      f.flags ^= fileHardLink;
      return;
    }
}

}  // namespace

bool LinkSet::add(FileKey key, Node* node, int64_t size, int64_t alloc, std::string_view name) {
  key = FileKey::of(key.device, key.id);
  Shard& shard = shards_[(key.id ^ key.device) % shardCount];
  Owner current;
  {
    std::lock_guard lock(shard.mu);
    auto [it, fresh] = shard.owner.try_emplace(key, Owner{node, name});
    if (fresh) return true;
    current = it->second;
    if (current.node == node || !pathLess(node, current.node)) return false;
    it->second = {node, name};
  }
  std::lock_guard lock(movesMu_);
  moves_.push_back({current, {node, name}, size, alloc});
  return false;
}

void LinkSet::apply() {
  for (const Move& m : moves_) {
    Node* from = m.from.node;
    Node* to = m.to.node;
    satInc(from->OwnSize, -m.size);
    satInc(from->OwnAlloc, -m.alloc);
    from->OwnFiles -= 1;
    satInc(to->OwnSize, m.size);
    satInc(to->OwnAlloc, m.alloc);
    to->OwnFiles += 1;
    markFile(from, m.from.name, false);
    markFile(to, m.to.name, true);
  }
  moves_.clear();
}

}  // namespace fdsa
