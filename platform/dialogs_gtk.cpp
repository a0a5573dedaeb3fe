/*
 * Each dialog is built, run until the user answers, read and destroyed within one call, so the
 * caller blocks meanwhile and no dialog outlives its call. Both entry points start GTK through one
 * shared check and drain the event queue at the end. The filter text is parsed without GTK before
 * it becomes chooser filters.
 */
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <sstream>

#include "platform/dialogs.h"

// A pair without a colon, or one whose extensions are all empty, is dropped silently.
// "Images:png,jpg;All:*" gives the patterns "*.png;*.jpg" and "*".
std::vector<file_filter> parse_file_filters(const std::string& filters) {
  std::vector<file_filter> out;
  std::stringstream list(filters);
  std::string pair;
  while (std::getline(list, pair, ';')) {
    size_t colon = pair.find(':');
    if (colon == std::string::npos) continue;
    file_filter f;
    f.description = pair.substr(0, colon);
    std::stringstream exts(pair.substr(colon + 1));
    std::string ext;
    while (std::getline(exts, ext, ',')) {
      if (ext.empty()) continue;
      if (!f.patterns.empty()) f.patterns += ';';
      f.patterns += ext == "*" ? "*" : "*." + ext;
    }
    if (!f.patterns.empty()) out.push_back(f);
  }
  return out;
}

namespace {
// The loop inside gtk_dialog_run has ended by now, so work still queued after gtk_widget_destroy
// is handled here; without it the closed dialog could linger on screen.
void drain_gtk_events() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// GTK is started once, on the first dialog or prompt.
bool gtk_ready() {
  // gtk_init_check reports failure where gtk_init would end the program. The static keeps the
  // first answer, so a failure is not retried.
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}
}  // namespace

int native_confirm(const std::string& caption, const std::string& question,
                   unsigned long parent) {
  if (!gtk_ready()) return -1;
  // Passing the question through "%s" shows a percent sign in it literally.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_OK_CANCEL, "%s", question.c_str());
  if (!dialog) return -1;
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_title(window, caption.c_str());
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GdkWindow* owner = nullptr;
#ifdef GDK_WINDOWING_X11
  // Realizing creates the dialog's GdkWindow before it is shown; gtk_widget_get_window would
  // return null otherwise.
  gtk_widget_realize(dialog);
  GdkDisplay* display = gtk_widget_get_display(dialog);
  if (parent != 0 && GDK_IS_X11_DISPLAY(display)) {
    owner = gdk_x11_window_foreign_new_for_display(display, Window(parent));
    if (owner) gdk_window_set_transient_for(gtk_widget_get_window(dialog), owner);
  }
#else
  (void)parent;
#endif
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (owner) g_object_unref(owner);
  drain_gtk_events();
  // Closing the box gives a response other than OK, so it counts as Cancel.
  return response == GTK_RESPONSE_OK ? 1 : 0;
}

std::string native_file_dialog(const std::string& title, const std::string& filters, bool save,
                               const std::string& initial_path) {
  if (!gtk_ready()) return "";
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Cancel", GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  for (const file_filter& f : parse_file_filters(filters)) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.description.c_str());
    std::stringstream patterns(f.patterns);
    std::string p;
    while (std::getline(patterns, p, ';')) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (!initial_path.empty()) {
    if (save) {
      // A file to save may not exist yet, so folder and name are set separately: "/a/b.tpj" gives
      // "/a" and "b.tpj". If the folder is missing, the name is still proposed.
      gchar* dir = g_path_get_dirname(initial_path.c_str());
      gchar* base = g_path_get_basename(initial_path.c_str());
      if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    } else {
      gtk_file_chooser_set_filename(chooser, initial_path.c_str());
    }
  }
  // The program asks before replacing a file itself where it needs to.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  std::string path;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The returned string is owned here, and null when the choice has no local path; g_free
    // accepts null.
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (name) path = name;
    g_free(name);
  }
  gtk_widget_destroy(dialog);
  drain_gtk_events();
  return path;
}
