/*
 * Fills the buffer from the system-preferred generator through BCryptGenRandom. A negative
 * NTSTATUS is a failure and is returned with its code.
 */
#include <windows.h>
#include <bcrypt.h>

#include "host/bridge/token.h"

namespace fdsa::host {

Status osRandom(std::span<unsigned char> out) {
  NTSTATUS st = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (st < 0) return fail("the system's random source failed", static_cast<int>(st));
  return {};
}

}  // namespace fdsa::host
