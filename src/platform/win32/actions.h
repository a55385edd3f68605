#pragma once
// The command line that starts the Windows file manager, for the tests.
#include <string>
#include <string_view>

namespace fdsa::platform {

// "<windir>\explorer.exe" as the program; the command line is the quoted program, a space, and the
// quoted path, with "/select," before it when a file is to be selected.
std::string explorerProgram(std::string_view windir);
std::string explorerCommandLine(std::string_view windir, std::string_view path, bool isFile);

}  // namespace fdsa::platform
