#pragma once
// Names in a saved scan of the earlier format (JSON text). A folder name need not be UTF-8 (Linux
// names are bytes), while JSON text is: the earlier writer put such a name in a reversible form,
// U+0000 (which no name holds), then the name with each byte that is not part of a UTF-8
// character, and each '%', written as "%XX".
#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa::app {

// The name's bytes; a marked text with a broken escape fails.
Expected<std::string> snapTextBack(std::string_view text);

}  // namespace fdsa::app
