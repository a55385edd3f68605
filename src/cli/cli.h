#pragma once
// The console mode: one scan, a summary, the requested reports and an exit code.
#include <cstdio>
#include <span>
#include <string>

#include "platform/process.h"
#include "scan/model.h"

namespace fdsa {

// Whether these arguments ask for the console mode rather than the window.
bool wantsConsole(std::span<const std::string> args);

int runCLI(std::span<const std::string> args);
int runCLI(std::span<const std::string> args, platform::Console con);

std::string usageText();
void cliSummary(FILE* out, const Result& r);

}  // namespace fdsa
