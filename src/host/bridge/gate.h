#pragma once
// Who may use the bridge: the checks every request passes before it is served. Kept apart from
// the HTTP code so that each rule can be tested on its own.
#include <cstdint>
#include <string>
#include <string_view>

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
    login,            // the right token in the query of "/": set the cookie, send the page to "/"
    foreignHost,      // 403: the Host header names another server (DNS rebinding)
    foreignOrigin,    // 403: a POST sent by a page of another origin
    unauthorized,     // 401: no token, or a wrong one
    badTarget,        // 400: the target is not a path
  };
  Kind kind = pass;
  std::string_view path;  // the target without its query
};

class Gate {
 public:
  Gate(std::string token, uint16_t port);

  Verdict check(const RequestView& r) const;

  const std::string& token() const { return token_; }
  // The cookie's name holds the port: cookies are shared by every port of a host, and two
  // programs running at once must not replace each other's.
  const std::string& cookieName() const { return cookieName_; }
  // The Set-Cookie value that logs a browser in.
  std::string loginCookie() const;

 private:
  bool ownHost(std::string_view host) const;
  bool ownOrigin(std::string_view origin) const;
  bool authorized(const RequestView& r) const;

  std::string token_;
  std::string port_;
  std::string cookieName_;
};

// The value of `name` in a Cookie header, empty when absent.
std::string_view cookieValue(std::string_view header, std::string_view name);

}  // namespace fdsa::host
