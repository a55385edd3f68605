/*
 * Carries App's host calls onto the window's thread. Dialogs and the clipboard go through the UI
 * queue with runAndWait and hand back their result, while opening a link and quitting are posted
 * without waiting. The drop handler is kept under a mutex, because onFileDrop may come from
 * another thread while dropped runs on the UI thread.
 */
#include "host/win32/webview_host.h"

#include <shellapi.h>

#include "host/win32/dialogs.h"
#include "platform/win32/wide.h"

namespace fdsa::host::win32 {

namespace {

// Each waiting call returns this error unless its queued task runs and overwrites it.
Error windowClosed() { return Error("the window is closed"); }

}  // namespace

bool isWebAddress(std::string_view url) {
  auto starts = [&](std::string_view p) {
    if (url.size() <= p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if ((url[i] | 0x20) != p[i] && url[i] != p[i]) return false;
    return true;
  };
  if (!starts("https://") && !starts("http://")) return false;
  // Bytes are checked unsigned, so UTF-8 bytes above 0x7f pass.
  for (unsigned char c : url)
    if (c < 0x21 || c == 0x7f) return false;  // no blanks or control characters
  return true;
}

void WebViewHost::onFileDrop(app::DropHandler handler) {
  std::lock_guard lock(dropMu_);
  drop_ = std::move(handler);
}

void WebViewHost::dropped(int x, int y, std::vector<std::string> paths) {
  app::DropHandler handler;
  {
    std::lock_guard lock(dropMu_);
    // The handler is copied and then called after the lock is released, so a slow handler does not
    // hold dropMu_.
    handler = drop_;
  }
  if (handler) handler(x, y, std::move(paths));
}

Expected<std::string> WebViewHost::folderDialog(std::string_view title) {
  Expected<std::string> out = std::unexpected(windowClosed());
  queue_.runAndWait([&] { out = pickFolder(window_, title); });
  return out;
}

Expected<std::string> WebViewHost::saveDialog(std::string_view defaultName, std::string_view title,
                                              const app::SaveFilter& filter) {
  Expected<std::string> out = std::unexpected(windowClosed());
  queue_.runAndWait([&] { out = pickSaveFile(window_, defaultName, title, filter); });
  return out;
}

Expected<std::string> WebViewHost::openDialog(std::string_view title, const app::SaveFilter& filter) {
  Expected<std::string> out = std::unexpected(windowClosed());
  queue_.runAndWait([&] { out = pickOpenFile(window_, title, filter); });
  return out;
}

Status WebViewHost::setClipboard(std::string_view text) {
  Status out = std::unexpected(windowClosed());
  queue_.runAndWait([&] { out = setClipboardText(window_, text); });
  return out;
}

void WebViewHost::openURL(std::string_view url) {
  if (!isWebAddress(url)) return;
  // The task owns the converted wide copy, so the caller's view may go away before it runs.
  queue_.post([address = platform::toWide(url)] {
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  });
}

void WebViewHost::quit() {
  queue_.post([w = window_] { DestroyWindow(w); });
}

}  // namespace fdsa::host::win32
