/*
 * Sends only http and https addresses to the desktop, trying GTK's URI handler first and falling
 * back to spawning xdg-open.
 */
#include "host/gtk/browser.h"

namespace fdsa::host {

bool isWebAddress(std::string_view url) {
  auto startsNoCase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (g_ascii_tolower(url[i]) != prefix[i]) return false;
    return true;
  };
  return startsNoCase("http://") || startsNoCase("https://");
}

void openInBrowser(GtkWindow* parent, const std::string& url) {
  if (!isWebAddress(url)) return;
  GError* error = nullptr;
  if (gtk_show_uri_on_window(parent, url.c_str(), GDK_CURRENT_TIME, &error)) return;
  g_clear_error(&error);
  // The address is passed as its own argument, not through a shell, so none of its characters are
  // interpreted.
  const gchar* argv[] = {"xdg-open", url.c_str(), nullptr};
  g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, nullptr, nullptr);
}

}  // namespace fdsa::host
