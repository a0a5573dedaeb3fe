#pragma once

#include <string>

#include "app/commands.h"

class platform;

// The help page: one HTML file made at build time from the command table, so it
// lists exactly the bindings the program handles, installed with the program and
// opened in the user's browser by F1.

// The page's file name, next to the executable in the build tree and in the
// documentation folder of an installed program.
constexpr const char* help_page_name = "tempa-help.html";

// How the page names a row's key (with the modifier keys of an exact or
// physical-key condition, e.g. "Ctrl+Shift+W", "Left Ctrl+Z") and the rest of
// its condition ("with Shift held", "in grid edit", "otherwise", ...).
// `later_row` says an earlier row of the same key comes first.
std::string row_keys_text(const command_row& r);
std::string row_condition_text(const command_row& r, bool later_row);

// The whole page for a table.
std::string help_page_html(const std::vector<command_row>& table);

// The page's path: next to the running executable, else in the installed
// documentation folder; empty when neither exists.
std::string find_help_page();

// The file:// address of a path (percent-encoded).
std::string file_url(const std::string& path);

// F1: opens the page in the browser; does nothing when the page is missing.
void open_help_page(platform& p);
