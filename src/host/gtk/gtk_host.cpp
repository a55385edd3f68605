/*
 * Serves App's host calls for the GTK window by queuing dialog, clipboard, URL and quit work
 * through main_ onto the main thread, where each answers its PendingCall. File choosers stay in
 * dialogs_ from creation until their response or detach, and a heap DialogCall links each one to
 * its waiting call. emit and dropped reach the program only while open_ holds. detach clears
 * open_, waits out emits in progress, closes main_ and destroys open dialogs, so nothing reaches
 * the bridge afterwards.
 */
#include "host/gtk/gtk_host.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "base/utf8.h"
#include "host/gtk/browser.h"

namespace fdsa::host {
namespace {

constexpr const char* kClosed = "the window is closed";

// Response-handler data: the list to remove the dialog from and the call to answer. The signal's
// destroy notify frees it.
struct DialogCall {
  std::vector<GtkNativeDialog*>* open;
  std::shared_ptr<PendingCall> call;
};

void onDialogResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* dc = static_cast<DialogCall*>(data);
  auto it = std::find(dc->open->begin(), dc->open->end(), dialog);
  if (it == dc->open->end()) return;  // closed with the window, which answered the call
  dc->open->erase(it);
  std::string path;
  // Cancel, closing the chooser or any other response leaves path empty, so the caller gets an
  // empty string, not an error.
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    // A chosen item with no local filename yields null here and fails the call instead.
    if (!name) {
      dc->call->answer(fail("the chosen place is not on a local disk"));
      g_object_unref(dialog);
      return;
    }
    path = name;
    g_free(name);
  }
  dc->call->answer(std::move(path));
  // Releases the reference dialogs_ held since runDialog.
  g_object_unref(dialog);
}

// Adds `filter` (its patterns split by ';') and a filter of every file to the chooser.
void addFilters(GtkFileChooser* chooser, const app::SaveFilter& filter) {
  GtkFileFilter* f = gtk_file_filter_new();
  gtk_file_filter_set_name(f, filter.name.c_str());
  std::string_view rest = filter.pattern;
  // Splits on ';' and skips empty pieces: "*.txt;;*.md" adds "*.txt" and "*.md".
  while (!rest.empty()) {
    const size_t cut = rest.find(';');
    const std::string one(rest.substr(0, cut));
    if (!one.empty()) gtk_file_filter_add_pattern(f, one.c_str());
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  }
  gtk_file_chooser_add_filter(chooser, f);  // takes the floating reference
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All files");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(chooser, all);
}

}  // namespace

void GtkHost::emit(std::string_view name, std::string_view json) {
  // Counting before the open_ check lets detach, which clears open_ and then waits for zero, know
  // that no emit is still inside program_.emit once it goes on.
  emitting_.fetch_add(1);
  if (open_.load()) program_.emit(*bridge_, name, json);
  // fetch_sub returns the old value, so 1 means this was the last emit running and a waiting
  // detach must wake.
  if (emitting_.fetch_sub(1) == 1) emitting_.notify_all();
}

void GtkHost::onFileDrop(app::DropHandler handler) { drop_ = std::move(handler); }

void GtkHost::dropped(int x, int y, std::vector<std::string> paths) {
  if (drop_ && open_.load()) drop_(x, y, std::move(paths));
}

Expected<std::string> GtkHost::runDialog(GtkFileChooserAction action, std::string title,
                                         std::function<void(GtkFileChooser*)> setUp) {
  // Runs on the main thread; the caller's result is what onDialogResponse later answers on the
  // call.
  return main_.run([this, action, title = std::move(title), setUp = std::move(setUp)](
                       std::shared_ptr<PendingCall> call) {
    const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE   ? "_Save"
                         : action == GTK_FILE_CHOOSER_ACTION_OPEN ? "_Open"
                                                                  : "_Select";
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), window_, action, accept, "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    setUp(GTK_FILE_CHOOSER(dialog));
    // The list owns the chooser's creation reference until its response or detach releases it.
    dialogs_.push_back(GTK_NATIVE_DIALOG(dialog));
    g_signal_connect_data(dialog, "response", G_CALLBACK(onDialogResponse),
                          new DialogCall{&dialogs_, std::move(call)},
                          [](gpointer data, GClosure*) { delete static_cast<DialogCall*>(data); },
                          GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
}

Expected<std::string> GtkHost::folderDialog(std::string_view title) {
  return runDialog(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::string(title), [](GtkFileChooser*) {});
}

Expected<std::string> GtkHost::saveDialog(std::string_view defaultName, std::string_view title,
                                          const app::SaveFilter& filter) {
  return runDialog(GTK_FILE_CHOOSER_ACTION_SAVE, std::string(title),
                   [name = std::string(defaultName), filter](GtkFileChooser* chooser) {
                     // Asks before replacing an existing file, so a returned path may be one that
                     // gets overwritten.
                     gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                     gtk_file_chooser_set_current_name(chooser, name.c_str());
                     GtkFileFilter* f = gtk_file_filter_new();
                     gtk_file_filter_set_name(f, filter.name.c_str());
                     gtk_file_filter_add_pattern(f, filter.pattern.c_str());
                     gtk_file_chooser_add_filter(chooser, f);  // takes the floating reference
                   });
}

Expected<std::string> GtkHost::openDialog(std::string_view title, const app::SaveFilter& filter) {
  return runDialog(GTK_FILE_CHOOSER_ACTION_OPEN, std::string(title),
                   [filter](GtkFileChooser* chooser) { addFilters(chooser, filter); });
}

Status GtkHost::setClipboard(std::string_view text) {
  // gtk_clipboard_set_text takes a gint length, so longer text cannot be passed.
  if (text.size() > INT_MAX) return fail("the text is too long for the clipboard");
  // The clipboard carries UTF-8; a name that is not is copied with U+FFFD in its place.
  auto done = main_.run([copy = validUTF8(text)](std::shared_ptr<PendingCall> call) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, copy.c_str(), static_cast<gint>(copy.size()));
    // Hands the text to a clipboard manager, where there is one, so that it outlives the process.
    gtk_clipboard_store(clipboard);
    // An empty string tells the waiting caller the copy succeeded.
    call->answer(std::string());
  });
  if (!done) return std::unexpected(done.error());
  return {};
}

void GtkHost::openURL(std::string_view url) {
  // Rejected addresses never leave the calling thread; openInBrowser checks again on the main
  // thread.
  if (!isWebAddress(url)) return;
  (void)main_.run([this, url = std::string(url)](std::shared_ptr<PendingCall> call) {
    openInBrowser(window_, url);
    call->answer(std::string());
  });
}

void GtkHost::quit() {
  (void)main_.run([this](std::shared_ptr<PendingCall> call) {
    // After detach window_ is null and quit closes nothing.
    if (window_) gtk_window_close(window_);
    call->answer(std::string());
  });
}

void GtkHost::detach() {
  open_.store(false);
  // wait(n) blocks while the count still equals n; each wake rereads it, until no emit remains.
  for (int n = emitting_.load(); n != 0; n = emitting_.load()) emitting_.wait(n);
  main_.close(kClosed);
  std::vector<GtkNativeDialog*> dialogs;
  // Emptying dialogs_ first makes any response these dialogs still send miss the lookup in
  // onDialogResponse, so it neither answers nor unrefs a second time.
  dialogs.swap(dialogs_);
  for (GtkNativeDialog* dialog : dialogs) {
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
  }
  window_ = nullptr;
}

}  // namespace fdsa::host
