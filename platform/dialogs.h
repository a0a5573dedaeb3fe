#pragma once

#include <string>
#include <vector>

// Native open/save dialog (GTK). `filters` is a list of description:extensions
// pairs separated by semicolons, extensions separated by commas, "*" for any file:
// "Tempa Projects:tpj;All Files:*". Returns the chosen path, or "" when cancelled
// or when no dialog can be shown.
std::string native_file_dialog(const std::string& title, const std::string& filters, bool save,
                               const std::string& initial_path);

struct file_filter {
  std::string description;
  std::string patterns;  // "*.tpj" style, separated by ';' for GTK
};
// The filter list parsed into GTK patterns (no GTK needed, so it can be tested).
std::vector<file_filter> parse_file_filters(const std::string& filters);
