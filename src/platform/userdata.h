#pragma once
// Where the program keeps the user's own data, and how the platform compares paths.
#include <string>

namespace fdsa::platform {

// The user's local application data folder: LOCALAPPDATA on Windows, $XDG_DATA_HOME or else
// ~/.local/share elsewhere; empty when none is known.
std::string localDataFolder();

// The user's home folder: USERPROFILE on Windows, $HOME elsewhere; empty when none is known.
std::string homeFolder();

// Whether two paths that differ only in letter case name one file (Windows).
bool pathsIgnoreCase();

}  // namespace fdsa::platform
