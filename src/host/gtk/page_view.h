#pragma once
// The web view that shows the page: it stays on the bridge's origin, opens other web addresses in
// the browser, and offers no developer tools or page-reloading menu.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace fdsa::host {

// "http://127.0.0.1:8080" out of "http://127.0.0.1:8080/?token=..."; empty when there is none.
std::string originOf(std::string_view url);

// Whether `uri` lies on `origin` (as originOf gives it).
bool onOrigin(std::string_view uri, std::string_view origin);

// A new web view for the page served at `origin`, showing the page's background colour until the
// page has drawn. `parent` is the window links are opened for.
GtkWidget* newPageView(std::string origin, GtkWindow* parent);

}  // namespace fdsa::host
