#pragma once
// Opening paths of any length: the system refuses paths of PATH_MAX bytes or more in one call.
#include <string>
#include <string_view>

namespace fdsa::platform {

// open(path, flags), also for a path longer than the system's limit: such a path is opened piece
// by piece, each piece below the limit and relative to the folder the previous one reached, so at
// most two descriptors are open at a time and none is kept. Returns -1 with errno on failure.
int openLong(const std::string& path, int flags);

// The same for a folder that a walk lists. The system resolves every name of a path on each
// open, so opening each folder of a deep chain by its full path costs the square of the depth.
// Instead a deep path that lies below the folder this thread opened last is opened relative to
// it: each thread keeps that one descriptor while its paths are deep, until it ends.
int openDirLong(const std::string& path, int flags);

}  // namespace fdsa::platform
