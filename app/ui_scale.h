#pragma once

#include <string>

// The interface scale: how many window pixels one pixel of the interface's own
// drawing (panels, dials, text, cursors) takes. Chosen once at start-up, in this
// order: the --ui-scale option, the desktop's GDK_SCALE, the X resource Xft.dpi
// over 96 rounded to a quarter, else 1. Always 1 to 4 in quarter steps.

constexpr float min_ui_scale = 1, max_ui_scale = 4;

// Parses the value of --ui-scale: a number from 1 to 4 that is a whole number of
// quarters. False for anything else.
bool parse_ui_scale(const std::string& text, float& scale);

// What the choice reads. `option` is 0 when --ui-scale was not given;
// `gdk_scale` is the environment variable's value or null; `x_resources` is the
// X server's resource database as text (empty without one).
struct ui_scale_sources {
  float option = 0;
  const char* gdk_scale = nullptr;
  std::string x_resources;
};
float choose_ui_scale(const ui_scale_sources& s);

// The Xft.dpi value of a resource database text, or 0 when it has none.
float xft_dpi(const std::string& x_resources);

// The first window's client size: the canvas size times the scale, made smaller
// to fit the usable screen area with the canvas's aspect kept. A usable area of
// 0 x 0 (unknown) fits anything.
void first_window_size(int canvas_w, int canvas_h, float scale, int usable_w, int usable_h,
                       int& w, int& h);
