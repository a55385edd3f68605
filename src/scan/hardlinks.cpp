#include "scan/hardlinks.h"

#include "base/saturate.h"
#include "platform/text.h"

namespace fdsa {

bool LinkSet::pathLess(const Node* a, const Node* b) {
  const std::string pa = a->Path(), pb = b->Path();
  return lowerThenBytesLess(lowerText(pa), pa, lowerText(pb), pb);
}

bool LinkSet::add(FileKey key, Node* node, int64_t size, int64_t alloc) {
  key = FileKey::of(key.device, key.id);
  Shard& shard = shards_[(key.id ^ key.device) % shardCount];
  Node* current;
  {
    std::lock_guard lock(shard.mu);
    auto [it, fresh] = shard.owner.try_emplace(key, node);
    if (fresh) return true;
    current = it->second;
    if (current == node || !pathLess(node, current)) return false;
    it->second = node;
  }
  std::lock_guard lock(movesMu_);
  moves_.push_back({current, node, size, alloc});
  return false;
}

void LinkSet::apply() {
  for (const Move& m : moves_) {
    satInc(m.from->OwnSize, -m.size);
    satInc(m.from->OwnAlloc, -m.alloc);
    m.from->OwnFiles -= 1;
    satInc(m.to->OwnSize, m.size);
    satInc(m.to->OwnAlloc, m.alloc);
    m.to->OwnFiles += 1;
  }
  moves_.clear();
}

}  // namespace fdsa
