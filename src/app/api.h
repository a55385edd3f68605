#pragma once
// Calling App's operations by name with JSON arguments: the one entry every transport uses.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace fdsa::app {

struct CallResult {
  enum Kind {
    ok,          // `body` is the result as JSON text ("null" for none)
    failed,      // the operation failed; `body` is the error's text
    unknownOp,   // no operation of that name; `body` says so
    badArgs,     // the arguments are not a JSON array or not of the operation's types; `body` says why
  };
  CallResult() = default;
  CallResult(Kind k, std::string b) : kind(k), body(std::move(b)) {}

  Kind kind = ok;
  std::string body;
  // The number of the result current during the call (Current::gen, 0 before any); -1 when a new
  // one became current meanwhile, so that the answer may be of either. Pages drop an answer about
  // a result other than the one they show. Empty for an answer App did not give.
  std::optional<int64_t> result;
};

}  // namespace fdsa::app
