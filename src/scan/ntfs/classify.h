#pragma once
// Which folder records belong to the tree below the scanned folder.
#include <cstdint>
#include <span>
#include <vector>

#include "scan/ntfs/record.h"

namespace fdsa::ntfs {

// outside: below a metadata record (another part of the volume, $Extend) or below a link;
// broken: the chain of parents breaks (a parent missing, reused or not a folder, a record without
// a name, a cycle), so where the folder belongs cannot be told: the volume is damaged.
enum class FolderClass : uint8_t { unknown, inside, link, outside, broken, visiting };

// Records below this number are the volume's own metadata files and reserved records.
inline constexpr uint32_t firstUserRecord = 16;

class Classifier {
 public:
  Classifier(std::span<const MftRec> table, uint32_t root);

  // The class of a folder record in use, memoised. A folder is inside when its chain of primary
  // parents reaches the scanned folder through folders that are neither links nor metadata and
  // whose sequence numbers match; a link folder directly inside is a link; a chain that breaks
  // is broken; all else is outside. The chain is followed with a loop: its depth comes from the
  // disk.
  FolderClass classify(uint32_t r);

  FolderClass of(uint32_t r) const { return r < cls_.size() ? cls_[r] : FolderClass::outside; }

  // Whether a name's parent reference points at a folder record in use with that sequence number.
  bool parentValid(uint32_t parent, uint16_t pseq) const {
    if (parent >= t_.size()) return false;
    const MftRec& p = t_[parent];
    return p.used && p.dir && p.seq == pseq;
  }

  // Whether a name with that parent reference is cut off by damage: its parent is no folder in
  // use with that sequence number, or one whose chain breaks. Its parent must be classified.
  bool cutOff(uint32_t parent, uint16_t pseq) const {
    return !parentValid(parent, pseq) || of(parent) == FolderClass::broken;
  }

 private:
  std::span<const MftRec> t_;
  uint32_t root_;
  std::vector<FolderClass> cls_;
  std::vector<uint32_t> chain_;  // records being classified, innermost last
};

}  // namespace fdsa::ntfs
