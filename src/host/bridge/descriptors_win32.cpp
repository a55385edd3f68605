/*
 * Windows counterparts of the descriptor functions, which work through handle flags.
 */
#include <winsock2.h>
#include <windows.h>

#include "host/bridge/descriptors.h"
#include "platform/files.h"

namespace fdsa::host {

void raiseDescriptorLimit() {}  // sockets are handles: no per-process table to outgrow

Status closeOnExec(std::uintptr_t socket) {
  // A SOCKET is a handle here; clearing HANDLE_FLAG_INHERIT keeps child processes from receiving
  // it.
  if (!SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0))
    return std::unexpected(Error::wrap("cannot keep the socket from programs started later",
                                       platform::sysError(static_cast<int>(GetLastError()))));
  return {};
}

}  // namespace fdsa::host
