#pragma once
// The few services of the operating system the page asks for beyond scans: the drive list,
// showing a folder or file in the file manager, and restarting the program with administrator
// rights.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace fdsa::platform {

struct Drive {
  std::string Path;   // "C:\" on Windows; the mount point elsewhere
  std::string Label;  // empty when there is none or it cannot be read
  std::string Type;   // "Local", "Removable", "Network" or "RAM disk"
  int64_t Total = 0;  // bytes
  int64_t Free = 0;   // bytes this user can still write (df's "available"); used is Total - Free
};

// The drives worth scanning, in letter order (Windows) or mount-table order (elsewhere).
std::vector<Drive> drives();

// Refused paths: a double quote, a carriage return or a line feed (and a NUL, which no system
// call can carry) fail with "unusual path".
Status checkUsualPath(std::string_view path);

// Shows a folder in the file manager, or with `isFile` the folder that holds the file with the
// file selected. Does not wait for the file manager.
Status openInExplorer(std::string_view path, bool isFile);

// Starts this program again with administrator rights, with `args` (empty: this process's own).
// Success means the elevated copy is starting and this one should quit. A dismissed prompt fails
// with elevationRefusedText().
Status relaunchElevated(const std::vector<std::string>& args = {});
std::string_view elevationRefusedText();

// Whether this process runs with administrator rights (root elsewhere); asks, changes nothing.
bool isElevated();

// "windows" or "linux": the page words a few hints by it.
std::string_view platformName();

}  // namespace fdsa::platform
