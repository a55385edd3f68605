#pragma once
// The process's descriptors as the bridge needs them: enough of them, and none that a program
// the server starts would inherit.
#include <cstdint>

#include "base/error.h"

namespace fdsa::host {

// Raises the soft limit on open descriptors to the hard one (POSIX; nothing to do on Windows).
void raiseDescriptorLimit();

// Marks a socket close-on-exec (not inherited on Windows).
Status closeOnExec(std::uintptr_t socket);

}  // namespace fdsa::host
