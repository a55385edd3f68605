// The advice shown for each of the platform's cleanup locations, in the product's words.
#include <algorithm>
#include <vector>

#include "platform/actions.h"
#include "platform/cleanup.h"
#include "report/cleanup.h"

namespace fdsa {

namespace {

// The words for one cleanup location, found by its id; the location's matching function comes from
// the platform, not from here.
struct Advice {
  std::string_view id, title, why, how;
};

// Texts for Windows. An entry is used only when a platform location has the same id, and the rules
// follow the platform's order of locations, not the order of this table.
constexpr Advice windowsAdvice[] = {
    {"recycle", "Recycle Bin", "Deleted files still take space until the Recycle Bin is emptied.",
     "Right-click the Recycle Bin on the desktop and choose Empty Recycle Bin."},
    {"winupdate", "Windows Update downloads", "Update files Windows has already installed.",
     "Settings › System › Storage › Temporary files › Windows Update Cleanup "
     "(or Disk Cleanup › Clean up system files)."},
    {"temp", "Temporary files", "Files programs left behind in temp folders.",
     "Settings › System › Storage › Temporary files, or turn on Storage Sense."},
    {"dumps", "Crash dumps and error reports", "Memory dumps and reports saved after crashes.",
     "Disk Cleanup › Clean up system files › System error memory dump files and Windows "
     "error reports."},
    {"delivery", "Delivery Optimization files", "Update pieces kept to share with other PCs.",
     "Disk Cleanup › Clean up system files › Delivery Optimization Files."},
    {"windowsold", "Previous Windows installation", "A copy of the old Windows kept after an upgrade.",
     "Settings › System › Storage › Temporary files › Previous Windows "
     "installation(s)."},
    {"caches", "Browser and app caches", "Copies of web pages and app data that are rebuilt when needed.",
     "Clear browsing data in each browser. Apps rebuild their caches on their own."},
    {"downloads", "Downloads folders", "Installers and files downloaded once and often forgotten.",
     "Open the Downloads folder, sort by size and remove what you no longer need."},
};

// Used on every platform whose name is not "windows".
constexpr Advice linuxAdvice[] = {
    {"trash", "Trash", "Deleted files still take space until the Trash is emptied.",
     "Open the Trash in your file manager and choose Empty."},
    {"temp", "Temporary files", "Files programs left behind in temp folders.",
     "Delete old files in /tmp and /var/tmp, or let systemd-tmpfiles clean them."},
    {"dumps", "Crash dumps and error reports", "Core dumps and reports saved after crashes.",
     "Remove them with coredumpctl, or delete the files in /var/crash."},
    {"pkgcache", "Package caches", "Packages kept after they were installed.",
     "Run 'sudo apt-get clean' (or your package manager's clean command)."},
    {"journal", "System logs", "Old system journal files.", "Run 'sudo journalctl --vacuum-size=200M'."},
    {"caches", "Browser and app caches", "Copies of web pages and app data that are rebuilt when needed.",
     "Clear browsing data in each browser. Apps rebuild their caches on their own."},
    {"downloads", "Downloads folders", "Installers and files downloaded once and often forgotten.",
     "Open the Downloads folder, sort by size and remove what you no longer need."},
};

// Builds one rule for each platform location, in the platform's order, and pairs the location's
// matching function with the advice of the same id.
std::vector<CleanupRule> joinAdvice() {
  // The explicit span on the first branch gives the conditional one type, to which linuxAdvice
  // then converts.
  const std::span<const Advice> advice =
      platform::platformName() == "windows" ? std::span<const Advice>(windowsAdvice) : linuxAdvice;
  std::vector<CleanupRule> rules;
  for (const platform::CleanupLocation& loc : platform::cleanupLocations().folders) {
    // A linear search, so if an id appears twice in a table, its first entry is the one used.
    auto a = std::find_if(advice.begin(), advice.end(), [&](const Advice& x) { return x.id == loc.id; });
    // A location without words is a build mistake; it shows its id rather than vanish.
    if (a == advice.end()) rules.push_back({loc.id, loc.id, "", "", loc.matches});
    else rules.push_back({loc.id, a->title, a->why, a->how, loc.matches});
  }
  return rules;
}

}  // namespace

// The rule table is built on the first call and kept for the program's life. The folders span in
// rules points into the static vector, so that vector must live as long as the reference handed
// out. Function-local statics are initialised once, even when the first calls come at the same
// time.
const CleanupRules& cleanupRules() {
  static const std::vector<CleanupRule> folders = joinAdvice();
  // The dump endings and the managed test are taken from the platform as they are, with no advice
  // attached.
  static const CleanupRules rules{folders, platform::cleanupLocations().dumps, platform::cleanupLocations().managed};
  return rules;
}

}  // namespace fdsa
