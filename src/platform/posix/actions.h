#pragma once
// The pieces of the Linux system actions that tests check without a desktop: the programs' argument
// lists, the file URI, and which mounts count as drives.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/posix/mounts.h"

namespace fdsa::platform {

// "file://" and the absolute path, every byte but unreserved ones and "/" percent-encoded.
std::string fileURI(std::string_view absPath);

// gdbus asking the desktop's file manager to show a folder, or a file selected in its folder.
std::vector<std::string> fileManagerCall(std::string_view absPath, bool isFile);
// xdg-open of a folder (an absolute path, so it never reads as an option).
std::vector<std::string> xdgOpenCall(std::string_view absFolder);
// pkexec running `exe` (absolute) with `args`.
std::vector<std::string> pkexecCall(std::string_view exe, const std::vector<std::string>& args);

// Starts a program found on PATH with this argv (no shell), standard streams to /dev/null. With
// `ownGroup`, in a process group of its own, so that it can be ended with all it started.
Expected<int> spawnProgram(const std::vector<std::string>& argv, bool ownGroup = false);

// Ends an elevation prompt that still waits for the user (pkexec and what it started), and lets
// none start from now on: relaunchElevated then fails with "the program is ending". For a program
// that ends, so that no prompt outlives it.
void endElevationPrompt();

// The drive type of a mount: "Local", "Removable" is decided later from the disk; "Network",
// "RAM disk"; none for pseudo, internal and optical file systems. `sourceIsBlock`: the mount's
// source is a block device.
std::optional<std::string_view> driveKind(const Mount& m, bool sourceIsBlock);

// The mounts to list, one per file system (a bind mount of a part of one already listed is left
// out), in mount-table order. `isBlock` tells whether a source is a block device.
std::vector<const Mount*> driveMounts(const std::vector<Mount>& mounts, bool (*isBlock)(const std::string&));

// A /dev/disk/by-label name as the label it stands for ("My\x20Disk" -> "My Disk").
std::string unescapeLabel(std::string_view name);

}  // namespace fdsa::platform
