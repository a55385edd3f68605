#pragma once
// Console texts that name the platform's own program file, paths and habits.
#include <string_view>

namespace fdsa {

struct ConsoleTexts {
  std::string_view usageCommands;  // the lines under "Usage:"
  std::string_view usageClosing;   // the paragraph after the options
  std::string_view noFolder;       // said when no folder is given
};
const ConsoleTexts& consoleTexts();

// The advice after the count of unreadable folders; empty where elevation would not help.
std::string_view unreadableHint(bool elevated);

}  // namespace fdsa
