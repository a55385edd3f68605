#include "host/win32/edge_fallback.h"

#include <windows.h>

#include <cstdio>
#include <thread>

#include "app/app.h"
#include "host/bridge/bridge.h"
#include "host/bridge/browser_host.h"
#include "host/win32/edge_app.h"
#include "host/win32/runtime_locator.h"
#include "platform/process.h"
#include "platform/win32/wide.h"

namespace fdsa::host::win32 {

Status runInEdge(app::App& app, Bridge& bridge, const Error& why) {
  auto edge = findEdge();
  if (!edge) return fail(why.text + "; " + edge.error().text);
  auto profile = localDataFolder(L"Edge");
  if (!profile) return std::unexpected(profile.error());
  // App may call its host until App is destroyed, after this returns: the host stays.
  auto* host = new BrowserHost(bridge);
  app.startup(*host);
  bridge.serve();
  // Edge's command line is seen by every user: a one-time address, not the token.
  auto start = bridge.startURL();
  if (!start) return std::unexpected(start.error());
  auto process = startEdgeApp(*edge, platform::toWide(*start), *profile);
  if (!process) return std::unexpected(process.error());

  platform::Console con = platform::attachConsole();
  std::fprintf(con.out, "Ferncove Disk Space Analyzer: %s, so the page opens in Microsoft Edge.\n",
               why.text.c_str());
  std::fflush(con.out);

  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Edge closing ends the program like closing the window does.
  std::thread watch([&] {
    HANDLE both[2] = {*process, stop};
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0) host->quit();
  });
  {
    auto interrupt = platform::onInterrupt([host] { host->quit(); });
    host->waitForQuit();
  }
  SetEvent(stop);
  watch.join();
  // Ended by App or Ctrl+C: the Edge window would only show a page without its program.
  if (WaitForSingleObject(*process, 0) == WAIT_TIMEOUT) TerminateProcess(*process, 0);
  CloseHandle(*process);
  CloseHandle(stop);
  app.shutdown();
  return {};
}

}  // namespace fdsa::host::win32
