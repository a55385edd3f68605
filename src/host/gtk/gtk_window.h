#pragma once
// Window mode on Linux: a GTK window whose web view shows the page from the bridge.
#include "base/error.h"

namespace fdsa::app {
class App;
}

namespace fdsa::host {

class Bridge;

// Opens the window, calls app.startup, and runs until the window closes; then calls
// app.shutdown and returns success. Fails, before app.startup, when there is no display or GTK
// cannot start, so that the caller can fall back to a browser.
Status runGtkWindow(app::App& app, Bridge& bridge);

}  // namespace fdsa::host
