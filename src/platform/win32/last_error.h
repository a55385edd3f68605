#pragma once
// The calling thread's last Windows error, as the platform layer's error.
#include <windows.h>

#include "platform/files.h"

namespace fdsa::platform {

inline Error lastError() { return sysError(static_cast<int>(GetLastError())); }

}  // namespace fdsa::platform
