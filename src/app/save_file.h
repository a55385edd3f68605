#pragma once
// Files the program writes for the user (exports, saved scans): written under a temporary name
// of their own beside the final one and then named, so that a failure leaves nothing behind, a
// half-written file never carries the final name, and no link on the way is followed.
#include <string>

#include "base/error.h"
#include "base/fnref.h"
#include "report/outfile.h"

namespace fdsa::app {

// Writes `path` through `write`, which fills the file and closes it. Without `replace`, an
// existing `path` is never replaced: the error then says the name is taken (platform::taken).
// Errors name the path: "cannot write <path>: <reason>".
Status saveFile(const std::string& path, bool replace, FnRef<Status(OutFile&)> write);

}  // namespace fdsa::app
