/*
 * Builds the command-line arguments that restart serving from a handover file.
 */
#include "host/bridge/handover.h"

namespace fdsa::host {

std::vector<std::string> handoverArgs(uint16_t port, const std::string& path) {
  return {"-serve", "-port", std::to_string(port), "-handover", path};
}

}  // namespace fdsa::host
