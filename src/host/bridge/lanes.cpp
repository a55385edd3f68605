#include "host/bridge/lanes.h"

#include <array>

namespace fdsa::host {

bool quickCall(std::string_view op) {
  // Everything else (saved scans, exports, dialogs, the file manager, elevation, drives) may wait.
  static constexpr std::array<std::string_view, 14> quick = {
      "Info",       "CancelScan", "StartScan", "Summary", "Children", "Treemap", "TopFiles",
      "Categories", "Extensions", "Age",       "Owners",  "CatAge",   "Duplicates", "Cleanup"};
  for (std::string_view q : quick)
    if (q == op) return true;
  return false;
}

}  // namespace fdsa::host
