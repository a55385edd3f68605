#pragma once
// Opening a web address in the user's default browser.
#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace fdsa::host {

// http and https only: any other scheme would start whatever program the desktop pairs with it.
bool isWebAddress(std::string_view url);

// Main thread. The desktop's handler for the address, else xdg-open; neither goes through a shell.
void openInBrowser(GtkWindow* parent, const std::string& url);

}  // namespace fdsa::host
