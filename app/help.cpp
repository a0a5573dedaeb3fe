/*
 * Builds the help page from the command table and finds and opens the installed copy.
 * help_page_html turns table rows into key, condition and effect cells through row_keys_text and
 * row_condition_text, then appends a fixed list of pointer gestures. Separately, open_help_page
 * looks for a page on disk with find_help_page and hands its address to the platform; it does not
 * generate one. The two halves share only the page's file name and the program they describe.
 */
#include "app/help.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "base/frame_state.h"
#include "platform/platform.h"
#include "platform/script.h"

#ifndef TEMPA_HELP_INSTALLED
#define TEMPA_HELP_INSTALLED ""
#endif

namespace {

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Works in one pass over the input, so the ampersands it adds are not escaped again: "a<b"
    // becomes "a&lt;b". Bytes of UTF-8 characters pass through unchanged.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string modifier_names(uint8_t mask, const char* join) {
  std::string s;
  // The order is fixed by the calls below, whatever the mask: Shift and Ctrl joined with "+" read
  // "Ctrl+Shift". An empty mask gives an empty string.
  auto add = [&](uint8_t bit, const char* name) {
    if (!(mask & bit)) return;
    if (!s.empty()) s += join;
    s += name;
  };
  add(modifier::alt, "Alt");
  add(modifier::ctrl, "Ctrl");
  add(modifier::shift, "Shift");
  return s;
}

std::string key_text(const command_row& r) {
  // A row's own label wins over the name of its key.
  if (r.label) return r.label;
  return key_name(r.key);
}

const char* state_text(command_state s) {
  // Without a default case, a compiler that checks enum switches can point out a new state that
  // has no text. The return after the switch covers values outside the enum.
  switch (s) {
    case command_state::none:
      return "";
    case command_state::grid_edit_captures:
      return "in grid edit";
    case command_state::grid_key_edits:
      return "with Ctrl, or in grid edit, while the grid is shown";
    case command_state::mask_mode:
      return "in mask mode";
    case command_state::mirror_on:
      return "while a mirror half is set";
    case command_state::crop_off:
      return "not in crop mode";
    case command_state::layer_move_on:
      return "in layer-move mode";
  }
  return "";
}

// The pointer and wheel gestures; the pointer code of the view, the stroke, the
// grid and the crop handles them.
struct gesture {
  const char* input;
  const char* condition;
  const char* effect;
};
// These texts are written by hand and not derived from the pointer code, so a changed gesture has
// to be changed here as well.
const gesture gestures[] = {
    {"Left button (or pen) over the canvas", "no modifier", "paint"},
    {"Left button", "Ctrl", "erase"},
    {"Left button", "Shift", "smear without new paint"},
    {"Left button", "Ctrl+Shift", "pick up and blend only"},
    {"Left button", "Alt", "pick the paint colour from the picture"},
    {"Left button drag", "Alt+Shift", "pan"},
    {"Left button drag", "Alt+Ctrl", "zoom"},
    {"Left button drag", "Alt+Ctrl+Shift", "turn the view"},
    {"Right button", "Alt+Ctrl+Shift", "view upright, spin stopped"},
    {"Right button", "Alt+Shift or Alt+Ctrl", "zoom 1, canvas centred"},
    {"Right button", "Alt", "pick the paint colour from the window"},
    {"Left or right button drag", "Space held, or right button with Ctrl",
     "change BRUSH:SIZE (with Shift: BRUSH:MIN SIZE)"},
    {"Middle button drag", "any", "pan"},
    {"Wheel", "", "zoom about the pointer"},
    {"Left button drag in grid edit", "Shift", "move the grid sideways and up"},
    {"Left button drag in grid edit", "Ctrl", "move the grid sideways and away"},
    {"Left button drag in grid edit", "Alt", "turn the grid"},
    {"Left button drag in grid edit", "Alt+Shift", "move the grid sideways and up after turning"},
    {"Left button drag in grid edit", "Alt+Ctrl", "move the grid sideways and away after turning"},
    {"Left button drag in grid edit", "no modifier",
     "fade the lines: right or down lighter, left or up darker"},
    {"Right button drag in grid edit", "Alt", "turn the grid about its vertical axis"},
    {"Wheel in grid edit", "Shift", "lens distortion"},
    {"Wheel in grid edit", "Ctrl", "field of view"},
    {"Wheel in grid edit", "no modifier", "cells of the lattice"},
};

}  // namespace

