// What the window test needs of X that xdotool cannot do:
//   x_helper drag X Y PATH...  a drag source at X, Y offering the paths as text/uri-list, copy or
//                              move; says on stdout what the drop target did
//   x_helper close WINDOW      asks the window to close (WM_DELETE_WINDOW), as a window manager's
//                              close button does
//   x_helper clipboard         prints the text on the clipboard; fails when it holds none
#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;

void onDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<gchar*> list;
  for (std::string& u : uris) list.push_back(u.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

void report(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

}  // namespace

int closeWindow(const char* id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::strtoul(id, nullptr, 0));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return 0;
}

int dragSource(int argc, char** argv) {
  if (argc < 5) return 2;
  gtk_init(nullptr, nullptr);
  argv += 1;
  argc -= 1;
  for (int i = 3; i < argc; ++i) {
    gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
    if (!uri) return 2;
    uris.emplace_back(uri);
    g_free(uri);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "fdsa drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  gtk_drag_source_add_uri_targets(box);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(onDataGet), nullptr);
  // A target that asked for a move would make a file manager delete the dragged files.
  g_signal_connect(box, "drag-data-delete", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) {
                     report("deleted");
                   }), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) {
                     report("ended");
                   }), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  report("ready");
  gtk_main();
  return 0;
}

int printClipboard() {
  gtk_init(nullptr, nullptr);
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (!text) return 1;
  std::fputs(text, stdout);
  g_free(text);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "clipboard") == 0) return printClipboard();
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) return closeWindow(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], "drag") == 0) return dragSource(argc, argv);
  return 2;
}
