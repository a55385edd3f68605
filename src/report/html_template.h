#pragma once
// The HTML report's template, fixed in the program.
#include <string_view>

namespace fdsa {

extern const std::string_view reportTemplate;

}  // namespace fdsa
