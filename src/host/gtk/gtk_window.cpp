#include "host/gtk/window_module.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "host/gtk/gtk_host.h"
#include "host/gtk/page_view.h"
#include "host/gtk/uri_list.h"

namespace fdsa::host {
namespace {

constexpr const char* kTitle = "Ferncove Disk Space Analyzer \u00b7 free";
constexpr int kWidth = 1280, kHeight = 820, kMinWidth = 900, kMinHeight = 560;

void onDragData(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint, gpointer host) {
  const guchar* bytes = gtk_selection_data_get_data(data);
  gint length = gtk_selection_data_get_length(data);
  if (!bytes || length <= 0) return;
  std::vector<std::string> paths =
      pathsFromUriList(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)),
                       g_get_host_name());
  if (!paths.empty()) static_cast<GtkHost*>(host)->dropped(x, y, std::move(paths));
}

// The window, not the web view, takes drops: the web view would open a dropped file as a page.
// Copy and link only, so that a file manager never deletes a moved source.
void takeDrops(GtkWidget* window, GtkWidget* view, GtkHost& host) {
  gtk_drag_dest_unset(view);
  gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
  gtk_drag_dest_add_uri_targets(window);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(onDragData), &host);
}

}  // namespace

Status openGtkWindow(const ProgramCalls& program, app::App& app, Bridge& bridge) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return fail("no display to open a window on");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");

  // App keeps its host after the window has closed (a cancelled scan still reports "done"), so
  // the host lives until the process ends; detach() below stops it reaching the bridge.
  static std::unique_ptr<GtkHost> kept;
  if (kept) return fail("the window was opened before");
  kept = std::make_unique<GtkHost>(program, bridge);
  GtkHost& host = *kept;

  g_set_application_name("Ferncove Disk Space Analyzer");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);

  const std::string url = program.url(bridge);
  GtkWidget* view = newPageView(originOf(url), GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the window only ends the loop; the widgets go once App has stopped using them.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     gtk_main_quit();
                     return TRUE;
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  takeDrops(window, view, host);
  host.attach(GTK_WINDOW(window));

  program.startup(app, host, bridge);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_grab_focus(view);
  gtk_main();

  // Detached first: a call of App's waiting for a dialog gets its answer before shutdown needs App.
  host.detach();
  program.shutdown(app);
  gtk_widget_destroy(window);
  // Let the web view's processes hear that it went away.
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  return {};
}

}  // namespace fdsa::host

extern "C" __attribute__((visibility("default"))) void fdsa_gtk_window_run(const fdsa::host::ProgramCalls* program,
                                                                          fdsa::app::App* app,
                                                                          fdsa::host::Bridge* bridge,
                                                                          fdsa::Status* out) {
  *out = fdsa::host::openGtkWindow(*program, *app, *bridge);
}
