#include "cli/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "app/app.h"
#include "base/civil.h"
#include "platform/process.h"
#include "cli/cli.h"
#include "host/bridge/bridge.h"
#include "host/bridge/browser_host.h"
#include "host/bridge/desktop.h"
#include "host/bridge/handover.h"
#include "platform/files.h"

#if defined(FDSA_HAVE_GTK) && __has_include("host/gtk/gtk_window.h")
#include "host/gtk/gtk_window.h"
#define FDSA_WINDOW_GTK 1
#elif defined(FDSA_HAVE_WEBVIEW) && __has_include("host/win32/webview_window.h")
#include "host/win32/webview_window.h"
#define FDSA_WINDOW_WEBVIEW 1
#endif

namespace fdsa {

namespace {

// How long an elevated copy waits for the port of the copy it replaces.
constexpr auto handoverWait = std::chrono::seconds(15);

// "2024/06/07 13:05:09 text": the window host's failure line.
void datedError(FILE* err, const std::string& text) {
  const CivilTime now = localTime(std::chrono::system_clock::now(), platform::utcOffsetSeconds);
  std::fprintf(err, "%s %s\n", logTime(now).c_str(), text.c_str());
  std::fflush(err);
}

// Stops the bridge and App. A call that does not end (a prompt, a program that never answers)
// was answered with an error by the bridge; the process then ends at once instead of waiting.
int endServing(app::App& app, host::Bridge& bridge) {
  // A prompt's call then ends by itself, removing what it left for the elevated copy.
  host::endPrompts();
  if (!bridge.stop()) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  app.shutdown();
  return 0;
}

// The page in a browser until Ctrl+C, SIGTERM or App's quit; a running scan is cancelled then.
// App has its host and the bridge serves already. `why` is set when a desktop window was wanted
// and could not be opened.
int serveInBrowser(app::App& app, host::Bridge& bridge, host::BrowserHost& browser, platform::Console con,
                   const std::optional<std::string>& why) {
  auto interrupt = platform::onInterrupt([&browser] { browser.quit(); });
  if (why) {
    std::string port = std::to_string(bridge.port());
    if (!why->empty()) std::fprintf(con.out, "No window could be opened (%s), so ", why->c_str());
    std::fputs(why->empty() ? "The page opens in a browser: " : "the page opens in a browser: ", con.out);
    if (host::hasDesktop())
      std::fputs("if it does not appear, open the address above; Ctrl+C ends the program.\n", con.out);
    else
      std::fprintf(con.out,
                   "open the address above (from another computer through ssh -L %s:127.0.0.1:%s); "
                   "Ctrl+C ends the program.\n",
                   port.c_str(), port.c_str());
  }
  std::fflush(con.out);
  // The browser's command line is seen by every user: it gets a one-time address, not the token.
  if (why && host::hasDesktop())
    if (auto start = bridge.startURL()) (void)host::openInBrowser(*start);
  browser.waitForQuit();
  return endServing(app, bridge);
}

// A folder named on the command line is relative to the folder the program started in; the page
// has no current folder and takes whole paths only.
std::string startFolder(std::string given) {
  if (given.empty() || platform::isAbsolute(given)) return given;
  return normalizeRoot(given).value_or(given);
}

}  // namespace

int runWindowMode(std::string startPath) {
  platform::Console con = platform::attachConsole();
  // Declared before App, so that they outlive a scan that App's destructor waits for.
  std::unique_ptr<host::Bridge> bridge;
  std::optional<host::BrowserHost> browser;
  app::App app(startFolder(std::move(startPath)));
  auto started = host::Bridge::start(app, 0);
  if (!started) {
    datedError(con.err, started.error().text);
    return 1;
  }
  bridge = std::move(*started);
  // The address also beside a window: the same page opens in a browser, and scripts follow it.
  // Connections wait until the window (or the browser host) has given App its host.
  std::fprintf(con.out, "%s\n", bridge->url().c_str());
  std::fflush(con.out);
  std::optional<std::string> why = std::string();
#if FDSA_WINDOW_GTK
  Status shown = host::runGtkWindow(app, *bridge);
#elif FDSA_WINDOW_WEBVIEW
  Status shown = host::runWebViewWindow(app, *bridge);
#else
  Status shown = fail("");
#endif
  if (shown) return endServing(app, *bridge);
  why = shown.error().text;
  browser.emplace(*bridge);
  app.startup(*browser);
  bridge->serve();
  return serveInBrowser(app, *bridge, *browser, con, why);
}

int runServe(FlagSet& flags, std::string folder, int64_t* port, std::string* handover, platform::Console con) {
  auto bad = [&](const std::string& why) {
    std::fprintf(con.err, "\n%s\n\n", why.c_str());
    std::fputs(usageText().c_str(), con.err);
    return 2;
  };
  // -serve FOLDER -port N: the options after the folder.
  std::vector<std::string> rest = flags.args();
  if (folder.empty() && !rest.empty()) {
    folder = rest.front();
    rest.erase(rest.begin());
    if (Status st = flags.parse(rest); !st) return bad(st.error().text);
    rest = flags.args();
  }
  if (!rest.empty()) return bad("-serve takes one folder; more arguments were given: " + rest.front());
  if (*port < 0 || *port > 65535)
    return bad("invalid value \"" + std::to_string(*port) + "\" for flag -port: value out of range");

  std::string token;
  if (!handover->empty()) {
    auto h = host::takeHandover(*handover);
    if (!h) {
      std::fprintf(con.err, "error: %s\n", h.error().text.c_str());
      return 1;
    }
    *port = h->port;
    token = std::move(h->token);
  }

  std::unique_ptr<host::Bridge> bridge;
  std::optional<host::BrowserHost> browser;
  app::App app(startFolder(std::move(folder)));
  auto started = host::Bridge::start(app, static_cast<uint16_t>(*port), token);
  // The copy this one replaces lets go of the port as it ends.
  for (auto until = std::chrono::steady_clock::now() + handoverWait;
       !started && !token.empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    started = host::Bridge::start(app, static_cast<uint16_t>(*port), token);
  }
  if (!started) {
    std::fprintf(con.err, "error: %s\n", started.error().text.c_str());
    return 1;
  }
  bridge = std::move(*started);
  browser.emplace(*bridge);
  // App has its host before anyone can reach it by the printed address.
  app.startup(*browser);
  bridge->serve();
  std::fprintf(con.out, "%s\n", bridge->url().c_str());
  return serveInBrowser(app, *bridge, *browser, con, std::nullopt);
}

}  // namespace fdsa
