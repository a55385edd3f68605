/*
 * Makes the bridge's secret token from 32 OS-random bytes written as hex, and compares a presented
 * token without stopping at the first byte that differs.
 */
#include "host/bridge/token.h"

namespace fdsa::host {

Expected<std::string> newToken() {
  unsigned char bytes[32];
  if (Status st = osRandom(bytes); !st) return std::unexpected(st.error());
  static constexpr char hex[] = "0123456789abcdef";
  std::string t;
  t.reserve(2 * sizeof bytes);
  for (unsigned char b : bytes) {
    // High nibble first: a byte 0xA7 becomes "a" then "7", so 32 bytes give 64 characters.
    t += hex[b >> 4];
    t += hex[b & 15];
  }
  return t;
}

bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // volatile keeps the compiler from ending the loop at the first difference.
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i)
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
  return diff == 0;
}

}  // namespace fdsa::host
