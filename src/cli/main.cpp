// Program entry: the console mode for option arguments, else the window.
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = fdsa::platform::programArgs(argc, argv);
  if (fdsa::wantsConsole(args)) return fdsa::runCLI(args);
  fdsa::platform::Console con = fdsa::platform::attachConsole();
  std::fputs("\nThe window is not part of this build yet; use the console mode.\n", con.err);
  std::fputs(fdsa::usageText().c_str(), con.err);
  return 2;
}
