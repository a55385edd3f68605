#pragma once
// Which of App's operations answer at once, which may wait on the disk, and which wait on the user
// or another program (each operation's lane is in app/operations.h). Each kind runs on threads of
// its own, so that however many calls of one kind hang, cancelling a scan, the views and the other
// kinds still answer.
#include <string_view>

#include "app/operations.h"

namespace fdsa::host {

using app::Lane;

// The lane of operation `op`; a name that is no operation is answered on the slow lane.
inline Lane laneOf(std::string_view op) {
  const app::Operation* o = app::findOperation(op);
  return o ? o->lane : Lane::slow;
}

}  // namespace fdsa::host
