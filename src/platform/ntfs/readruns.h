#pragma once
// Reading a stream through its run map; apart from runs.h, whose decoders build without
// std::expected (the clang fuzz build).
#include <span>

#include "base/error.h"
#include "base/fnref.h"
#include "platform/ntfs/runs.h"

namespace fdsa::ntfs {

// Fills `buf` from the stream described by `runs` (sorted by vcn), from byte `offset` on: sparse
// extents as zeros, the rest read through readAt(piece, volume offset), which fills the piece.
Status readRuns(std::span<const MftRun> runs, int64_t cluster, int64_t offset, MutBytes buf,
                FnRef<Status(MutBytes, int64_t)> readAt);

}  // namespace fdsa::ntfs
