#pragma once

#include <string>
#include <vector>

// Native open/save dialog (GTK). `filters` is a list of description:extensions
// pairs separated by semicolons, extensions separated by commas, "*" for any file:
// "Tempa Projects:tpj;All Files:*". Returns the chosen path, or "" when cancelled
// or when no dialog can be shown.
std::string native_file_dialog(const std::string& title, const std::string& filters, bool save,
                               const std::string& initial_path);

// Native OK/Cancel message box (GTK): the caption, an information icon, OK and
// Cancel, kept above and modal over the X11 window `parent` when it is given
// (0: none). 1 for OK, 0 for Cancel or a closed box, -1 when GTK cannot show it.
int native_confirm(const std::string& caption, const std::string& question,
                   unsigned long parent);

struct file_filter {
  std::string description;
  std::string patterns;  // "*.tpj" style, separated by ';' for GTK
};
// The filter list parsed into GTK patterns (no GTK needed, so it can be tested).
std::vector<file_filter> parse_file_filters(const std::string& filters);
