#pragma once
// What App needs of the Linux window: events go to the page through the bridge, dialogs and the
// clipboard are GTK's, run on the main thread for App's callers on the bridge's threads.
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host.h"
#include "host/gtk/main_calls.h"
#include "host/gtk/window_module.h"

namespace fdsa::host {

class GtkHost final : public app::Host {
 public:
  GtkHost(const ProgramCalls& program, Bridge& bridge) : program_(program), bridge_(&bridge) {}

  void emit(std::string_view name, std::string_view json) override;
  void onFileDrop(app::DropHandler handler) override;
  Expected<std::string> folderDialog(std::string_view title) override;
  Expected<std::string> saveDialog(std::string_view defaultName, std::string_view title,
                                   const app::SaveFilter& filter) override;
  Expected<std::string> openDialog(std::string_view title, const app::SaveFilter& filter) override;
  Status setClipboard(std::string_view text) override;
  void openURL(std::string_view url) override;
  void quit() override;

  // Main thread. The window that dialogs belong to, and the one quit closes.
  void attach(GtkWindow* window) { window_ = window; }
  // Main thread: hands a drop to App's handler.
  void dropped(int x, int y, std::vector<std::string> paths);
  // Main thread, after the window closed: dialogs and the clipboard fail, events are dropped, and
  // once this returns no call reaches the bridge any more, so it may go away.
  void detach();

 private:
  Expected<std::string> runDialog(GtkFileChooserAction action, std::string title,
                                  std::function<void(GtkFileChooser*)> setUp);

  const ProgramCalls& program_;
  Bridge* bridge_;
  std::atomic<bool> open_{true};
  std::atomic<int> emitting_{0};  // emits between their check of open_ and their end
  GtkWindow* window_ = nullptr;
  std::vector<GtkNativeDialog*> dialogs_;  // open dialogs, closed with the window
  app::DropHandler drop_;
  MainCalls main_;
};

}  // namespace fdsa::host
