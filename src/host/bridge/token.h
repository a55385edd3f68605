#pragma once
// The secret in the bridge's address: whoever knows it may use the page's operations.
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa::host {

// Fills `out` from the system's cryptographic random source (getrandom, BCryptGenRandom).
Status osRandom(std::span<unsigned char> out);

// A new token: 256 random bits as 64 lower-case hex digits.
Expected<std::string> newToken();

// Equality that takes the same time wherever the texts differ, so that timing tells nothing of
// the token. Only the length may show.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace fdsa::host
