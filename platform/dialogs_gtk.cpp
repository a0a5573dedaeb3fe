#include <gtk/gtk.h>

#include <sstream>

#include "platform/dialogs.h"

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
void drain_gtk_events() {
  while (gtk_events_pending()) gtk_main_iteration();
}
}  // namespace

std::string native_file_dialog(const std::string& title, const std::string& filters, bool save,
                               const std::string& initial_path) {
  static bool gtk_ready = gtk_init_check(nullptr, nullptr);
  if (!gtk_ready) return "";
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
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (name) path = name;
    g_free(name);
  }
  gtk_widget_destroy(dialog);
  drain_gtk_events();
  return path;
}
