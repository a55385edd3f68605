#pragma once
// Who may use the bridge: the checks every request passes before it is served. Kept apart from
// the HTTP code so that each rule can be tested on its own.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace fdsa::host {

// The parts of a request the checks read; absent headers are empty.
struct RequestView {
  std::string_view method;  // "GET", "POST", ...
  std::string_view target;  // path and query as sent: "/?token=..."
  std::string_view host;
  std::string_view origin;
  bool hasOrigin = false;
  std::string_view cookie;
  std::string_view authorization;
};

struct Verdict {
  enum Kind {
    pass,             // serve `path`
    login,            // the token in the query of "/", or a start path: set the cookie, send the page to "/"
    foreignHost,      // 403: the Host header names another server (DNS rebinding)
    foreignOrigin,    // 403: a POST, or a call under /api/, sent by a page of another origin
    unauthorized,     // 401: no token, or a wrong one
    badTarget,        // 400: the target is not a path
  };
  Kind kind = pass;
  std::string_view path;  // the target without its query
};

class Gate {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a start path stays valid.
  static constexpr auto startLife = std::chrono::seconds(10);

  Gate(std::string token, uint16_t port);

  // Only "127.0.0.1:<port>" is the server's own Host: the server listens on no other address, and
  // "localhost" may lead to another program listening on [::1].
  Verdict check(const RequestView& r, Clock::time_point now = Clock::now()) const;

  // A new "/start/<random>": an address that logs a browser in once, within startLife, and that
  // tells nothing of the token. For handing to programs whose command line others can read.
  Expected<std::string> newStartPath(Clock::time_point now = Clock::now());

  const std::string& token() const { return token_; }
  // The cookie's name holds the port: cookies are shared by every port of a host, and two
  // programs running at once must not replace each other's.
  const std::string& cookieName() const { return cookieName_; }
  // The Set-Cookie value that logs a browser in.
  std::string loginCookie() const;

 private:
  struct StartCode {
    std::string code;
    Clock::time_point until;
  };
  bool ownHost(std::string_view host) const;
  bool ownOrigin(std::string_view origin) const;
  bool authorized(const RequestView& r) const;
  bool useStartCode(std::string_view code, Clock::time_point now) const;

  std::string token_;
  std::string port_;
  std::string cookieName_;
  mutable std::mutex startMu_;
  mutable std::vector<StartCode> starts_;  // unused and not yet expired, or expired and not yet pruned
};

// The value of `name` in a Cookie header, empty when absent: the first of that name.
std::string_view cookieValue(std::string_view header, std::string_view name);

// Appends to `out` the cookies named `name` in the header, as "name=value" pairs split by "; ".
void appendCookies(std::string& out, std::string_view header, std::string_view name);

// Whether any cookie named `name` in the header has the value `secret`. Another page of the same
// host may set cookies of our name in front of ours; they must not lock the user out.
bool anyCookieIs(std::string_view header, std::string_view name, std::string_view secret);

}  // namespace fdsa::host
