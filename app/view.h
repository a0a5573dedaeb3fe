#pragma once

#include <cstdint>

#include "canvas/canvas_size.h"
#include "paint/vec.h"

class platform;

// The canvas as shown in the window: zoom, pan and rotation, and the window's
// client size. A pure display transform: painting works in canvas pixels.
struct view_state {
  float view_zoom = 1.0f;   // screen pixels per canvas pixel
  float view_pan_x = 0.0f;  // screen x of the canvas's left edge, before rotation
  float view_pan_y = 0.0f;  // the canvas's top edge lies at screen_height - canvas_height - view_pan_y
  vec2d view_pan;
  vec2d view_tl, view_br;            // canvas rectangle on screen before rotation
  vec2d view_tl_prev, view_br_prev;  // the rectangle when the current gesture began
  float screen_width = 0, screen_height = 0;

  float view_angle = 0, view_spin = 0;  // degrees, degrees per frame
  vec2d view_center;
  bool view_gesture = false, zoom_gesture = false;
  float zoom_base = 1.0f;
  float drag_anchor[2] = {0, 0};  // x = 0: no anchor set
  float drag_last[2] = {0, 0};
  uint8_t rotate_state = 0;
  float rotate_base = 0;
  vec2d rotate_start;
  bool is_fullwindow = false;
};

// Derives the canvas rectangle from zoom and pan.
void view_update(view_state& v, const canvas_size& c);
// Derives the pan back from a rectangle that a gesture set directly.
void view_pan_from_rect(view_state& v, const canvas_size& c);
// Canvas centre at the window centre at the current zoom.
void center_view(view_state& v, const canvas_size& c);
// Zoom 1 with the canvas centred.
void center_view_zoom1(view_state& v, const canvas_size& c);

// Window placement for the canvas: about the canvas size, centred on the desktop,
// or as large as the desktop where the canvas does not fit.
void fit_window(platform& p, const canvas_size& c);
