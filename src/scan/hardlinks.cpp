#include "scan/hardlinks.h"

#include <algorithm>

#include "base/saturate.h"
#include "platform/files.h"
#include "platform/text.h"

namespace fdsa {

namespace {

// The path of `n` below its ancestor `top`, as it follows top's path and a separator.
void pathBelow(const Node* n, const Node* top, std::vector<const Node*>& chain, std::string& out) {
  chain.clear();
  for (; n != top; n = n->Parent) chain.push_back(n);
  out.assign(chain.back()->Name);
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) platform::appendPath(out, (*it)->Name);
}

}  // namespace

uint32_t LinkSet::depthOf(const Node* n) {
  uint32_t d = 0;
  for (; n->Parent; n = n->Parent) ++d;
  return d;
}

bool LinkSet::pathLess(const Node* a, const Node* b) { return pathLess(a, depthOf(a), b, depthOf(b)); }

bool LinkSet::pathLess(const Node* a, size_t da, const Node* b, size_t db) {
  // Both paths share the path of the nearest common folder and a separator (ASCII, so no
  // character spans it): the parts below it decide, and lower-casing is per character. Only
  // those are built, into buffers the thread keeps, and lowered only as far as they agree.
  const Node *x = a, *y = b;
  const Node *ca = nullptr, *cb = nullptr;  // the folders just below the common one
  if (a->group && b->group && a->group != b->group) {
    // In different folders of the root (the walk's groups): the root is the common folder, found
    // without climbing two deep paths node by node.
    ca = a->group, cb = b->group, x = ca->Parent;
  } else {
    for (; da > db; --da) x = x->Parent;
    for (; db > da; --db) y = y->Parent;
    while (x != y) ca = x, cb = y, x = x->Parent, y = y->Parent;
  }
  if (x == b) return false;  // b is a or holds it: its path is a's or a start of it
  if (x == a) return true;   // a holds b
  // Names of one folder mostly differ before either ends: then the rest of the paths, which
  // may run deep, does not matter.
  thread_local std::string pa, pb;
  pa.clear();
  pb.clear();
  appendLower(pa, ca->Name);
  appendLower(pb, cb->Name);
  const size_t common = std::min(pa.size(), pb.size());
  const auto [ia, ib] = std::mismatch(pa.begin(), pa.begin() + static_cast<ptrdiff_t>(common), pb.begin());
  if (ia != pa.begin() + static_cast<ptrdiff_t>(common))
    return static_cast<unsigned char>(*ia) < static_cast<unsigned char>(*ib);
  // One lowered name starts the other ("d1", "d12"): where the shorter one ends, its path ends or
  // goes on with a separator, and that meets the longer name's next byte.
  static const unsigned char sep = static_cast<unsigned char>(platform::joinPath("a", "b")[1]);
  if (pa.size() < pb.size()) return ca == a || sep < static_cast<unsigned char>(pb[common]);
  if (pb.size() < pa.size()) return cb != b && static_cast<unsigned char>(pa[common]) < sep;
  thread_local std::vector<const Node*> chain;
  pathBelow(a, x, chain, pa);
  pathBelow(b, x, chain, pb);
  return lowerThenBytesLess(pa, pb);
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

bool LinkSet::add(FileKey key, Node* node, int64_t size, int64_t alloc, std::string_view name, uint32_t depth) {
  key = FileKey::of(key.device, key.id);
  Shard& shard = shards_[(key.id ^ key.device) % shardCount];
  if (depth == depthUnknown) depth = depthOf(node);
  const Owner seen{node, name, depth};
  std::lock_guard lock(shard.mu);
  auto [it, fresh] = shard.owner.try_emplace(key, seen);
  if (fresh) return true;
  const Owner current = it->second;
  // Within one folder the name decides; it is known only for kept files, and only their flags
  // depend on it.
  const bool earlier = current.node == node ? !name.empty() && name < current.name
                                            : pathLess(node, depth, current.node, current.depth);
  if (!earlier) return false;
  shard.moves.push_back({current, seen, size, alloc});
  it->second = seen;
  return false;
}

size_t countedName(std::span<const NamePlace> names) {
  size_t best = 0;
  uint32_t bestDepth = names.empty() ? 0 : LinkSet::depthOf(names[0].folder);
  for (size_t i = 1; i < names.size(); ++i) {
    const NamePlace& a = names[i];
    const NamePlace& b = names[best];
    const uint32_t depth = LinkSet::depthOf(a.folder);
    const bool less = a.folder == b.folder ? a.name < b.name : LinkSet::pathLess(a.folder, depth, b.folder, bestDepth);
    if (less) best = i, bestDepth = depth;
  }
  return best;
}

void LinkSet::apply() {
  for (Shard& shard : shards_) {
    for (const Move& m : shard.moves) {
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
    shard.moves.clear();
  }
}

}  // namespace fdsa
