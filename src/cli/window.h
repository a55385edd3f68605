#pragma once
// Window mode and the -serve command: App behind the loopback bridge, shown in the desktop
// window where this build has one, else in a browser.
#include <span>
#include <string>

#include "cli/flags.h"
#include "platform/process.h"

namespace fdsa {

// Window mode (no options, or one folder): the exit code.
int runWindowMode(std::string startPath);

// `-serve [FOLDER] [-port N]`, once runCLI has parsed its options with `flags` (which also hold
// -port, stored in *port). Options after the folder are parsed here. The exit code.
int runServe(FlagSet& flags, std::string folder, int64_t* port, platform::Console con);

}  // namespace fdsa
