#pragma once
// Opening paths of any length: the system refuses paths of PATH_MAX bytes or more in one call.
#include <string>

namespace fdsa::platform {

// open(path, flags), also for a path longer than the system's limit: such a path is opened piece
// by piece, each piece below the limit and relative to the folder the previous one reached, so at
// most two descriptors are open at a time and none is kept. Returns -1 with errno on failure.
int openLong(const std::string& path, int flags);

}  // namespace fdsa::platform
