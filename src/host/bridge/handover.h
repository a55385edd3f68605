#pragma once
// Handing the bridge's port and token to an elevated copy of the program, so that the page open in
// a browser carries on with it. They go through a file only this user (and the administrator) can
// read; the copy's command line names the file, never the token.
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace fdsa::host {

struct Handover {
  uint16_t port = 0;
  std::string token;
};

// Writes the handover to a new private file (mode 0600 under $XDG_RUNTIME_DIR); its path. Fails
// where no such file can be made, Windows included.
Expected<std::string> writeHandover(const Handover& h);

// Reads the file and removes it. Refuses a link, a file that others could read or write, and
// anything but a handover.
Expected<Handover> takeHandover(const std::string& path);

// The arguments that make the program serve again with the handover in `path`.
std::vector<std::string> handoverArgs(uint16_t port, const std::string& path);

}  // namespace fdsa::host
