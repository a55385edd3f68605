#pragma once
// The Windows window: the page from the bridge in a WebView2, or, without the runtime, in
// Microsoft Edge's app mode.
#include "base/error.h"

namespace fdsa::app {
class App;
}

namespace fdsa::host {

class Bridge;

// Opens the window, calls app.startup before the page loads, runs until the window closes, then
// calls app.shutdown and returns {}. Without a WebView2 runtime the page opens in Edge's app mode
// and this lives until that window closes. Returns an error, before app.startup, only when
// neither could be opened; the caller then serves the page to the default browser.
Status runWebViewWindow(app::App& app, Bridge& bridge);

}  // namespace fdsa::host
