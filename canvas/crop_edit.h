#pragma once

#include <cstdint>

#include "base/crop.h"
#include "base/frame_state.h"
#include "base/view.h"
#include "base/vec.h"

// Crop mode: the rectangle's edits by the pointer, and the geometry of applying
// it. The rectangle lives in screen coordinates (the unrotated canvas space of
// the view), `menu_crop` is the setting that says whether crop mode is on (0 off,
// 1 on, 2 on with the pointer outside the rectangle). Applying the crop is a
// resize of the canvas, which the caller carries out (paint/canvas_ops.h).

// Parts of the rectangle under the pointer.
namespace crop_part {
constexpr int outside = -1;
// 0..3 the corners, numbered like the handles (0 top-left, 1 bottom-left,
// 2 bottom-right, 3 top-right).
constexpr int left_edge = 4, bottom_edge = 5, right_edge = 6, top_edge = 7;
constexpr int inside = 8;
}  // namespace crop_part

constexpr int crop_drag_bit = 0x200;  // pointer_state: a crop drag has the pointer

// Crop mode starts on the whole canvas as shown.
void start_crop(crop_state& c, uint8_t& menu_crop, const view_state& v);
// Crop mode ends without a change to the canvas (cancel, or after applying).
void end_crop(crop_state& c, uint8_t& menu_crop);

// A rectangle dragged past itself is turned the right way round: handle 0
// becomes the top-left one again.
void normalize_crop(crop_state& c);

// What the pointer p is over: a corner, an edge, the inside or nothing. The
// corners and edges reach as far as their handles are drawn at the interface
// scale `scale` by the crop overlay: a corner about 5.5 x scale pixels round it.
int crop_part_under(const crop_state& c, const vec2d& p, float scale = 1);
// The cursor glyph for a part: 4 corners, 6 the top and bottom edges, 5 the left
// and right ones, 1 the inside and outside.
uint8_t crop_cursor(int part);

// A drag of `part` (a corner, an edge or the inside) begins at pointer p.
void begin_crop_drag(crop_state& c, int part, const vec2d& p);
// One frame of the drag with the pointer at p. `keep_ratio` (right button, for
// corners) keeps the rectangle's proportions; `centred` (Alt) mirrors the
// opposite side about the canvas centre so the rectangle stays centred on it.
void drag_crop(crop_state& c, const vec2d& p, bool keep_ratio, bool centred, const view_state& v);

// One frame of crop mode (while `menu_crop` is not 0), with the pointer p (the
// raw pointer with the view rotation undone): normalise, continue or end a drag,
// otherwise find the part under the pointer, set the cursor, start a drag on a
// press over the rectangle, or ask for apply (left) or cancel (right) with a
// press outside it. Works only while nothing else owns the pointer.
void crop_frame(crop_state& c, uint8_t& menu_crop, frame_state& f, const vec2d& p,
                const view_state& v);

// The resize that applying the crop makes: the new size in canvas pixels, where
// the old canvas's top-left corner lands in it (in whole pixels), and the
// simulation's downscale.
struct crop_resize {
  int w = 0, h = 0;
  float off_x = 0, off_y = 0;
  int sim_downscale = 1;
};
crop_resize crop_geometry(const crop_state& c, const view_state& v);
