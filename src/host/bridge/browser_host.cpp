/*
 * Implements the browser host. Dialogs that need a native window fail with a message meant for the
 * page. Saving picks an unused name in the download folder. Elevation hands the port and token to
 * a new copy through a file. quit and waitForQuit meet through a flag guarded by a mutex and a
 * condition variable.
 */
#include "host/bridge/browser_host.h"

#include "host/bridge/desktop.h"
#include "host/bridge/disposition.h"
#include "host/bridge/handover.h"
#include "platform/actions.h"
#include "platform/files.h"

namespace fdsa::host {

Expected<std::string> BrowserHost::folderDialog(std::string_view) {
  return fail("the browser cannot show a folder picker to the program: type the folder's path instead");
}

Expected<std::string> BrowserHost::saveDialog(std::string_view defaultName, std::string_view,
                                              const app::SaveFilter&) {
  auto dir = downloadFolder();
  if (!dir) return std::unexpected(dir.error());
  // Cleaned as a download's name is: the file lands in the same folder.
  const std::string name = safeFileName(platform::baseName(defaultName));
  // Nothing is created here; the dialog only picks the path that the caller then writes.
  auto path = freeName(*dir, name);
  if (!path) return std::unexpected(Error::wrap("cannot save in " + *dir, path.error()));
  return path;
}

Expected<std::string> BrowserHost::openDialog(std::string_view, const app::SaveFilter&) {
  return fail("the browser cannot show an open dialog to the program: type the file's path instead");
}

Status BrowserHost::setClipboard(std::string_view) {
  return fail("the page copies the text itself in a browser");
}

void BrowserHost::openURL(std::string_view url) { (void)openInBrowser(url); }

Status BrowserHost::restartElevated() {
  auto file = writeHandover({bridge_.port(), bridge_.token()});
  if (!file) return std::unexpected(Error::wrap("cannot restart as administrator", file.error()));
  Status st = platform::relaunchElevated(handoverArgs(bridge_.port(), *file));
  if (!st) (void)takeHandover(*file);  // read by no one: removed
  return st;
}

void BrowserHost::quit() {
  {
    std::lock_guard lock(mu_);
    quit_ = true;
  }
  // waitForQuit checks the flag rather than relying on the notification, so a quit that comes
  // before the wait is not lost.
  cv_.notify_all();
}

void BrowserHost::waitForQuit() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return quit_; });
}

Expected<std::string> freeName(const std::string& dir, std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return fail("a file name holds a NUL character");
  std::string path = platform::joinPath(dir, name);
  // The number goes before the extension, and before a second one as in ".tar.gz".
  size_t dot = name.find('.', 1);
  std::string_view stem = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
  for (int n = 1;; ++n) {
    Expected<bool> there = pathExists(path);
    if (!there) return std::unexpected(there.error());
    if (!*there) return path;
    // The plain name is tried first, then "(1)" through "(9999)"; if every one is taken, the call
    // fails.
    if (n > maxNameTries) return fail("no free name for " + std::string(name) + " after " + std::to_string(maxNameTries) + " tries");
    path = platform::joinPath(dir, std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext));
  }
}

}  // namespace fdsa::host
