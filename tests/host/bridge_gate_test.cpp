// The bridge's request checks, rule by rule, without a network.
#include <gtest/gtest.h>

#include "host/bridge/gate.h"
#include "host/bridge/token.h"

namespace fdsa::host {
namespace {

const std::string tok(64, 'a');

struct Case {
  const char* name;
  RequestView req;
  Verdict::Kind want;
};

TEST(BridgeGate, Table) {
  Gate g(tok, 8080);
  const std::string bearer = "Bearer " + tok;
  const std::string cookie = "x=1; ferncove_8080=" + tok + "; y=2";
  const std::string login = "/?token=" + tok;
  // RequestView holds views: the texts live here.
  const std::string wrongLogin = "/?token=" + std::string(64, 'b');
  const std::string otherPort = "ferncove_8081=" + tok;
  const Case cases[] = {
      {"bearer", {"POST", "/api/Info", "127.0.0.1:8080", "", false, "", bearer}, Verdict::pass},
      {"cookie", {"GET", "/app.js", "localhost:8080", "", false, cookie, ""}, Verdict::pass},
      {"own origin", {"POST", "/api/Info", "127.0.0.1:8080", "http://localhost:8080", true, "", bearer}, Verdict::pass},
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
      {"absolute target", {"GET", "http://127.0.0.1:8080/", "127.0.0.1:8080", "", false, "", bearer},
       Verdict::badTarget},
  };
  for (const Case& c : cases) EXPECT_EQ(g.check(c.req).kind, c.want) << c.name;
  EXPECT_EQ(g.check({"GET", "/a.js?x=1", "127.0.0.1:8080", "", false, "", bearer}).path, "/a.js");
}

TEST(BridgeGate, LoginCookie) {
  EXPECT_EQ(Gate(tok, 9).loginCookie(), "ferncove_9=" + tok + "; HttpOnly; SameSite=Strict; Path=/");
  EXPECT_EQ(cookieValue(" a=1;b = 2 ;c=", "b"), "2");
  EXPECT_EQ(cookieValue("ab=1", "a"), "");
}

TEST(BridgeToken, NewAndCompared) {
  auto a = newToken(), b = newToken();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(sameSecret(*a, *a));
  EXPECT_FALSE(sameSecret(*a, *b));
  EXPECT_FALSE(sameSecret(*a, a->substr(1)));
}

}  // namespace
}  // namespace fdsa::host
