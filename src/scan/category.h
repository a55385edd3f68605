#pragma once
// The category a file is counted under, by its extension key (see extOf): the table's category,
// "No extension" for a name without one, "Other" for one the table does not know.
#include <string_view>

namespace fdsa {

std::string_view categoryOfKey(std::string_view key);

}  // namespace fdsa
