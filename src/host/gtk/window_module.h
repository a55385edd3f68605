#pragma once
// The window lives in a module of its own, embedded in the program and loaded only in window
// mode, so that the console mode neither loads GTK and WebKit nor needs them installed.
#include "base/error.h"

namespace fdsa::app {
class App;
}

namespace fdsa::host {

class Bridge;

// The module's entry, found by name after loading.
inline constexpr char windowModuleEntry[] = "fdsa_gtk_window_run";
using WindowModuleEntry = void (*)(app::App*, Bridge*, Status*);

// Inside the module: opens the window, calls app.startup and runs until the window closes.
Status openGtkWindow(app::App& app, Bridge& bridge);

}  // namespace fdsa::host
