#include "cli/console_texts.h"

#include "platform/actions.h"

namespace fdsa {

namespace {

bool onWindows() { return platform::platformName() == "windows"; }

constexpr ConsoleTexts windowsTexts{
    "  FerncoveDiskSpaceAnalyzer.exe                      open the app\n"
    "  FerncoveDiskSpaceAnalyzer.exe C:\\Users             open the app and scan a folder\n"
    "  FerncoveDiskSpaceAnalyzer.exe -scan C:\\ [options]  scan without a window, for scripts\n",
    "The app is a Windows program, so run it with \"start /wait\" in a Command\n"
    "Prompt, or \"Start-Process -Wait -NoNewWindow\" in PowerShell, to wait for it\n"
    "and see its output. Exit code 0 = done, 1 = failed, 2 = bad options.\n",
    "No folder given. Example: FerncoveDiskSpaceAnalyzer.exe -scan C:\\ -html report.html",
};

constexpr ConsoleTexts linuxTexts{
    "  FerncoveDiskSpaceAnalyzer                      open the app\n"
    "  FerncoveDiskSpaceAnalyzer /home                open the app and scan a folder\n"
    "  FerncoveDiskSpaceAnalyzer -scan / [options]    scan without a window, for scripts\n",
    "Exit code 0 = done, 1 = failed, 2 = bad options.\n",
    "No folder given. Example: FerncoveDiskSpaceAnalyzer -scan / -html report.html",
};

}  // namespace

const ConsoleTexts& consoleTexts() { return onWindows() ? windowsTexts : linuxTexts; }

// Permissions do not hold root back, so the advice would only mislead then; on Windows a process
// that runs elevated may still lack the backup privilege, so the advice stands.
std::string_view unreadableHint(bool elevated) {
  if (onWindows()) return "run as administrator to include them";
  return elevated ? "" : "run as root to include them";
}

}  // namespace fdsa
