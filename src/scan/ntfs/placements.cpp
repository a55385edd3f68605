/*
 * Finds, for a file record, the folders inside the scanned tree that hold one of its names. It
 * also tells whether any of those names points into a chain that classify marks as cut off. A
 * record's further names are found by binary search in the names list, which is sorted by rec.
 */
#include "scan/ntfs/placements.h"

#include <algorithm>


namespace fdsa::ntfs {

void PlacementFinder::consider(uint32_t parent, uint16_t pseq, std::string_view name,
                               std::vector<Placement>& out) const {
  // A name is kept only if its parent passes the classifier's validity check with its sequence
  // number, is classified inside the tree, and has a node.
  if (!cls_.parentValid(parent, pseq) || cls_.of(parent) != FolderClass::inside) return;
  Node* folder = nodeOf_[parent];
  if (!folder) return;
  // Linear search of what has been collected so far: the same name in the same folder, reached
  // through two records, yields one placement.
  for (const Placement& p : out)
    if (p.folder == folder && p.name == name) return;
  out.push_back({folder, name});
}

void PlacementFinder::collect(uint32_t r, std::vector<Placement>& out) const {
  out.clear();
  const MftRec& e = t_[r];
  if (e.named) consider(e.parent, e.pseq, e.nameText(), out);
  auto [lo, hi] = namesOf(r);
  for (auto it = lo; it != hi; ++it) consider(it->parent, it->pseq, it->nameText(), out);
}

std::pair<const MftName*, const MftName*> PlacementFinder::namesOf(uint32_t r) const {
  // equal_range calls the comparator in both argument orders, MftName against record number and
  // the reverse; the branch handles each.
  auto [lo, hi] = std::equal_range(names_.begin(), names_.end(), r, [](const auto& a, const auto& b) {
    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, MftName>) return a.rec < b;
    else return a < b.rec;
  });
  return {names_.data() + (lo - names_.begin()), names_.data() + (hi - names_.begin())};
}

// True as soon as any name, primary or further, has a parent in a cut-off chain.
bool PlacementFinder::lost(uint32_t r) const {
  const MftRec& e = t_[r];
  if (e.named && cls_.cutOff(e.parent, e.pseq)) return true;
  for (auto [lo, hi] = namesOf(r); lo != hi; ++lo)
    if (cls_.cutOff(lo->parent, lo->pseq)) return true;
  return false;
}

}  // namespace fdsa::ntfs
