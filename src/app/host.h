#pragma once
// What the application object needs of the window that shows the page. App knows nothing else of
// its host: the loopback bridge, the Linux window and the Windows window each implement this.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace fdsa::app {

// One filter of a save or open dialog: the name shown ("HTML page") and its patterns ("*.html",
// several split by ';').
struct SaveFilter {
  std::string name;
  std::string pattern;
};

// Called with the drop position and the dropped paths.
using DropHandler = std::function<void(int x, int y, std::vector<std::string> paths)>;

class Host {
 public:
  virtual ~Host() = default;

  // Delivers a named event to every page; `json` is the payload as JSON text, "null" for none.
  // Called from any thread, also from two at once.
  virtual void emit(std::string_view name, std::string_view json) = 0;
  // Registers the file-drop handler; a host without drops keeps it and never calls it.
  virtual void onFileDrop(DropHandler handler) = 0;
  // The system folder picker: the chosen folder, or empty when cancelled.
  virtual Expected<std::string> folderDialog(std::string_view title) = 0;
  // The system save dialog: the chosen path, or empty when cancelled.
  virtual Expected<std::string> saveDialog(std::string_view defaultName, std::string_view title,
                                           const SaveFilter& filter) = 0;
  // The system open dialog for one existing file: the chosen path, or empty when cancelled.
  virtual Expected<std::string> openDialog(std::string_view title, const SaveFilter& filter) = 0;
  virtual Status setClipboard(std::string_view text) = 0;
  virtual void openURL(std::string_view url) = 0;
  // Closes the window, so that the host's run returns.
  virtual void quit() = 0;
  // True where the page runs in a plain browser: no native dialogs, the page copies by itself.
  virtual bool browserMode() const { return false; }
  // Browser mode: starts an elevated copy that takes this one's place (the same address and
  // token, so the open page carries on), or fails and starts nothing. Success: this one quits.
  virtual Status restartElevated() { return fail("no elevated copy can take this window's place"); }
};

}  // namespace fdsa::app
