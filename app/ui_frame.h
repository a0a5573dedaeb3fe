#pragma once

#include "gpu/rect.h"

class application;
struct gadget_draw_context;

// The application's side of the layer panel, the hint line and the overlays:
// what each drawing step reads from the program's state, and where the prompts
// and input discards of the layer panel go.

// Start-up: the header images, and the LAYER gadget's press, drag and draw.
void connect_layer_panel(application& app);

// The glass uniforms the gadgets share for the frame (zoompan, eye, lpos).
void set_panel_glass_uniforms(application& app);

// Every window pixel the brush marks and the pick preview can cover this frame.
texel_rect pointer_marks_area(application& app);

// Before the floating colour wheel and the control panel: the crop overlay and
// the brush marks.
void draw_marks_under_panel(application& app);
// After the floating colour wheel, before the control panel: the colour-pick
// preview, which must not hide under the wheel.
void draw_pick_preview_over_wheel(application& app);

// Every window pixel the hint line's text can cover this frame.
texel_rect hint_area(application& app);

// Over the gadgets and the panel wheel, fading with the panel: the layer header
// and rail, and the hint line.
void draw_panel_extras(application& app, const gadget_draw_context& ctx);

// Last in the frame: the crop labels and the cursor glyph.
void draw_top_overlays(application& app);
