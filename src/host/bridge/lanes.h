#pragma once
// Which of App's operations answer at once, which may wait on the disk, and which wait on the user
// or another program. Each kind runs on threads of its own, so that however many calls of one kind
// hang, cancelling a scan, the views and the other kinds still answer.
#include <string_view>

namespace fdsa::host {

enum class Lane {
  quick,  // reads only what App holds in memory
  slow,   // reads or writes files: pages of files, searches, saved scans, downloads
  waits,  // waits on the user or another program: dialogs, the file manager, an elevation prompt
};

Lane laneOf(std::string_view op);

}  // namespace fdsa::host
