#pragma once

#include <cstdint>

#include "base/canvas_size.h"
#include "base/frame_state.h"
#include "base/settings.h"
#include "base/view.h"
#include "canvas/layer_stack.h"
#include "paint/brush.h"
#include "paint/buffers.h"
#include "paint/stroke.h"

class platform;
class gadget_list;

// The brush and paint commands bound to keys, and the brush model's per-frame
// upkeep around them. Each reads its keys from the platform.

// The size-drag chord (Space, or the right button with Ctrl) held this frame;
// while it is held the gadget of the size being dragged is the hovered one, so
// that its hint shows: BRUSH:MIN SIZE on the frames a button is held with
// Shift, else BRUSH:SIZE.
void size_drag_chord_key(platform& p, const frame_state& f, brush_state& brush,
                         gadget_list& gadgets);

// Every frame after the [ and ] keys: the size and the diameter are kept at 1
// or more.
void keep_brush_size_floor(settings& s, brush_state& brush);

// Pointer position of the previous frame, for the size drag.
struct size_drag_state {
  float last_mouse_x = 0;
};

// Phase 12, before the stroke: the diameter from the pressure, the size drag
// (its horizontal pointer motion in canvas pixels; the drag anchors the
// pop-up hint at the pointer where it began), and the bristle seed.
void brush_frame(settings& s, brush_state& brush, size_drag_state& d, frame_state& f,
                 view_state& v);

struct sim_stroke_input;

// What the simulation reads from this frame's stroke: where the paint went
// (mirror sides and flips applied, like the motion), the diameter, the pressure
// and the motion.
void stroke_to_simulation(const stroke_state& st, const brush_state& brush, const frame_state& f,
                          sim_stroke_input& in);
