#pragma once

#include "base/vec.h"

// The crop rectangle while crop mode is on. It lives in screen coordinates (the
// canvas rectangle's space, before the view rotation), so the view operations
// move it along with the canvas. The crop edits themselves belong to the canvas
// operations; this is the state they and the view share.
struct crop_state {
  vec2d crop_tl, crop_br;  // top-left and bottom-right corners on screen
  // Handles: 0 top-left, 1 bottom-left, 2 bottom-right, 3 top-right, each at its
  // corner + (5, 5).
  vec2d crop_handles[4];
  // The corners when the current view gesture began; wheel and drag zooms keep
  // them relative to the zoom anchor, in canvas pixels.
  vec2d crop_tl_prev, crop_br_prev;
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
