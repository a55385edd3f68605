#pragma once
// The maker's web site: linked from the HTML report's footer, and opened by the app.
#include <string_view>

namespace fdsa {

inline constexpr std::string_view makerSite = "https://ferncove.com/disk-space-analyzer/";
inline constexpr std::string_view makerAppURL = "https://ferncove.com/?utm_source=disk-space-analyzer&utm_medium=app";

}  // namespace fdsa
