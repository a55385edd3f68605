// Cleanup rules for Windows: the Recycle Bin, update, temporary, dump and delivery folders, an
// old Windows installation, app caches and downloads. Paths and names arrive lower-cased.
#include <algorithm>
#include <array>

#include "platform/cleanup.h"

namespace fdsa::platform {

namespace {

// Suffix tests against lower-cased paths; each suffix starts with a backslash, so
// "c:\mywindows\temp" does not match "\windows\temp".
bool endsWithAny(std::string_view path, std::initializer_list<std::string_view> ends) {
  return std::any_of(ends.begin(), ends.end(), [&](std::string_view e) { return path.ends_with(e); });
}

size_t backslashes(std::string_view path) { return static_cast<size_t>(std::count(path.begin(), path.end(), '\\')); }

// Matched by name alone, at any depth.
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

// These cache names count only when an AppData folder lies somewhere above them.
bool caches(std::string_view path, std::string_view name) {
  return (name == "cache" || name == "cache2" || name == "code cache" || name == "gpucache") &&
         path.find("\\appdata\\") != std::string_view::npos;
}

// c:\users\<user>\downloads
bool downloads(std::string_view path, std::string_view name) {
  return name == "downloads" && backslashes(path) == 3 && path.find("\\users\\") != std::string_view::npos;
}

// Each rule pairs its name with a predicate that is given the lower-cased path and the folder
// name.
constexpr std::array folders{
    CleanupLocation{"recycle", recycle},
    CleanupLocation{"winupdate", winupdate},
    CleanupLocation{"temp", temp},
    CleanupLocation{"dumps", dumps},
    CleanupLocation{"delivery", delivery},
    CleanupLocation{"windowsold", windowsold},
    CleanupLocation{"caches", caches},
    CleanupLocation{"downloads", downloads},
};

constexpr std::array<std::string_view, 1> dumpFiles{"\\windows\\memory.dmp"};

// X:\Windows, X:\Program Files and X:\Program Files (x86), and all below them.
bool managed(std::string_view path) {
  // Only paths that begin with a drive prefix such as "c:\" can be managed; UNC and relative paths
  // never are.
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return false;
  std::string_view top = path.substr(3);
  // The first folder below the root: "c:\program files (x86)\app" gives "program files (x86)", and
  // "c:\windows" with no further backslash keeps "windows".
  top = top.substr(0, top.find('\\'));
  return top == "windows" || top == "program files" || top == "program files (x86)";
}

}  // namespace

const CleanupLocations& cleanupLocations() {
  // Built on the first call and shared by reference from then on.
  static const CleanupLocations rules{folders, dumpFiles, managed};
  return rules;
}

}  // namespace fdsa::platform
