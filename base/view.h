#pragma once

#include <cstdint>

#include "base/canvas_size.h"
#include "base/frame_state.h"
#include "base/vec.h"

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
  // Window pixels per pixel of the interface's own drawing (1 to 4); the canvas
  // and the brush rings do not follow it.
  float ui_scale = 1;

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

// The pointer with the view rotation undone about the window centre (A): the
// inverse of the display transform's rotation.
vec2d unrotated_pointer(float mx, float my, const view_state& v);
// Where a point of the unrotated canvas space appears on screen: the display
// transform's rotation about `view_center`.
vec2d displayed_point(const vec2d& p, const view_state& v);
// The canvas pixel under an (unrotated) pointer position.
vec2d canvas_point_under(float pointer_x, float pointer_y, const view_state& v,
                         const canvas_size& c);

// Display transform for drawing the canvas and the frames around it: identity,
// viewport and orthographic projection of the client area (origin top-left),
// then the rotation by `view_angle` about `view_center` (a positive angle turns
// the canvas clockwise). Acts on the current matrix.
void set_display_transform(const view_state& v);
// Undoes the rotation again so that the user interface is drawn upright.
void undo_display_rotation(const view_state& v);

// On a frame with no button down: the pan anchor is cleared and every view
// gesture ends (the pointer is released from the view).
void release_view_gestures(view_state& v, frame_state& f);
