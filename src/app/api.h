#pragma once
// Calling App's operations by name with JSON arguments: the one entry every transport uses.
#include <string>

namespace fdsa::app {

struct CallResult {
  enum Kind {
    ok,          // `body` is the result as JSON text ("null" for none)
    failed,      // the operation failed; `body` is the error's text
    unknownOp,   // no operation of that name; `body` says so
    badArgs,     // the arguments are not a JSON array or not of the operation's types; `body` says why
  };
  Kind kind = ok;
  std::string body;
};

}  // namespace fdsa::app
