// The parts of the system actions that are the same on every platform.
#include "platform/actions.h"

namespace fdsa::platform {

Status checkUsualPath(std::string_view path) {
  // Such a path cannot be passed on safely as one argument (a quote, a line break) or at all (NUL).
  if (path.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos) return fail("unusual path");
  return {};
}

}  // namespace fdsa::platform
