// Nothing reaches App before serve(): a script that calls the printed address at once must not
// find App without its host.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "host/bridge/bridge.h"

namespace fdsa::host {
namespace {

int connectTo(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Whether a byte arrives within `ms`.
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// Reads until the peer closes, a read fails, 30 seconds pass with nothing new, or the text so far
// holds "ok":true, so the test needn't wait for the connection to close.
std::string readAll(int fd) {
  std::string out;
  char buf[4096];
  while (readable(fd, 30000)) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.find("\"ok\":true") != std::string::npos) break;
  }
  return out;
}

TEST(BridgeServe, ACallMadeBeforeServeIsAnsweredOnlyAfterIt) {
  // `serving` turns true just before serve(), so `early` counts handler calls that ran while the
  // bridge was started but not yet serving.
  std::atomic<bool> serving = false;
  std::atomic<int> early = 0, calls = 0;
  // The handler counts every call and answers each one with the same small JSON body.
  auto bridge = Bridge::start(
      [&](std::string_view, std::string_view) {
        ++calls;
        if (!serving) ++early;
        return app::CallResult{app::CallResult::ok, "{\"ok\":true}"};
      },
      0);
  ASSERT_TRUE(bridge) << bridge.error().text;
  Bridge& b = **bridge;

  // The connect itself must already succeed before serve(), since a negative descriptor stops the
  // test.
  int fd = connectTo(b.port());
  ASSERT_GE(fd, 0);
  const std::string host = "127.0.0.1:" + std::to_string(b.port());
  // A complete authorised request whose body "[]" is exactly the two bytes that Content-Length
  // states.
  const std::string req = "POST /api/Info HTTP/1.1\r\nHost: " + host + "\r\nAuthorization: Bearer " + b.token() +
                          "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]";
  ASSERT_EQ(::write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));

  // Long enough for an accepting server to answer many times over.
  EXPECT_FALSE(readable(fd, 300)) << "answered before serve()";
  // The handler has not run, so no part of App was reached.
  EXPECT_EQ(calls.load(), 0);

  serving = true;
  b.serve();
  std::string answer = readAll(fd);
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  EXPECT_NE(answer.find("{\"ok\":true}"), std::string::npos) << answer;
  EXPECT_EQ(calls.load(), 1);
  // The single call came only after `serving` was set.
  EXPECT_EQ(early.load(), 0);
  b.stop();
}

}  // namespace
}  // namespace fdsa::host
