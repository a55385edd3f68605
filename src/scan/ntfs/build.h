#pragma once
// The tree and the counters of a fast scan, built from the parsed file table.
#include <cstdint>
#include <span>
#include <vector>

#include "base/arena.h"
#include "scan/ntfs/record.h"
#include "scan/sink.h"

namespace fdsa::ntfs {

// Links the folder records below `root` into nodes under the scan's root node (made in `arena`)
// and counts every file into the folder that owns it, delivering counters, statistics, largest
// files and duplicate candidates to the sink. The caller finishes the tree.
// `names` is sorted here. Records cut off by a broken chain of parents stay out of the tree and
// are counted in one error on the root (their number and size).
void buildFromMFT(ScanSink& s, std::span<const MftRec> table, std::vector<MftName>& names, uint32_t root,
                  Arena& arena);

}  // namespace fdsa::ntfs
