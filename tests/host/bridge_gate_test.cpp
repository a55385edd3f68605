// The bridge's request checks, rule by rule, without a network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/bridge/gate.h"
#include "host/bridge/token.h"

namespace fdsa::host {
namespace {

// The fixed secret for every test. It has 64 characters, the length newToken is shown to produce
// at the end of this file.
const std::string tok(64, 'a');

struct GateCase {
  const char* name;
  RequestView req;
  Verdict::Kind want;
};

TEST(BridgeGate, Table) {
  // The gate is given the token and the port. The port must appear in Host, in Origin and in the
  // cookie name.
  Gate g(tok, 8080);
  const std::string bearer = "Bearer " + tok;
  // Our cookie sits between other cookies, so the gate must find it by name within the header.
  const std::string cookie = "x=1; ferncove_8080=" + tok + "; y=2";
  const std::string login = "/?token=" + tok;
  // RequestView holds views: the texts live here.
  const std::string wrongLogin = "/?token=" + std::string(64, 'b');
  const std::string otherPort = "ferncove_8081=" + tok;
  // A page on another port of 127.0.0.1 may set a cookie of our name, sent before ours.
  const std::string tossed = "ferncove_8080=x; ferncove_8080=" + tok;
  const std::string onlyTossed = "ferncove_8080=x; ferncove_8080=";
  // The prefix, short and long variants below show that the login, the bearer and the cookie must
  // match the token at its exact length.
  const std::string prefixLogin = "/?token=" + tok.substr(0, 1);
  const std::string shortLogin = "/?token=" + tok.substr(0, 63);
  const std::string longLogin = "/?token=" + tok + "a";
  const std::string longBearer = bearer + "a";
  const std::string prefixCookie = "ferncove_8080=" + tok.substr(0, 1);
  const std::string longCookie = "ferncove_8080=" + tok + "a";
  const GateCase cases[] = {
      {"bearer", {"POST", "/api/Info", "127.0.0.1:8080", "", false, "", bearer}, Verdict::pass},
      {"cookie", {"GET", "/app.js", "127.0.0.1:8080", "", false, cookie, ""}, Verdict::pass},
      {"own origin", {"POST", "/api/Info", "127.0.0.1:8080", "http://127.0.0.1:8080", true, "", bearer}, Verdict::pass},
      {"tossed cookie before ours", {"GET", "/", "127.0.0.1:8080", "", false, tossed, ""}, Verdict::pass},
      {"only tossed cookies", {"GET", "/", "127.0.0.1:8080", "", false, onlyTossed, ""}, Verdict::unauthorized},
      {"login by the first character", {"GET", prefixLogin, "127.0.0.1:8080", "", false, "", ""},
       Verdict::unauthorized},
      {"login one character short", {"GET", shortLogin, "127.0.0.1:8080", "", false, "", ""},
       Verdict::unauthorized},
      {"login one character more", {"GET", longLogin, "127.0.0.1:8080", "", false, "", ""},
       Verdict::unauthorized},
      {"bearer one character more", {"POST", "/api/Info", "127.0.0.1:8080", "", false, "", longBearer},
       Verdict::unauthorized},
      {"cookie of the first character", {"GET", "/", "127.0.0.1:8080", "", false, prefixCookie, ""},
       Verdict::unauthorized},
      {"cookie one character more", {"GET", "/", "127.0.0.1:8080", "", false, longCookie, ""},
       Verdict::unauthorized},
      {"localhost", {"GET", "/", "localhost:8080", "", false, "", bearer}, Verdict::foreignHost},
      {"localhost origin", {"POST", "/api/Info", "127.0.0.1:8080", "http://localhost:8080", true, "", bearer},
       Verdict::foreignOrigin},
      {"port with a digit more", {"GET", "/", "127.0.0.1:80801", "", false, "", bearer}, Verdict::foreignHost},
      {"port cut short", {"GET", "/", "127.0.0.1:808", "", false, "", bearer}, Verdict::foreignHost},
      {"origin port with a digit more",
       {"POST", "/api/Info", "127.0.0.1:8080", "http://127.0.0.1:80801", true, "", bearer}, Verdict::foreignOrigin},
      {"origin with a path", {"POST", "/api/Info", "127.0.0.1:8080", "http://127.0.0.1:8080/x", true, "", bearer},
       Verdict::foreignOrigin},
      {"start path never given", {"GET", "/start/00112233445566778899aabbccddeeff", "127.0.0.1:8080", "", false,
                                  "", ""}, Verdict::unauthorized},
      {"login", {"GET", login, "127.0.0.1:8080", "", false, "", ""}, Verdict::login},
      {"wrong login", {"GET", wrongLogin, "127.0.0.1:8080", "", false, "", ""},
       Verdict::unauthorized},
      {"nothing", {"GET", "/", "127.0.0.1:8080", "", false, "", ""}, Verdict::unauthorized},
      {"short bearer", {"POST", "/api/Info", "127.0.0.1:8080", "", false, "", "Bearer aaaa"}, Verdict::unauthorized},
      {"cookie of another port", {"GET", "/", "127.0.0.1:8080", "", false, otherPort, ""},
       Verdict::unauthorized},
      {"foreign host", {"GET", login, "evil.test:8080", "", false, "", bearer}, Verdict::foreignHost},
      {"no host", {"GET", "/", "", "", false, "", bearer}, Verdict::foreignHost},
      {"other port", {"GET", "/", "127.0.0.1:80", "", false, "", bearer}, Verdict::foreignHost},
      {"foreign origin", {"POST", "/api/Info", "127.0.0.1:8080", "https://evil.test", true, "", bearer},
       Verdict::foreignOrigin},
      {"empty origin", {"POST", "/api/Info", "127.0.0.1:8080", "", true, "", bearer}, Verdict::foreignOrigin},
      {"origin on GET is not asked", {"GET", "/", "127.0.0.1:8080", "https://evil.test", true, "", bearer},
       Verdict::pass},
      {"foreign origin on a download",
       {"GET", "/api/download/0123456789abcdef", "127.0.0.1:8080", "https://evil.test", true, "", bearer},
       Verdict::foreignOrigin},
      {"own origin on a download",
       {"GET", "/api/download/0123456789abcdef", "127.0.0.1:8080", "http://127.0.0.1:8080", true, "", bearer},
       Verdict::pass},
      {"download without a token", {"GET", "/api/download/0123456789abcdef", "127.0.0.1:8080", "", false, "", ""},
       Verdict::unauthorized},
      {"absolute target", {"GET", "http://127.0.0.1:8080/", "127.0.0.1:8080", "", false, "", bearer},
       Verdict::badTarget},
  };
  // Only the verdict's kind is compared, and the case name labels any failure.
  for (const GateCase& c : cases) EXPECT_EQ(g.check(c.req).kind, c.want) << c.name;
  // The path in a verdict drops the query string, so "/a.js?x=1" yields "/a.js".
  EXPECT_EQ(g.check({"GET", "/a.js?x=1", "127.0.0.1:8080", "", false, "", bearer}).path, "/a.js");
}

TEST(BridgeGate, StartPathOnceAndShortly) {
  Gate g(tok, 8080);
  // The time is passed explicitly, so expiry can be tested without waiting.
  const auto t0 = Gate::Clock::now();
  auto first = g.newStartPath(t0);
  auto second = g.newStartPath(t0);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(first->starts_with("/start/"));
  // The start path must not contain even the token's first eight characters.
  EXPECT_EQ(first->find(tok.substr(0, 8)), std::string::npos);
  auto at = [&](const std::string& target, const char* method, const char* host, Gate::Clock::time_point now) {
    return g.check({method, target, host, "", false, "", ""}, now).kind;
  };
  // A prefix made by cutting the last character off the path.
  const std::string cut = first->substr(0, first->size() - 1);
  const std::string withQuery = *first + "?a=1";
  EXPECT_EQ(at(cut, "GET", "127.0.0.1:8080", t0), Verdict::unauthorized) << "a prefix";
  EXPECT_EQ(at(*first + "0", "GET", "127.0.0.1:8080", t0), Verdict::unauthorized) << "a character more";
  EXPECT_EQ(at(withQuery, "GET", "127.0.0.1:8080", t0), Verdict::unauthorized) << "with a query";
  // Only GET may use a start path.
  EXPECT_EQ(at(*first, "POST", "127.0.0.1:8080", t0), Verdict::unauthorized) << "by POST";
  EXPECT_EQ(at(*first, "GET", "evil.test:8080", t0), Verdict::foreignHost);
  // The earlier refused attempts did not use the path up, so it still logs in once here.
  EXPECT_EQ(at(*first, "GET", "127.0.0.1:8080", t0), Verdict::login);
  // A start path works only once.
  EXPECT_EQ(at(*first, "GET", "127.0.0.1:8080", t0), Verdict::unauthorized) << "used twice";
  // At exactly startLife after creation the path has already expired.
  EXPECT_EQ(at(*second, "GET", "127.0.0.1:8080", t0 + Gate::startLife), Verdict::unauthorized) << "too late";
  auto third = g.newStartPath(t0);
  ASSERT_TRUE(third);
  // Halfway through its life a path still works.
  EXPECT_EQ(at(*third, "GET", "127.0.0.1:8080", t0 + Gate::startLife / 2), Verdict::login);
}

TEST(BridgeGate, StartPathsWaitingAreBounded) {
  Gate g(tok, 8080);
  const auto t0 = Gate::Clock::now();
  std::vector<std::string> paths;
  // Sixteen start paths are allowed to wait at the same time.
  for (int i = 0; i < 16; ++i) {
    auto p = g.newStartPath(t0);
    ASSERT_TRUE(p) << i;
    paths.push_back(*p);
  }
  auto refused = g.newStartPath(t0);
  ASSERT_FALSE(refused) << "a 17th start address";
  EXPECT_EQ(refused.error().text, "too many start addresses are waiting for a browser");
  // A used one makes room for one more, and an expired one too.
  EXPECT_EQ(g.check({"GET", paths[0], "127.0.0.1:8080", "", false, "", ""}, t0).kind, Verdict::login);
  EXPECT_TRUE(g.newStartPath(t0));
  EXPECT_FALSE(g.newStartPath(t0));
  // At t0 + startLife all the waiting paths have expired, which makes room again.
  EXPECT_TRUE(g.newStartPath(t0 + Gate::startLife));
}

TEST(BridgeGate, LoginCookie) {
  EXPECT_EQ(Gate(tok, 9).loginCookie(), "ferncove_9=" + tok + "; HttpOnly; SameSite=Strict; Path=/");
  // Spaces around names and values are trimmed, so "b = 2 " gives "2".
  EXPECT_EQ(cookieValue(" a=1;b = 2 ;c=", "b"), "2");
  // Names match whole, so "ab" is not the cookie "a".
  EXPECT_EQ(cookieValue("ab=1", "a"), "");
  // With duplicate names, cookieValue returns the first value.
  EXPECT_EQ(cookieValue("b=1; b=2", "b"), "1");
  // anyCookieIs tests every cookie of the name, yet "ab=3" does not count for "b", and a bare "b"
  // without '=' does not equal an empty value.
  EXPECT_TRUE(anyCookieIs("b=1; b=2", "b", "2"));
  EXPECT_FALSE(anyCookieIs("b=1; b=2; ab=3", "b", "3"));
  EXPECT_FALSE(anyCookieIs("b=; b", "b", ""));
  std::string own;
  // appendCookies keeps only the cookies named b, writes them as "name=value", and joins them
  // across calls with "; ", so "b = 4" comes out as "b=4".
  appendCookies(own, "a=1; b=2; ab=3; b = 4", "b");
  appendCookies(own, "c=5", "b");
  appendCookies(own, "b=6", "b");
  EXPECT_EQ(own, "b=2; b=4; b=6");
}

TEST(BridgeToken, NewAndCompared) {
  auto a = newToken(), b = newToken();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(sameSecret(*a, *a));
  EXPECT_FALSE(sameSecret(*a, *b));
  // Strings of different lengths never compare equal, even when one is a suffix of the other.
  EXPECT_FALSE(sameSecret(*a, a->substr(1)));
}

}  // namespace
}  // namespace fdsa::host
