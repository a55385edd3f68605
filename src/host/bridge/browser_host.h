#pragma once
// The host of a page shown in a plain browser: events go through the bridge, there are no native
// dialogs, exports land in the download folder, and quitting ends the serve loop.
#include <condition_variable>
#include <mutex>

#include "app/host.h"
#include "host/bridge/bridge.h"

namespace fdsa::host {

class BrowserHost : public app::Host {
 public:
  explicit BrowserHost(Bridge& bridge) : bridge_(bridge) {}

  void emit(std::string_view name, std::string_view json) override { bridge_.emit(name, json); }
  void onFileDrop(app::DropHandler) override {}  // a browser hands no paths to the program
  Expected<std::string> folderDialog(std::string_view title) override;
  Expected<std::string> saveDialog(std::string_view defaultName, std::string_view title,
                                   const app::SaveFilter& filter) override;
  Expected<std::string> openDialog(std::string_view title, const app::SaveFilter& filter) override;
  Status setClipboard(std::string_view text) override;
  void openURL(std::string_view url) override;
  void quit() override;
  bool browserMode() const override { return true; }
  // The elevated copy gets the port and token through a private file (handover.h).
  Status restartElevated() override;

  // Returns once quit() was called (by App, or by the serve loop on Ctrl+C).
  void waitForQuit();

 private:
  Bridge& bridge_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool quit_ = false;
};

// `name` in `dir`, or "name (1).ext", "name (2).ext", ... up to maxNameTries when that is taken.
// Any error of looking (other than "not found") is the answer.
inline constexpr int maxNameTries = 9999;
Expected<std::string> freeName(const std::string& dir, std::string_view name);

}  // namespace fdsa::host
