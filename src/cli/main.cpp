// Program entry: the console mode for option arguments, else the window.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/window.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = fdsa::platform::programArgs(argc, argv);
  if (fdsa::wantsConsole(args)) return fdsa::runCLI(args);
  // One plain argument is the folder to scan at once; none or several: no start folder.
  return fdsa::runWindowMode(args.size() == 1 ? args[0] : std::string());
}
