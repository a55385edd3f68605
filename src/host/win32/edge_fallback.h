#pragma once
// The page in Microsoft Edge's app mode, for machines without the WebView2 runtime.
#include "base/error.h"

namespace fdsa::app {
class App;
}

namespace fdsa::host {
class Bridge;
}

namespace fdsa::host::win32 {

// Starts Edge on the page with a profile folder of our own, says so in one line on the console
// (when there is one), calls app.startup with the bridge's browser host and lives until that
// Edge process ends, App quits or Ctrl+C; then app.shutdown. `why` is the reason no web view
// window opened. An error, before app.startup, when Edge is missing or does not start.
Status runInEdge(app::App& app, Bridge& bridge, const Error& why);

}  // namespace fdsa::host::win32
