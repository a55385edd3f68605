#pragma once
// Symbolic links, junctions and mount points: reparse points whose tag has the name-surrogate
// bit. A folder of that kind is a leaf of the tree; a file of that kind is not counted as a file.
#include "scan/ntfs/record.h"

namespace fdsa::ntfs {

inline bool isNameSurrogate(const MftRec& e) { return (e.attrs & attrReparse) && (e.tag & tagNameSurrogate); }

}  // namespace fdsa::ntfs
