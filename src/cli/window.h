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
// -port, stored in *port, and -handover, in *handover). Options after the folder are parsed here.
// -handover FILE: take over the port and token of the copy that started this one elevated. The
// exit code.
int runServe(FlagSet& flags, std::string folder, int64_t* port, std::string* handover, platform::Console con);

}  // namespace fdsa