std::string row_keys_text(const command_row& r) {
  std::string prefix;
  // Only an exact, non-empty mask becomes part of the key's name; the held and not-held tests are
  // worded by row_condition_text instead.
  if (r.when.test == modifier_test::exactly && r.when.mask != 0)
    prefix = modifier_names(r.when.mask, "+") + "+";
  // The held key goes in front of the modifiers: key K with H held and exactly Ctrl+Shift reads
  // "H+Ctrl+Shift+K".
  if (r.when.key_held) prefix = key_name(r.when.key_held) + "+" + prefix;
  return prefix + key_text(r);
}

std::string row_condition_text(const command_row& r, bool later_row) {
  std::vector<std::string> parts;
  const command_condition& c = r.when;
  // An exact mask other than 0 is left out here because the key column already shows it.
  if (c.test == modifier_test::exactly && c.mask == 0) parts.push_back("no modifier");
  if (c.test == modifier_test::held)
    parts.push_back("with " + modifier_names(c.mask, " and ") + " held");
  if (c.test == modifier_test::not_held)
    parts.push_back("with modifiers, " + modifier_names(c.mask, " and ") + " not held");
  if (c.state != command_state::none) parts.push_back(state_text(c.state));
  // Only a row without any restriction may say "otherwise". A held key rules it out, since that
  // restriction appears in the key column and not in parts.
  if (parts.empty() && later_row && c.test == modifier_test::any && !c.key_held)
    parts.push_back("otherwise");
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : ", ") + p;
  return s;
}

std::string help_page_html(const std::vector<command_row>& table) {
  std::ostringstream o;
  o << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<title>Tempa: keys and pointer</title>\n"
       "<style>body{font-family:sans-serif;margin:2em;max-width:60em}"
       "table{border-collapse:collapse;margin-bottom:2em}"
       "td,th{border:1px solid #999;padding:0.25em 0.6em;text-align:left;vertical-align:top}"
       "kbd{font-family:monospace;font-weight:bold}</style>\n</head>\n<body>\n"
       "<h1>Tempa: keys and pointer</h1>\n"
       "<p>Each key acts once per press, or every frame while held where it says so. "
       "Where a key has several rows, the first row whose condition holds wins.</p>\n"
       "<h2>Keys</h2>\n<table>\n<tr><th>Key</th><th>Condition</th><th>Effect</th></tr>\n";
  const command_row* prev = nullptr;
  for (const command_row& r : table) {
    // Compares with the row directly before, so rows for the same key must stand together in the
    // table for "otherwise" to appear.
    const bool later = prev && prev->key == r.key && prev->key_last == r.key_last;
    // Set before the skip below, so a row without a handler still counts as an earlier row: the
    // one after it can read "otherwise" although the page does not list the first.
    prev = &r;
    if (!r.handler) continue;
    std::string effect = r.help;
    if (r.query == key_query::down) effect += " (while held)";
    o << "<tr><td><kbd>" << escape(row_keys_text(r)) << "</kbd></td><td>"
      << escape(row_condition_text(r, later)) << "</td><td>" << escape(effect) << "</td></tr>\n";
  }
  o << "</table>\n<h2>Pointer and wheel</h2>\n<table>\n"
       "<tr><th>Input</th><th>Modifiers</th><th>Effect</th></tr>\n";
  for (const gesture& g : gestures)
    o << "<tr><td>" << escape(g.input) << "</td><td>" << escape(g.condition) << "</td><td>"
      << escape(g.effect) << "</td></tr>\n";
  o << "</table>\n</body>\n</html>\n";
  return o.str();
}

std::string find_help_page() {
  namespace fs = std::filesystem;
  // The error_code overloads report failure instead of throwing, so a missing file or link just
  // moves the search on to the next place.
  std::error_code ec;
  // This link exists on Linux; where it cannot be read, only the configured path is tried.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // The page beside the program comes first, so a build tree uses its own copy. For
    // /opt/t/bin/tempa the next place is /opt/t/share/doc/tempa.
    const fs::path beside = exe.parent_path() / help_page_name;
    if (fs::is_regular_file(beside, ec)) return beside.string();
    // An installed program finds its documentation under its own prefix, which
    // a package may choose apart from the one the build was configured for.
    const fs::path shared =
        exe.parent_path().parent_path() / "share" / "doc" / "tempa" / help_page_name;
    if (fs::is_regular_file(shared, ec)) return shared.string();
  }
  const fs::path installed = TEMPA_HELP_INSTALLED;
  if (!installed.empty() && fs::is_regular_file(installed, ec)) return installed.string();
  return "";
}

std::string file_url(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += char(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

void open_help_page(platform& p) {
  const std::string page = find_help_page();
  // A missing page is reported on stderr only, and the program carries on.
  if (page.empty()) {
    std::fprintf(stderr, "tempa: the help page %s is not installed\n", help_page_name);
    return;
  }
  p.open_url(file_url(page));
}
