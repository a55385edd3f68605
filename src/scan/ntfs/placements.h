#pragma once
// Where a file is: the folders inside the tree that hold one of its names, and which of them owns
// the file's size when there are several (hard links).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scan/model.h"
#include "scan/ntfs/classify.h"
#include "scan/ntfs/record.h"

namespace fdsa::ntfs {

struct Placement {
  Node* folder = nullptr;
  std::string_view name;
};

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

// Folder paths of nodes, as text and lower-cased, computed once per node.
class PathCache {
 public:
  struct Paths {
    std::string plain;
    std::string lower;
  };
  const Paths& of(const Node* n);

 private:
  std::unordered_map<const Node*, Paths> cache_;
};

// The index of the owning placement: the smallest lower-cased folder path; folder paths that
// differ only in case (possible on Linux) by their bytes, as the walk orders them; then, within
// one folder, the smallest name in byte order.
size_t owningPlacement(std::span<const Placement> ps, PathCache& paths);

}  // namespace fdsa::ntfs
