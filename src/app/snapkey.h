#pragma once
// Names in a saved scan's JSON text. A folder name need not be UTF-8 (Linux names are bytes),
// while JSON text is: such a name is written in a reversible form, so that every name the disk
// can hold reads back as the same bytes and its folder matches its saved self.
#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa::app {

// Valid UTF-8 stays as it is. Other text becomes U+0000 (which no name holds), then the text with
// each byte that is not part of a UTF-8 character, and each '%', written as "%XX".
std::string snapText(std::string_view raw);

// The bytes snapText was given; a marked text with a broken escape fails.
Expected<std::string> snapTextBack(std::string_view text);

}  // namespace fdsa::app
