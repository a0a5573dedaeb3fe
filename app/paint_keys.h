#pragma once

#include <cstdint>

#include "base/frame_state.h"
#include "base/settings.h"
#include "base/view.h"
#include "base/canvas_size.h"
#include "canvas/layer_stack.h"
#include "paint/brush.h"
#include "paint/buffers.h"
#include "paint/stroke.h"

class platform;
class gadget_list;

// The brush and paint commands bound to keys, and the brush model's per-frame
// upkeep around them. Each reads its keys from the platform.

// Phase 10, before the layer keys' undo and delete: F5 (Shift with a mirror half:
// bake the mirror, else cycle the mode), F6, F7; the size-drag chord (Space, or
// the right button with Ctrl), which makes the BRUSH:SIZE gadget the hovered one
// so that its hint shows; E (PEN:OPACITY), R (PEN:BLUR); F held with exactly
// Ctrl+Shift fills the active layer with the paint colour (pending keys are then
// discarded, so a held key fills again only when it repeats).
void mirror_and_pen_keys(platform& p, const frame_state& f, settings& s, brush_state& brush,
                         stroke_state& st, layer_stack& layers, sim_buffers& b,
                         const canvas_size& c, retint_state& r, gadget_list& gadgets);

// Phase 10, last: keys 1 to 9 select the styles (every pending one, in key
// order), then the brush settings' upkeep.
void preset_keys(platform& p, settings& s, brush_presets& presets, brush_state& brush);

// Phase 11: [ halves and ] enlarges the brush by half; then, every frame, the
// size and the diameter are kept at 1 or more.
void brush_size_keys(platform& p, settings& s, brush_state& brush);

// Phase 11: Q toggles mask mode; Shift+Q adds the active layer to the mask.
void mask_keys(platform& p, uint8_t modifier_keys, stroke_state& st, sim_buffers& b,
               const layer& active, const canvas_size& c, const shader_catalogue& shaders);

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
