#pragma once
// Errors are values: a text for the user, an optional system error code and the cause that was
// wrapped, so that a caller can still find the system code under added context.
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace fdsa {

struct Error {
  std::string text;                     // the whole message, context first
  int sysCode = 0;                      // errno on Linux, a Win32 code on Windows; 0 if none
  std::shared_ptr<const Error> cause;   // what this error wraps, if anything

  Error() = default;
  explicit Error(std::string t, int code = 0) : text(std::move(t)), sysCode(code) {}

  // "context: cause", keeping the cause for callers that look for its code.
  static Error wrap(std::string context, Error cause) {
    Error e(std::move(context) + ": " + cause.text);
    e.cause = std::make_shared<const Error>(std::move(cause));
    return e;
  }

  // The first system code found along the cause chain, 0 if none.
  int code() const {
    for (const Error* e = this; e; e = e->cause.get())
      if (e->sysCode != 0) return e->sysCode;
    return 0;
  }
};

template <class T>
using Expected = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text, int code = 0) {
  return std::unexpected<Error>(Error(std::move(text), code));
}

}  // namespace fdsa
