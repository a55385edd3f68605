#include "host/bridge/handover.h"

namespace fdsa::host {

// An elevated copy starts through the shell with no way to hand it a private file: the restart
// is refused in a browser, and the page keeps this copy.
Expected<std::string> writeHandover(const Handover&) {
  return fail("the program cannot hand its page over to an elevated copy on Windows: close it and start it "
              "as administrator");
}

Expected<Handover> takeHandover(const std::string&) { return fail("no handover on Windows"); }

}  // namespace fdsa::host
