#pragma once

#include "base/view.h"
#include "base/canvas_size.h"
#include "base/crop.h"

class platform;

// The window operations: icon, client size, fitting the window to the canvas and
// the full-window mode (F3).

// The program's own window icon, drawn at start-up.
void set_program_icon(platform& p);

// Reads the client size into the view.
void read_client_size(platform& p, view_state& v);

// Window tracking (every frame, in both window modes): when the client width
// plus height the window system last reported changed, store the new size and
// re-centre the view. A change of the window mode reaches the view this way
// once the window manager has carried it out.
void track_client_size(platform& p, view_state& v, crop_state& crop, const canvas_size& c,
                       bool crop_mode);

// The smallest client area fit_window gives: room for the control panel (its
// top row of gadgets is 512 pixels wide) and the layer panel's header with one
// row under it. A smaller canvas is shown centred in it.
constexpr int min_client_width = 512;
constexpr int min_client_height = 386 + 32;

// Where fit_window puts the client area on a desktop of dw x dh for a canvas of
// cw x ch: its top-left corner and size.
struct window_placement {
  int x = 0, y = 0, w = 0, h = 0;
};
window_placement window_for_canvas(int dw, int dh, int cw, int ch);

// Window placement for the canvas: a client area of the canvas size (at least
// min_client_width x min_client_height), centred on the desktop, or as large as
// the desktop in a direction where it does not fit within a 10-pixel margin. The
// window gets a resizable frame.
void fit_window(platform& p, const canvas_size& c);
// Shift+Home: the window fitted to the canvas; from full-window mode the
// window first gets its frame back and the mode ends.
void fit_window_to_canvas(platform& p, view_state& v, const canvas_size& c);
// A borderless window covering the desktop; the client size is read into the view.
void enter_fullwindow(platform& p, view_state& v);
// The caption back, then the placement of `fit_window`.
void leave_fullwindow(platform& p, const canvas_size& c);

// F3: inverts `is_fullwindow`, enters or leaves the full-window mode, then
// centres the view; the crop rectangle keeps its offsets from the canvas corners.
void toggle_fullwindow(platform& p, view_state& v, crop_state& crop, const canvas_size& c,
                       bool crop_mode);
