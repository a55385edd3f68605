#pragma once
// The walk: folder listings read by a pool of tasks, every entry delivered to the scan's sink.
#include "scan/sink.h"

namespace fdsa {

// Walks the tree below the sink's root with the options' number of tasks. What a task throws
// ends the walk and is raised again here.
void walkTree(ScanSink& sink);

}  // namespace fdsa
