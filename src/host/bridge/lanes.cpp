#include "host/bridge/lanes.h"

#include <array>

namespace fdsa::host {

Lane laneOf(std::string_view op) {
  static constexpr std::array<std::string_view, 14> quick = {
      "Info",       "CancelScan", "StartScan", "Summary", "Children", "Treemap", "TopFiles",
      "Categories", "Extensions", "Age",       "Owners",  "CatAge",   "Duplicates", "Cleanup"};
  // A window's dialogs wait for the user, who may never answer; so may a file manager or a prompt.
  static constexpr std::array<std::string_view, 9> waits = {
      "PickFolder",     "CopyText",       "OpenInExplorer", "OpenWebsite",   "RestartAsAdmin",
      "OpenScanFile",   "ExportCSV",      "ExportHTML",     "ExportScanFile"};
  for (std::string_view q : quick)
    if (q == op) return Lane::quick;
  for (std::string_view w : waits)
    if (w == op) return Lane::waits;
  return Lane::slow;
}

}  // namespace fdsa::host
