#pragma once

#include <cstdint>

#include "base/vec.h"

// The crop rectangle while crop mode is on. It lives in screen coordinates (the
// canvas rectangle's space, before the view rotation), so the view operations
// move it along with the canvas. The crop edits themselves belong to the canvas
// operations (canvas/crop_edit.h); this is the state they, the view and the
// overlay share. Whether crop mode is on is the `menu_crop` setting (0 off, 1 on,
// 2 on with the pointer outside the rectangle).
struct crop_state {
  vec2d crop_tl, crop_br;  // top-left and bottom-right corners on screen
  // Handles: 0 top-left, 1 bottom-left, 2 bottom-right, 3 top-right, each at its
  // corner + (5, 5).
  vec2d crop_handles[4];
  // The corners when the current view gesture began; wheel and drag zooms keep
  // them relative to the zoom anchor, in canvas pixels.
  vec2d crop_tl_prev, crop_br_prev;

  // 0 none, 1 cancel, 2 apply: asked for by a click outside the rectangle and
  // carried out at the head of the next frame.
  uint8_t crop_request = 0;
  // Part being dragged: 0..3 a corner (handle index), 4..7 an edge (4 left,
  // 5 bottom, 6 right, 7 top), 8 the whole rectangle; -1 none.
  int crop_drag = -1;
  vec2d crop_drag_origin;  // the dragged part's handle when the drag began
  vec2d crop_drag_size;    // rectangle size when a move began
  vec2d crop_drag_start;   // pointer when the drag began
  // Crop mode as the crop operations last left it, so that a change of
  // `menu_crop` made elsewhere (the MENU:CROP button) can be followed.
  bool active = false;
};

inline void rebuild_crop_handles(crop_state& c) {
  c.crop_handles[0] = vec2d::Create(c.crop_tl.x + 5, c.crop_tl.y + 5);
  c.crop_handles[1] = vec2d::Create(c.crop_tl.x + 5, c.crop_br.y + 5);
  c.crop_handles[2] = vec2d::Create(c.crop_br.x + 5, c.crop_br.y + 5);
  c.crop_handles[3] = vec2d::Create(c.crop_br.x + 5, c.crop_tl.y + 5);
}

inline void set_crop_rect(crop_state& c, const vec2d& tl, const vec2d& br) {
  c.crop_tl = vec2d::Create(tl.x, tl.y);
  c.crop_br = vec2d::Create(br.x, br.y);
  rebuild_crop_handles(c);
}
