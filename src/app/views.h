#pragma once
// The page's views of the current result: the summary, one folder's rows and the treemap.
#include <cstdint>
#include <string>

#include "app/current.h"
#include "base/error.h"

namespace fdsa::app {

// The Summary record.
std::string summaryJSON(const Current& cur, const snapshot* prev);

// The rows of folder `id` from its subfolder number `offset`: at most 1000 folders, the files row
// in size order on the page where it falls, and a more row (with the offset of the next page) last.
Expected<std::string> childrenJSON(const Current& cur, int64_t id, int64_t offset, const snapshot* prev);

// The treemap of folder `id`, `depth` levels deep (at most mapMaxDepth), measured by size on disk
// when `byAlloc`.
Expected<std::string> treemapJSON(const Current& cur, int64_t id, int64_t depth, bool byAlloc);

// "7 Mar 2026 09:05": the end of the scan in local time.
std::string finishedText(const Result& r);

inline constexpr size_t childRows = 1000;
inline constexpr size_t mapKids = 60;
// The page asks for 3 levels; a deeper request from another caller is cut here, since the answer
// grows with the square of the depth along a deep chain (every node carries its full path).
inline constexpr int64_t mapMaxDepth = 8;

}  // namespace fdsa::app
