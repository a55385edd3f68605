#pragma once
// App's host in the WebView2 window: events through the bridge, everything else done natively on
// the window's thread, whichever thread App calls from.
#include <windows.h>

#include <mutex>

#include "app/host.h"
#include "host/bridge/bridge.h"
#include "host/win32/ui_queue.h"

namespace fdsa::host::win32 {

// Posted to the window when the UI queue has work.
inline constexpr UINT uiTaskMessage = WM_APP + 1;

// Only web addresses go to the default browser; anything else would be started as a program.
bool isWebAddress(std::string_view url);

class WebViewHost final : public app::Host {
 public:
  WebViewHost(Bridge& bridge, HWND window) : bridge_(bridge), window_(window), queue_(window, uiTaskMessage) {}

  void emit(std::string_view name, std::string_view json) override { bridge_.emit(name, json); }
  void onFileDrop(app::DropHandler handler) override;
  Expected<std::string> folderDialog(std::string_view title) override;
  Expected<std::string> saveDialog(std::string_view defaultName, std::string_view title,
                                   const app::SaveFilter& filter) override;
  Expected<std::string> openDialog(std::string_view title, const app::SaveFilter& filter) override;
  Status setClipboard(std::string_view text) override;
  void openURL(std::string_view url) override;
  void quit() override;

  // UI thread: hands dropped paths to App's handler.
  void dropped(int x, int y, std::vector<std::string> paths);
  UiQueue& queue() { return queue_; }

 private:
  Bridge& bridge_;
  HWND window_;
  UiQueue queue_;
  std::mutex dropMu_;
  app::DropHandler drop_;
};

}  // namespace fdsa::host::win32
