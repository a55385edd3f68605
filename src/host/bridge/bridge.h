#pragma once
// The loopback HTTP server between the page and App: the page's files, App's operations as
// `POST /api/<Operation>`, App's events as a server-sent event stream at `/api/events`, and
// written exports as downloads at `GET /api/download/<ID>`.
// Every window loads the page from it, and so can a plain browser.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/api.h"
#include "app/downloads.h"
#include "base/error.h"

namespace fdsa::app {
class App;
}

namespace fdsa::host {

class Bridge {
 public:
  // Calls one operation by name with its arguments as a JSON array.
  using Caller = std::function<app::CallResult(std::string_view op, std::string_view argsJson)>;
  // The written export of a download's identifier, once; none when there is no such download.
  using Fetcher = std::function<std::optional<app::DownloadFile>(std::string_view id)>;

  // Listens on 127.0.0.1:`port` (0: a free port chosen by the system) with a new token.
  // Connections wait in the system's queue until serve().
  // `token`: the one to use, handed over by the copy this one replaces; empty: a new one.
  static Expected<std::unique_ptr<Bridge>> start(app::App& app, uint16_t port, std::string token = {});
  static Expected<std::unique_ptr<Bridge>> start(Caller call, uint16_t port, std::string token = {},
                                                 Fetcher fetch = {});

  // Starts answering; call once App has its host, so that no call finds App without one.
  // Idempotent.
  void serve();

  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // "http://127.0.0.1:<port>/?token=<token>"
  const std::string& url() const;
  // "http://127.0.0.1:<port>/start/<random>": logs a browser in once, within a few seconds, and
  // tells nothing of the token; for command lines that other users can read.
  Expected<std::string> startURL();
  uint16_t port() const;
  const std::string& token() const;

  // Sends the event to every connected event stream; never waits for a client. Any thread.
  void emit(std::string_view name, std::string_view json);

  // Stops serving and joins the server's threads. Calls that do not end within a moment are
  // answered with an error and left running: false then, and the process must end without
  // destroying what they use (App, this bridge). Idempotent.
  bool stop();

  struct Impl;

 private:
  explicit Bridge(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace fdsa::host
