#pragma once
// The few desktop services a page in a plain browser needs from the system.
#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa::host {

// Whether a desktop session exists to open a browser in (always on Windows; on Linux an X11 or
// Wayland display).
bool hasDesktop();

// Opens the address in the default browser (xdg-open, ShellExecuteW); does not wait for it.
Status openInBrowser(std::string_view url);

// The user's download folder: $XDG_DOWNLOAD_DIR, else `xdg-user-dir DOWNLOAD`, else ~/Downloads
// on Linux; the Downloads known folder on Windows. Created when missing.
Expected<std::string> downloadFolder();

// Ends the prompts still waiting for the user (an elevation), whose calls then fail; none start
// afterwards. For a program that ends, so that none outlives it. Windows' prompt is the system's.
void endPrompts();

// Whether anything exists at the path (a file, a folder, a dangling link). Not being able to
// tell (a folder on the way that is a file or cannot be searched, a name too long) is an error.
Expected<bool> pathExists(const std::string& path);

}  // namespace fdsa::host
