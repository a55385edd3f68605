// Cleanup rules for Windows: the Recycle Bin, update, temporary, dump and delivery folders, an
// old Windows installation, app caches and downloads. Paths and names arrive lower-cased.
#include <algorithm>
#include <array>

#include "platform/platform.h"

namespace fdsa::platform {

namespace {

bool endsWithAny(std::string_view path, std::initializer_list<std::string_view> ends) {
  return std::any_of(ends.begin(), ends.end(), [&](std::string_view e) { return path.ends_with(e); });
}

size_t backslashes(std::string_view path) { return static_cast<size_t>(std::count(path.begin(), path.end(), '\\')); }

bool recycle(std::string_view, std::string_view name) { return name == "$recycle.bin"; }

bool winupdate(std::string_view path, std::string_view) {
  return path.ends_with("\\windows\\softwaredistribution\\download");
}

bool temp(std::string_view path, std::string_view) {
  return endsWithAny(path, {"\\windows\\temp", "\\appdata\\local\\temp"});
}

bool dumps(std::string_view path, std::string_view) {
  return endsWithAny(path, {"\\windows\\minidump", "\\windows\\livekernelreports",
                            "\\programdata\\microsoft\\windows\\wer"});
}

bool delivery(std::string_view path, std::string_view) {
  return endsWithAny(path, {"\\softwaredistribution\\deliveryoptimization",
                            "\\microsoft\\windows\\deliveryoptimization\\cache"});
}

// Only right under a drive root: c:\windows.old, not d:\backup\windows.old.
bool windowsold(std::string_view path, std::string_view name) {
  return name == "windows.old" && backslashes(path) == 1;
}

bool caches(std::string_view path, std::string_view name) {
  return (name == "cache" || name == "cache2" || name == "code cache" || name == "gpucache") &&
         path.find("\\appdata\\") != std::string_view::npos;
}

// c:\users\<user>\downloads
bool downloads(std::string_view path, std::string_view name) {
  return name == "downloads" && backslashes(path) == 3 && path.find("\\users\\") != std::string_view::npos;
}

constexpr std::array folders{
    CleanupRule{"recycle", "Recycle Bin", "Deleted files still take space until the Recycle Bin is emptied.",
                "Right-click the Recycle Bin on the desktop and choose Empty Recycle Bin.", recycle},
    CleanupRule{"winupdate", "Windows Update downloads", "Update files Windows has already installed.",
                "Settings › System › Storage › Temporary files › Windows Update Cleanup "
                "(or Disk Cleanup › Clean up system files).",
                winupdate},
    CleanupRule{"temp", "Temporary files", "Files programs left behind in temp folders.",
                "Settings › System › Storage › Temporary files, or turn on Storage Sense.", temp},
    CleanupRule{"dumps", "Crash dumps and error reports", "Memory dumps and reports saved after crashes.",
                "Disk Cleanup › Clean up system files › System error memory dump files and Windows "
                "error reports.",
                dumps},
    CleanupRule{"delivery", "Delivery Optimization files", "Update pieces kept to share with other PCs.",
                "Disk Cleanup › Clean up system files › Delivery Optimization Files.", delivery},
    CleanupRule{"windowsold", "Previous Windows installation", "A copy of the old Windows kept after an upgrade.",
                "Settings › System › Storage › Temporary files › Previous Windows "
                "installation(s).",
                windowsold},
    CleanupRule{"caches", "Browser and app caches", "Copies of web pages and app data that are rebuilt when needed.",
                "Clear browsing data in each browser. Apps rebuild their caches on their own.", caches},
    CleanupRule{"downloads", "Downloads folders", "Installers and files downloaded once and often forgotten.",
                "Open the Downloads folder, sort by size and remove what you no longer need.", downloads},
};

constexpr std::array<std::string_view, 1> dumpFiles{"\\windows\\memory.dmp"};

}  // namespace

const CleanupRules& cleanupRules() {
  static const CleanupRules rules{folders, dumpFiles};
  return rules;
}

std::string_view baseName(std::string_view path) {
  auto isSep = [](char c) { return c == '\\' || c == '/'; };
  while (!path.empty() && isSep(path.back())) path.remove_suffix(1);
  const size_t sep = path.find_last_of("\\/");
  std::string_view last = sep == std::string_view::npos ? path : path.substr(sep + 1);
  if (last.size() == 2 && last[1] == ':') return {};  // a drive root such as C:
  return last;
}

}  // namespace fdsa::platform
