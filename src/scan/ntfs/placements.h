#pragma once
// Where a file is: the folders inside the tree that hold one of its names (which of them counts
// it, when there are several, the sink decides).
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "scan/hardlinks.h"
#include "scan/model.h"
#include "scan/ntfs/classify.h"
#include "scan/ntfs/record.h"

namespace fdsa::ntfs {

using Placement = NamePlace;

// Finds the placements of file records. `names` must be sorted by rec; `nodeOf` maps the record
// of every folder inside the tree to its node.
class PlacementFinder {
 public:
  PlacementFinder(std::span<const MftRec> table, const Classifier& cls, std::span<Node* const> nodeOf,
                  std::span<const MftName> names)
      : t_(table), cls_(cls), nodeOf_(nodeOf), names_(names) {}

  // The primary name first, then the further names in list order; each (folder, name) once.
  void collect(uint32_t r, std::vector<Placement>& out) const;

  // Whether one of the record's names leads into a broken chain of folders (classify): a file
  // that then has no placement may well belong below the scanned folder.
  bool lost(uint32_t r) const;

 private:
  std::pair<const MftName*, const MftName*> namesOf(uint32_t r) const;
  void consider(uint32_t parent, uint16_t pseq, std::string_view name, std::vector<Placement>& out) const;

  std::span<const MftRec> t_;
  const Classifier& cls_;
  std::span<Node* const> nodeOf_;
  std::span<const MftName> names_;
};

}  // namespace fdsa::ntfs
