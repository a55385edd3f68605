#include "host/bridge/gate.h"

#include <array>

#include "host/bridge/token.h"

namespace fdsa::host {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, which is enough for hosts, schemes and the "Bearer" word.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The value of `key` in a query string ("a=1&token=x"); empty when absent.
std::string_view queryValue(std::string_view query, std::string_view key) {
  // Has no percent-decoding, and the first matching pair wins: in "a=1&token=x&token=y" it returns
  // "x". A pair without '=' is skipped.
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == key) return pair.substr(eq + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

// "host:port" with the host matched without regard to case, the port exactly.
bool hostIs(std::string_view hostport, std::string_view name, std::string_view port) {
  size_t colon = hostport.rfind(':');
  if (colon == std::string_view::npos) return false;
  return equalFold(hostport.substr(0, colon), name) && hostport.substr(colon + 1) == port;
}

// Calls `f(value)` for each cookie named `name` until it returns true; whether one did.
template <class F>
bool eachCookie(std::string_view header, std::string_view name, F&& f) {
  // Splits on ';' and trims blanks around names and values, so "a=1; b = 2" yields a→1 and b→2.
  while (!header.empty()) {
    size_t semi = header.find(';');
    std::string_view pair = trim(header.substr(0, semi));
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == name && f(trim(pair.substr(eq + 1))))
      return true;
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return false;
}

constexpr std::string_view startPrefix = "/start/";
// Start paths waiting for their use; more are refused rather than kept.
constexpr size_t maxStartCodes = 16;

}  // namespace

std::string_view cookieValue(std::string_view header, std::string_view name) {
  std::string_view found;
  eachCookie(header, name, [&](std::string_view v) {
    found = v;
    return true;
  });
  return found;
}

void appendCookies(std::string& out, std::string_view header, std::string_view name) {
  // Returns false so that every cookie of the name is visited and appended.
  eachCookie(header, name, [&](std::string_view v) {
    if (!out.empty()) out += "; ";
    out.append(name).append("=").append(v);
    return false;
  });
}

bool anyCookieIs(std::string_view header, std::string_view name, std::string_view secret) {
  // An empty cookie value never matches, whatever the secret.
  return eachCookie(header, name, [&](std::string_view v) { return !v.empty() && sameSecret(v, secret); });
}

Gate::Gate(std::string token, uint16_t port)
    : token_(std::move(token)), port_(std::to_string(port)), cookieName_("ferncove_" + port_) {}

std::string Gate::loginCookie() const {
  return cookieName_ + "=" + token_ + "; HttpOnly; SameSite=Strict; Path=/";
}

bool Gate::ownHost(std::string_view host) const {
  host = trim(host);
  return hostIs(host, "127.0.0.1", port_);
}

bool Gate::ownOrigin(std::string_view origin) const {
  origin = trim(origin);
  constexpr std::string_view scheme = "http://";
  if (origin.size() < scheme.size() || !equalFold(origin.substr(0, scheme.size()), scheme)) return false;
  return ownHost(origin.substr(scheme.size()));
}

bool Gate::authorized(const RequestView& r) const {
  std::string_view auth = trim(r.authorization);
  constexpr std::string_view bearer = "Bearer ";
  // The prefix must be followed by something, and the rest is trimmed before it is compared with
  // the token.
  if (auth.size() > bearer.size() && equalFold(auth.substr(0, bearer.size()), bearer) &&
      sameSecret(trim(auth.substr(bearer.size())), token_))
    return true;
  return anyCookieIs(r.cookie, cookieName_, token_);
}

Expected<std::string> Gate::newStartPath(Clock::time_point now) {
  // 16 random bytes become 32 lowercase hex digits.
  std::array<unsigned char, 16> raw{};
  if (Status st = osRandom(raw); !st) return std::unexpected(st.error());
  std::string code;
  for (unsigned char b : raw) {
    code += "0123456789abcdef"[b >> 4];
    code += "0123456789abcdef"[b & 15];
  }
  std::lock_guard lock(startMu_);
  // Expired codes are pruned before counting, so stale ones never take the 16 slots.
  std::erase_if(starts_, [now](const StartCode& s) { return s.until <= now; });
  if (starts_.size() >= maxStartCodes) return fail("too many start addresses are waiting for a browser");
  starts_.push_back({code, now + startLife});
  return std::string(startPrefix) + code;
}

bool Gate::useStartCode(std::string_view code, Clock::time_point now) const {
  std::lock_guard lock(startMu_);
  bool found = false;
  std::erase_if(starts_, [&](const StartCode& s) {
    if (s.until <= now) return true;
    // The size is compared before sameSecret. The found flag removes at most one matching entry,
    // while expired entries are still pruned in the same pass.
    if (found || code.size() != s.code.size() || !sameSecret(code, s.code)) return false;
    found = true;  // used once: gone
    return true;
  });
  return found;
}

Verdict Gate::check(const RequestView& r, Clock::time_point now) const {
  if (!ownHost(r.host)) return {Verdict::foreignHost, {}};
  if (r.target.empty() || r.target.front() != '/') return {Verdict::badTarget, {}};
  size_t q = r.target.find('?');
  std::string_view path = r.target.substr(0, q);
  // A POST, or any call of the program (a download too), sent by a page of another origin.
  if ((r.method == "POST" || path.starts_with("/api/")) && r.hasOrigin && !ownOrigin(r.origin))
    return {Verdict::foreignOrigin, path};
  // The query login applies only to GET "/". An empty token value falls through to the ordinary
  // authorization checks.
  if (q != std::string_view::npos && path == "/" && r.method == "GET") {
    std::string_view given = queryValue(r.target.substr(q + 1), "token");
    if (!given.empty()) return {sameSecret(given, token_) ? Verdict::login : Verdict::unauthorized, path};
  }
  // Start paths count only without a query. Both login forms come before authorized(), so a
  // browser without the cookie can still log in.
  if (path.starts_with(startPrefix) && r.method == "GET" && q == std::string_view::npos)
    return {useStartCode(path.substr(startPrefix.size()), now) ? Verdict::login : Verdict::unauthorized, path};
  if (!authorized(r)) return {Verdict::unauthorized, path};
  return {Verdict::pass, path};
}

}  // namespace fdsa::host
