/*
 * Classifies folder records by following each one's chain of parents with a loop, storing every
 * answer in cls_ so that later chains stop early. Records on the current chain are marked
 * visiting, so meeting one again means a cycle.
 */
#include "scan/ntfs/classify.h"

#include "scan/ntfs/links.h"

namespace fdsa::ntfs {

Classifier::Classifier(std::span<const MftRec> table, uint32_t root)
    : t_(table), root_(root), cls_(table.size(), FolderClass::unknown) {
  // Seeding the root as inside makes chains through it stop there.
  if (root < cls_.size()) cls_[root] = FolderClass::inside;
}

FolderClass Classifier::classify(uint32_t r) {
  if (r >= cls_.size()) return FolderClass::outside;
  chain_.clear();
  FolderClass c;
  for (uint32_t cur = r;;) {
    c = cls_[cur];
    if (c == FolderClass::visiting) {  // a cycle: met again while being classified
      c = FolderClass::broken;
      break;
    }
    if (c != FolderClass::unknown) break;
    const MftRec& e = t_[cur];
    if (cur < firstUserRecord) {
      // Metadata records end a chain as outside.
      c = cls_[cur] = FolderClass::outside;
      break;
    }
    if (!e.named || e.parent == cur || !parentValid(e.parent, e.pseq)) {
      c = cls_[cur] = FolderClass::broken;
      break;
    }
    cls_[cur] = FolderClass::visiting;
    chain_.push_back(cur);
    cur = e.parent;
  }
  // Each record on the chain takes its class from its parent's, innermost parent first.
  while (!chain_.empty()) {
    const uint32_t x = chain_.back();
    chain_.pop_back();
    // Only a direct child of an inside folder can be a link: under a link, c is neither inside nor
    // broken, so everything deeper becomes outside.
    if (c == FolderClass::inside) c = isNameSurrogate(t_[x]) ? FolderClass::link : FolderClass::inside;
    else if (c != FolderClass::broken) c = FolderClass::outside;
    cls_[x] = c;
  }
  return c;
}

}  // namespace fdsa::ntfs
