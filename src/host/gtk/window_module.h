#pragma once
// The window lives in a module of its own, embedded in the program and loaded only in window
// mode, so that the console mode neither loads GTK and WebKit nor needs them installed. The
// module reaches the program only through the table it is handed: the program exports nothing.
#include <string>
#include <string_view>

#include "base/error.h"

namespace fdsa::app {
class App;
class Host;
}  // namespace fdsa::app

namespace fdsa::host {

class Bridge;

// What the module calls in the program.
struct ProgramCalls {
  // App::startup with the window's host, then the bridge starts answering.
  void (*startup)(app::App& app, app::Host& host, Bridge& bridge);
  void (*shutdown)(app::App& app);
  // The page's address, with its token.
  std::string (*url)(const Bridge& bridge);
  void (*emit)(Bridge& bridge, std::string_view name, std::string_view json);
};

// The module's entry, found by name after loading.
inline constexpr char windowModuleEntry[] = "fdsa_gtk_window_run";
using WindowModuleEntry = void (*)(const ProgramCalls*, app::App*, Bridge*, Status*);

// Inside the module: opens the window, has App started up and runs until the window closes.
Status openGtkWindow(const ProgramCalls& program, app::App& app, Bridge& bridge);

}  // namespace fdsa::host
