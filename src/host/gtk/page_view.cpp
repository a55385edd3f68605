/*
 * Builds the page's WebKit view and confines it with two signal handlers. The decide-policy
 * handler lets through only in-place navigations on the page's origin and sends other
 * user-initiated addresses to the browser. The context-menu handler rebuilds the menu from the
 * editing actions WebKit offered. originOf and onOrigin produce and test the origin string that
 * newPageView stores in a heap ViewState for that handler.
 */
#include "host/gtk/page_view.h"

#include <array>

#include "host/gtk/browser.h"

namespace fdsa::host {
namespace {

// Owned by the decide-policy connection and freed by its destroy notify when the handler is
// disconnected.
struct ViewState {
  std::string origin;
  GtkWindow* parent;
};

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  // Other decision types, such as responses, return FALSE so WebKit applies its default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  const auto* state = static_cast<const ViewState*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view target = uri ? uri : "";
  // A new-window request is refused even when it targets the origin; only navigations within this
  // view stay on the page.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && onOrigin(target, state->origin)) return FALSE;
  // Anything else (a link to the web, a dropped file's address, a new window) never replaces the
  // page; what the user clicked on the web goes to the browser.
  if (webkit_navigation_action_is_user_gesture(action) ||
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
    openInBrowser(state->parent, std::string(target));
  // Navigations without a gesture or link click, such as script redirects, are dropped without
  // opening anything.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Keeps only the editing entries (text fields); no Reload, Back or Inspect. The page's own menu
// (on rows and paths) stops this one from showing.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  constexpr std::array kept = {
      WEBKIT_CONTEXT_MENU_ACTION_CUT,   WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
      WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
  };
  // Records which of the kept actions WebKit offered at this spot, so Paste appears only where
  // WebKit had it, as in editable text.
  std::array<bool, kept.size()> present{};
  for (GList* it = webkit_context_menu_get_items(menu); it; it = it->next) {
    auto action = webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(it->data));
    for (size_t i = 0; i < kept.size(); ++i) present[i] = present[i] || action == kept[i];
  }
  // Items are re-added in the kept order, not in WebKit's order.
  webkit_context_menu_remove_all(menu);
  for (size_t i = 0; i < kept.size(); ++i)
    if (present[i]) webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(kept[i]));
  return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

}  // namespace

std::string originOf(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  size_t end = url.find_first_of("/?#", scheme + 3);
  return std::string(url.substr(0, end));
}

bool onOrigin(std::string_view uri, std::string_view origin) {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?';
}

GtkWidget* newPageView(std::string origin, GtkWindow* parent) {
  GtkWidget* widget = webkit_web_view_new();
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Scripts can still open windows from a user gesture, which onDecidePolicy then refuses.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  const GdkRGBA background{248 / 255.0, 250 / 255.0, 252 / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);

  // The view keeps its own copy of the origin and the parent pointer through this connection; the
  // parent must outlive the view.
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(onDecidePolicy), new ViewState{std::move(origin), parent},
                        [](gpointer data, GClosure*) { delete static_cast<ViewState*>(data); }, GConnectFlags(0));
  g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
  return widget;
}

}  // namespace fdsa::host
