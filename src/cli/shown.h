#pragma once
// Names as the console shows them: a name may hold escape sequences or line breaks, which must
// not reach the terminal as such. Reports keep the real names.
#include <string>
#include <string_view>

namespace fdsa {

// The text with every control character written as a visible escape in the Go %q forms
// (\n, \t, ... \x1b, \u009b) and every byte that is not valid UTF-8 as \xNN. Everything
// else, backslashes included, stays as it is.
std::string shown(std::string_view s);

}  // namespace fdsa
